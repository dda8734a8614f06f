// The Hitbox token and broadcaster checks against the fake server.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/service_test.hpp"

using namespace vendrel;
using namespace vendrel::fake;
using namespace vendrel::test;

namespace {

using Check = int (*)(const char*, char*, int*);

class HitboxChecks : public OriginalServiceTest {
protected:
    void SetUp() override {
        OriginalServiceTest::SetUp();
        PointAt("HitboxApiHost");
        std::memset(verdict, 'x', sizeof verdict);
    }
    int Run(Check check, const char* value = "abc") { return check(value, verdict, &verdictSize); }

    // Room for "false" and its terminator, 6 bytes, with filler left behind them to reveal an
    // overrun.
    char verdict[8];
    // 77 is the length of neither verdict, so finding it afterwards means that the size was not
    // written.
    int verdictSize = 77;
};

// The bodies are written without spaces because the checks look for exact text; the same fields
// with a space after the colon are refused further down.
const char kValid[] = "{\"success\":true,\"error\":false,\"x\":1}";
const char kInvalid[] = "{\"success\":false,\"error\":true,\"x\":1}";
const char kBroadcaster[] = "{\"user_is_broadcaster\":true}";
const char kNotBroadcaster[] = "{\"user_is_broadcaster\":false}";

TEST_F(HitboxChecks, VerdictsAndFragmentOrder) {
    struct Case {
        Check check;
        std::string body;
        const char* verdict;
        int size;
    } cases[] = {
        {GetHITBOXCheckAccessToken, kValid, "true", 4},
        {GetHITBOXCheckAccessToken, kInvalid, "false", 5},
        // Both fragments: the token check tests the positive one first ...
        {GetHITBOXCheckAccessToken, std::string(kInvalid) + kValid, "true", 4},
        {GetHITBOXCheckUserAccess, kBroadcaster, "true", 4},
        {GetHITBOXCheckUserAccess, kNotBroadcaster, "false", 5},
        // ... and the broadcaster check the negative one.
        {GetHITBOXCheckUserAccess, std::string(kBroadcaster) + kNotBroadcaster, "false", 5},
    };
    for (const auto& c : cases) {
        server.Enqueue(ScriptedAnswer::Ok(c.body));
        // The filler has to be renewed for each case. After "false" the terminator sits at index
        // 5, which is the very byte the next "true" case expects to be untouched.
        std::memset(verdict, 'x', sizeof verdict);
        ASSERT_EQ(Run(c.check), 0) << c.body;
        EXPECT_STREQ(verdict, c.verdict);
        EXPECT_EQ(verdictSize, c.size);
        // The size leaves out the terminator: for "true" it is 4, the zero is at index 4 and index
        // 5 must still be filler.
        EXPECT_EQ(verdict[c.size + 1], 'x') << "nothing written after the terminator";
    }
}

// The status outranks the body: 401 gives ResultUnauthorized and 403, 500 or 302 give
// ResultFailed, even with a body that would mean "true". A 200 without a known fragment fails too,
// instead of counting as "false".
TEST_F(HitboxChecks, FailuresLeaveOutputsUntouched) {
    struct Case {
        Check check;
        ScriptedAnswer answer;
        int result;
    } cases[] = {
        {GetHITBOXCheckAccessToken, ScriptedAnswer::Ok("{\"success\": true,\"error\": false,}"), ResultFailed},
        {GetHITBOXCheckUserAccess, ScriptedAnswer::Ok("{\"user_is_broadcaster\": true}"), ResultFailed},
        {GetHITBOXCheckAccessToken, ScriptedAnswer::Ok(""), ResultFailed},
        {GetHITBOXCheckAccessToken, ScriptedAnswer::Status(401, kValid), ResultUnauthorized},
        {GetHITBOXCheckUserAccess, ScriptedAnswer::Status(401, kBroadcaster), ResultUnauthorized},
        {GetHITBOXCheckAccessToken, ScriptedAnswer::Status(403, kValid), ResultFailed},
        {GetHITBOXCheckUserAccess, ScriptedAnswer::Status(500, kBroadcaster), ResultFailed},
        {GetHITBOXCheckUserAccess, ScriptedAnswer::Status(302, kBroadcaster), ResultFailed},
    };
    for (const auto& c : cases) {
        server.Enqueue(c.answer);
        EXPECT_EQ(Run(c.check), c.result) << c.answer.body;
        EXPECT_EQ(verdict[0], 'x');
        EXPECT_EQ(verdictSize, 77);
    }
}

// Each pointer is null in turn, and the refusal must come before any request goes out.
TEST_F(HitboxChecks, NullArgumentsSendNothing) {
    for (Check check : {GetHITBOXCheckAccessToken, GetHITBOXCheckUserAccess}) {
        EXPECT_EQ(check(nullptr, verdict, &verdictSize), ResultInvalidArgument);
        EXPECT_EQ(check("a", nullptr, &verdictSize), ResultInvalidArgument);
        EXPECT_EQ(check("a", verdict, nullptr), ResultInvalidArgument);
    }
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(HitboxChecks, RequestsCarryTheValueEscaped) {
    server.SetDefault(ScriptedAnswer::Ok(std::string(kValid) + kBroadcaster));
    ASSERT_EQ(Run(GetHITBOXCheckAccessToken, "tok+en/1"), 0);
    ASSERT_EQ(Run(GetHITBOXCheckUserAccess, "some user&x=1"), 0);
    ASSERT_EQ(Run(GetHITBOXCheckAccessToken, ""), 0);  // an empty value is sent, not refused
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/auth/valid/desktop?token=tok%2Ben%2F1");
    EXPECT_EQ(requests[1].target, "/user/some%20user%26x%3D1");
    EXPECT_EQ(requests[2].target, "/auth/valid/desktop?token=");
    EXPECT_EQ(requests[0].Header("User-Agent"), "libcurl-agent/1.0");
}

TEST_F(HitboxChecks, TransportFailure) {
    ASSERT_EQ(SetVendrelSetting("HitboxApiHost", ("localhost:" + std::to_string(ClosedPort())).c_str()), 0);
    EXPECT_EQ(Run(GetHITBOXCheckAccessToken), ResultTransportFailed);
    // The size still holds its marker, so a failed connection leaves it alone just as a bad answer
    // does.
    EXPECT_EQ(verdictSize, 77);
}

}  // namespace
