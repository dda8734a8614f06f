// Without a transfer handle every UStream call sends nothing and reports it in its own way:
// -10 from the single-value calls, -1 from the channel list and the stream address. The
// test program stands in for libcurl's curl_easy_init (the library's objects are linked
// into it, so their calls land here) and refuses handles while asked to.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

#include "support/refuse_handles.hpp"
#include "support/service_test.hpp"

namespace {

using namespace vendrel::fake;
using namespace vendrel::test;

class UStreamNoHandle : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        for (const char* host : {"UStreamWebHost", "UStreamApiHost", "UStreamGatewayHost"}) {
            PointAt(host);
        }
        server.SetDefault(ScriptedAnswer::Ok("{}"));
    }
    void TearDown() override {
        gRefuseHandles = false;
        ServiceTest::TearDown();
    }
};

TEST_F(UStreamNoHandle, EachCallReportsItAndSendsNothing) {
    char a[64], b[64];
    unsigned sizeA = sizeof a, sizeB = sizeof b;
    int signedA = sizeof a, signedB = sizeof b;
    int count = -77;
    UStreamChannelEntry* list = nullptr;
    struct Case {
        const char* name;
        std::function<int()> call;
        int result;
    } cases[] = {
        {"GetUStreamAccessToken", [&] { return GetUStreamAccessToken("u", "p", a, &sizeA); }, -10},
        {"GetUStreamChannelCount", [&] { return GetUStreamChannelCount("t", &count); }, -10},
        {"GetUStreamChannelInfo", [&] { return GetUStreamChannelInfo("t", 0, a, &sizeA, b, &sizeB); }, -10},
        {"GetUStreamChannelUrl", [&] { return GetUStreamChannelUrl("t", "k", a, &sizeA); }, -10},
        {"GetUStreamChannelList", [&] { return GetUStreamChannelList("t", &count, &list); }, -1},
        {"GetUStreamUrlStream", [&] { return GetUStreamUrlStream("t", "T", "_", a, &sizeA, b, &sizeB); }, -1},
        {"GetUStreamChannelCountBy3rdParty", [&] { return GetUStreamChannelCountBy3rdParty("u", &count); }, -10},
        {"GetUStreamChannelNameBy3rdParty", [&] { return GetUStreamChannelNameBy3rdParty("u", 0, a, &sizeA); }, -10},
        {"GetUStreamUrlStreamBy3rdParty",
         [&] { return GetUStreamUrlStreamBy3rdParty("u", "p", "c", a, &signedA, b, &signedB); }, -10},
    };
    gRefuseHandles = true;
    for (const auto& c : cases) EXPECT_EQ(c.call(), c.result) << c.name;
    gRefuseHandles = false;
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_EQ(count, -77);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(sizeA, sizeof a);
    EXPECT_EQ(sizeB, sizeof b);
    EXPECT_EQ(signedA, static_cast<int>(sizeof a));
}

}  // namespace
