// The broadcast list read over three pages with the k-th allocation of the call failing, for
// k = 1, 2, ... until the call completes without reaching the failure: a list comes back only
// when it is the whole list; otherwise null, and the report says -11 (or, where libcurl gave
// its own failed allocation as a transport failure, the paging ended at that page as it ends
// at any page that fails).
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "support/failing_allocations.hpp"
#include "support/service_test.hpp"
#include "support/success_answers.hpp"

namespace {

using namespace vendrel;
using namespace vendrel::fake;
using namespace vendrel::test;

const bool kCurlAllocatorsInstalled = allocations::InstallCurlAllocators();
long gTransportFailures = 0;

}  // namespace

extern "C" CURLcode __real_curl_easy_perform(CURL* handle);
extern "C" CURLcode __wrap_curl_easy_perform(CURL* handle) {
    const CURLcode result = __real_curl_easy_perform(handle);
    if (result != CURLE_OK && result != CURLE_OUT_OF_MEMORY && result != CURLE_WRITE_ERROR) {
        ++gTransportFailures;
    }
    return result;
}

namespace {

// Three pages of two broadcasts, the next page named by its number.
ScriptedAnswer Page(const ReceivedRequest& request) {
    const std::size_t at = request.target.find("pageToken=p");
    const int n = at == std::string::npos ? 1 : request.target[at + 11] - '0';
    std::string body = "{\"pageInfo\":{\"totalResults\":6}," +
                       (n < 3 ? "\"nextPageToken\":\"p" + std::to_string(n + 1) + "\"," : std::string()) +
                       "\"items\":[" + Broadcast("b" + std::to_string(2 * n - 1), "ready") + "," +
                       Broadcast("b" + std::to_string(2 * n), "live") + "]}";
    return ScriptedAnswer::Ok(body);
}

std::string Ids(const YoutubeBroadcastList* list) {
    std::string ids;
    for (int i = 0; list && i < list->count; ++i) ids += std::string(list->items[i].id) + " ";
    return ids;
}

class PagedListSweep : public OriginalServiceTest {};

TEST_F(PagedListSweep, NoAllocationFailureGivesAShortList) {
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
    ASSERT_TRUE(kCurlAllocatorsInstalled);
    server.SetHandler(Page);
    PointAt("GoogleApisHost");
    const YoutubeOauth2Client client{};
    int count = 0;
    YoutubeBroadcastList* clean = GetYoutubeBroadcastList(&client, "ya29.token", &count);
    ASSERT_NE(clean, nullptr);
    const std::string whole = Ids(clean);
    ASSERT_EQ(whole, "b1 b2 b3 b4 b5 b6 ");
    FreeYoutubeBroadcastList(clean);

    long points = 0, wrong = 0, outOfMemory = 0, excused = 0;
    std::string firstWrong;
    for (long k = 1;; ++k) {
        gTransportFailures = 0;
        allocations::Arm(k);
        YoutubeBroadcastList* list = GetYoutubeBroadcastList(&client, "ya29.token", &count);
        allocations::Disarm();
        VendrelCallReport report{};
        GetVendrelLastCallReport(&report);
        const std::string ids = Ids(list);
        FreeYoutubeBroadcastList(list);
        if (!allocations::Failed()) {
            EXPECT_EQ(ids, whole) << "after the last failure point";
            break;
        }
        ++points;
        if (!list) {
            if (report.result == ResultOutOfMemory) ++outOfMemory;
            else if (gTransportFailures > 0) ++excused;
            else if (!wrong++) firstWrong = "k=" + std::to_string(k) + ": null with " + std::to_string(report.result);
        } else if (ids != whole) {
            if (gTransportFailures > 0) ++excused;
            else if (!wrong++) firstWrong = "k=" + std::to_string(k) + ": " + ids;
        }
        ASSERT_LT(k, 1000000);
    }
    std::printf("[ sweep    ] paged broadcast list: %ld failure points, %ld gave -11, %ld ended at a "
                "transfer libcurl failed\n", points, outOfMemory, excused);
    EXPECT_EQ(wrong, 0) << firstWrong;
    EXPECT_GT(outOfMemory, 0);
}

}  // namespace
