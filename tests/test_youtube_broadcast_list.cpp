// The broadcast list (GetYoutubeBroadcastList) against the fake server: the pages and
// their tokens, the record fields, where paging ends, failures, and cut values.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/youtube_live.hpp"

using namespace vendrel;
using namespace vendrel::fake;
using namespace vendrel::test;

namespace {

std::string Broadcast(const std::string& id, const std::string& lifeCycle,
                      const std::string& extra = "") {
    return "{\"kind\":\"youtube#liveBroadcast\",\"id\":\"" + id +
           "\",\"snippet\":{\"title\":\"T " + id + "\",\"description\":\"D " + id +
           "\"},\"status\":{\"lifeCycleStatus\":\"" + lifeCycle +
           "\",\"privacyStatus\":\"unlisted\"},\"contentDetails\":{" + extra +
           "\"enableEmbed\": true,\"enableDvr\": false,\"recordFromStart\":true}}";
}

// The total is announced, not derived from items, so a test can make the two disagree. An empty
// next leaves the token out altogether; a token that is present but empty has to be written by
// hand, as one case below does.
std::string Page(int total, const std::vector<std::string>& items, const std::string& next = "") {
    std::string body = "{\"kind\":\"youtube#liveBroadcastListResponse\",";
    if (!next.empty()) body += "\"nextPageToken\":\"" + next + "\",";
    body += "\"pageInfo\":{\"totalResults\":" + std::to_string(total) +
            ",\"resultsPerPage\":50},\"items\":[";
    for (std::size_t i = 0; i < items.size(); ++i) body += (i ? "," : "") + items[i];
    return body + "]}";
}

class BroadcastList : public YoutubeLive {
protected:
    // The IDs of the returned list, or "null" when none came back.
    std::string Ids(const char* token = "tok") {
        // A value no list can have: if it is still there after a null result, the function left
        // the caller's count alone. Otherwise the returned text says so and the comparison in the
        // test fails.
        int count = -7;
        YoutubeBroadcastList* list = GetYoutubeBroadcastList(&kClient, token, &count);
        if (!list) return count == -7 ? "null" : "null, count written";
        std::string ids;
        for (int i = 0; i < list->count; ++i) ids += (i ? "," : "") + std::string(list->items[i].id);
        EXPECT_EQ(count, list->count);
        EXPECT_EQ(FreeYoutubeBroadcastList(list), 0);
        // A list of zero records and no list at all are different results, and the word "empty"
        // keeps them apart.
        return ids.empty() ? "empty" : ids;
    }
};

TEST_F(BroadcastList, PagesAreRequestedWithTheTokenOfThePageBefore) {
    // Queued answers are used up in order, one for each request. The plus sign in the token must
    // reach the server as %2B, since a bare plus in a query is commonly read as a space.
    server.Enqueue(ScriptedAnswer::Ok(Page(3, {Broadcast("a", "ready")}, "pg+1")));
    server.Enqueue(ScriptedAnswer::Ok(Page(3, {Broadcast("b", "live"), Broadcast("c", "testing")})));
    EXPECT_EQ(Ids(), "a,b,c");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    const std::string target =
        "/youtube/v3/liveBroadcasts?part=id%2Csnippet%2CcontentDetails%2Cstatus"
        "&broadcastStatus=all&maxResults=50";
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, target);
    EXPECT_EQ(requests[1].target, target + "&pageToken=pg%2B1");
    for (const auto& request : requests) EXPECT_EQ(OwnHeaderLines(request, kOwnHeaders), kReadHead);
}

TEST_F(BroadcastList, RecordFieldsAndFlags) {
    // Differs from what Broadcast writes: escapes in the title, spaces around some colons and a
    // bound stream, with all three flags reversed.
    const std::string odd =
        "{\"id\":\"x\",\"snippet\":{\"title\":\"Say \\\"hi\\\"\\n\\u00e9\",\"description\":\"d\"},"
        "\"status\":{\"lifeCycleStatus\":\"ready\",\"privacyStatus\":\"public\"},"
        "\"contentDetails\":{\"boundStreamId\":\"s1\",\"enableEmbed\" :  false,"
        "\"enableDvr\":true,\"recordFromStart\": false}}";
    server.Enqueue(ScriptedAnswer::Ok(Page(2, {Broadcast("a", "ready"), odd})));
    int count = 0;
    YoutubeBroadcastList* list = GetYoutubeBroadcastList(&kClient, "tok", &count);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(count, 2);

    YoutubeBroadcastInfo info;
    // The fill shows which bytes the copy touches. "T a" takes indexes 0 to 2 and its terminator
    // index 3, so index 4 must still hold z.
    std::memset(&info, 'z', sizeof info);
    ASSERT_EQ(GetYoutubeBroadcastInfo(list, 0, &info), 0);
    EXPECT_STREQ(info.id, "a");
    EXPECT_STREQ(info.boundStreamId, "");
    EXPECT_STREQ(info.title, "T a");
    EXPECT_STREQ(info.description, "D a");
    EXPECT_STREQ(info.privacyStatus, "unlisted");
    EXPECT_EQ(info.title[4], 'z');  // behind the terminator the caller's bytes stay
    EXPECT_EQ(info.enableEmbed, 1);
    EXPECT_EQ(info.enableDvr, 0);
    EXPECT_EQ(info.recordFromStart, 1);

    // The same record is used again, so values left over from the first broadcast would show.
    ASSERT_EQ(GetYoutubeBroadcastInfo(list, 1, &info), 0);
    EXPECT_STREQ(info.title, "Say \"hi\"\n\xC3\xA9");
    EXPECT_STREQ(info.boundStreamId, "s1");
    EXPECT_STREQ(info.privacyStatus, "public");
    EXPECT_EQ(info.enableEmbed, 0);
    EXPECT_EQ(info.enableDvr, 1);
    EXPECT_EQ(info.recordFromStart, 0);

    // Index 2 is one past the last record. 4294967295 is the largest 32-bit unsigned value; taken
    // as a signed number it would be -1 and pass a plain "less than count" check.
    EXPECT_EQ(GetYoutubeBroadcastInfo(list, 2, &info), -3);
    EXPECT_EQ(GetYoutubeBroadcastInfo(list, 4294967295u, &info), -3);
    EXPECT_EQ(GetYoutubeBroadcastInfo(nullptr, 0, &info), -2);
    EXPECT_EQ(GetYoutubeBroadcastInfo(list, 0, nullptr), -2);
    EXPECT_EQ(FreeYoutubeBroadcastList(list), 0);
    EXPECT_EQ(FreeYoutubeBroadcastList(nullptr), -2);
}

// A broadcast listed after a skipped (complete) one starts from an empty record: nothing of
// the skipped one's stream, title or description shows through, in either face.
TEST_F(BroadcastList, EveryRecordStartsEmpty) {
    const std::string bare =
        "{\"id\":\"b\",\"status\":{\"lifeCycleStatus\":\"ready\"},"
        "\"contentDetails\":{\"enableEmbed\":false,\"enableDvr\":false,\"recordFromStart\":false}}";
    for (const char* api : {"original", "current"}) {
        SCOPED_TRACE(api);
        ASSERT_EQ(SetVendrelSetting("ServiceApi", api), 0);
        server.Enqueue(ScriptedAnswer::Ok(
            Page(2, {Broadcast("a", "complete", "\"boundStreamId\":\"sa\","), bare})));
        int count = 0;
        YoutubeBroadcastList* list = GetYoutubeBroadcastList(&kClient, "tok", &count);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(count, 1);
        YoutubeBroadcastInfo info{};
        ASSERT_EQ(GetYoutubeBroadcastInfo(list, 0, &info), 0);
        EXPECT_STREQ(info.id, "b");
        EXPECT_STREQ(info.boundStreamId, "");
        EXPECT_STREQ(info.title, "");
        EXPECT_STREQ(info.description, "");
        EXPECT_STREQ(info.privacyStatus, "");
        EXPECT_EQ(FreeYoutubeBroadcastList(list), 0);
    }
}

// Today, a page that came but cannot be read gives no list, never the broadcasts before it;
// the original face keeps what it read.
TEST_F(BroadcastList, APageThatCannotBeReadGivesNoListToday) {
    const std::string whole = Page(3, {Broadcast("b", "ready")});
    const std::string cut = whole.substr(0, whole.rfind("true") + 4);  // cut before its closing brackets
    for (const char* api : {"current", "original"}) {
        SCOPED_TRACE(api);
        ASSERT_EQ(SetVendrelSetting("ServiceApi", api), 0);
        server.Enqueue(ScriptedAnswer::Ok(Page(3, {Broadcast("a", "ready")}, "next")));
        server.Enqueue(ScriptedAnswer::Ok(cut));
        EXPECT_EQ(Ids(), std::string(api) == "current" ? "null" : "a,b");
        server.Enqueue(ScriptedAnswer::Ok(cut));
        EXPECT_EQ(Ids(), std::string(api) == "current" ? "null" : "b");
    }
    VendrelCallReport report{};
    ASSERT_EQ(SetVendrelSetting("ServiceApi", "current"), 0);
    server.Enqueue(ScriptedAnswer::Ok("<html>portal</html>"));
    EXPECT_EQ(Ids(), "null");
    ASSERT_EQ(GetVendrelLastCallReport(&report), 0);
    EXPECT_EQ(report.result, ResultFailed);
    EXPECT_STRNE(report.serviceMessage, "");
}

TEST_F(BroadcastList, CompleteBroadcastsAndWherePagingEnds) {
    // Complete broadcasts are left out of the list but count towards the announced total: with a
    // total of 2, one live and one complete on the first page end the paging although a next page
    // is named. Paging also ends at a page without broadcasts and at an empty token. The result is
    // null when all broadcasts were complete or the total is missing; a total of zero or less
    // gives an empty list, even if the page holds a broadcast.
    struct Case {
        const char* name;
        std::vector<std::string> pages;
        const char* ids;
        std::size_t requests;
    } cases[] = {
        {"complete between two live ones",
         {Page(3, {Broadcast("a", "live"), Broadcast("b", "complete"), Broadcast("c", "ready")})},
         "a,c", 1},
        // Finished broadcasts come first; a page of them leads on to the next page.
        {"first page all complete", {Page(2, {Broadcast("a", "complete")}, "p2"),
                                     Page(2, {Broadcast("b", "live")})},
         "b", 2},
        {"later page all complete goes on",
         {Page(3, {Broadcast("a", "live")}, "p2"), Page(3, {Broadcast("b", "complete")}, "p3"),
          Page(3, {Broadcast("c", "live")})},
         "a,c", 3},
        {"50 complete, then two upcoming",
         {Page(52, std::vector<std::string>(50, Broadcast("old", "complete")), "p2"),
          Page(52, {Broadcast("x", "ready"), Broadcast("y", "created")})},
         "x,y", 2},
        {"every broadcast complete", {Page(2, {Broadcast("a", "complete")}, "p2"),
                                      Page(2, {Broadcast("b", "complete")}, "p3")},
         "null", 2},
        {"a page without broadcasts ends paging",
         {Page(5, {Broadcast("a", "live")}, "p2"), Page(5, {}, "p3"),
          Page(5, {Broadcast("b", "live")})},
         "a", 2},
        {"every announced broadcast seen",
         {Page(2, {Broadcast("a", "live"), Broadcast("b", "complete")}, "p2"),
          Page(2, {Broadcast("c", "live")})},
         "a", 1},
        {"an empty page token ends paging without a request",
         {"{\"nextPageToken\": \"\",\"pageInfo\":{\"totalResults\":5},\"items\":[" +
          Broadcast("a", "live") + "]}"},
         "a", 1},
        {"no broadcasts", {Page(0, {})}, "empty", 1},
        {"negative total", {Page(-1, {Broadcast("a", "live")})}, "empty", 1},
        {"no total", {"{\"items\":[]}"}, "null", 1},
        // A server that keeps naming a next page cannot make the list outgrow its total.
        {"more than announced",
         {Page(2, {Broadcast("a", "live")}, "p"), Page(2, {Broadcast("b", "live")}, "p"),
          Page(2, {Broadcast("c", "live")}, "p")},
         "a,b", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.ClearRequests();
        std::size_t served = 0;
        // A request beyond the scripted pages gets a 404. Since a later failure keeps the earlier
        // pages, the ids could still look right, and the request count below is what reveals it.
        server.SetHandler([&](const ReceivedRequest&) {
            return served < c.pages.size() ? ScriptedAnswer::Ok(c.pages[served++])
                                           : ScriptedAnswer::Status(404);
        });
        EXPECT_EQ(Ids(), c.ids);
        EXPECT_EQ(server.RequestCount(), c.requests);
    }
}

// A server that names a next page forever and announces the largest total: the paging
// stops after 20 requests, and a page holding more broadcasts than 20 pages could cannot
// grow the list past that many records.
TEST_F(BroadcastList, EndlessOrOversizedPagingIsBounded) {
    int served = 0;
    server.SetHandler([&](const ReceivedRequest&) {
        // Each page holds one complete and one live broadcast, so 20 requests give 20 records,
        // with ids 0 to 19, out of 40 seen.
        const std::string id = std::to_string(served++);
        return ScriptedAnswer::Ok(Page(2147483647, {Broadcast("c" + id, "complete"),
                                                    Broadcast(id, "live")}, "more" + id));
    });
    int count = 0;
    YoutubeBroadcastList* list = GetYoutubeBroadcastList(&kClient, "tok", &count);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(server.RequestCount(), 20u);
    ASSERT_EQ(count, 20);
    EXPECT_STREQ(list->items[0].id, "0");
    EXPECT_STREQ(list->items[19].id, "19");
    FreeYoutubeBroadcastList(list);

    server.ClearRequests();
    server.SetHandler([&](const ReceivedRequest&) {
        return ScriptedAnswer::Ok(
            Page(2147483647, std::vector<std::string>(1200, Broadcast("b", "live")), "more"));
    });
    list = GetYoutubeBroadcastList(&kClient, "tok", &count);
    ASSERT_NE(list, nullptr);
    // 20 pages of the 50 results asked for make 1000 records. The first page alone holds 1200, so
    // the list is full after one request.
    EXPECT_EQ(count, 1000);
    EXPECT_EQ(server.RequestCount(), 1u);
    FreeYoutubeBroadcastList(list);
}

// A decoded zero byte ends a string in the walk as in the lookups: a key holding one
// before its tail matches, and a value is kept up to it.
TEST_F(BroadcastList, TextEndsAtItsFirstZeroByte) {
    // The doubled backslash puts the escape itself into the JSON, and the zero appears when it is
    // decoded. The first record's status then reads as complete, so it is dropped and two of the
    // three remain.
    server.Enqueue(ScriptedAnswer::Ok(Page(
        3, {"{\"id\\u0000tail\":\"a\\u0000b\",\"snippet\":{\"title\\u0000\":\"T\\u0000x\"},"
            "\"status\":{\"lifeCycleStatus\":\"complete\\u0000not\"},\"contentDetails\":{"
            "\"recordFromStart\":true}}",
            Broadcast("b", "live\\u0000"),
            "{\"id\":\"c\",\"status\":{\"lifeCycleStatus\":\"ready\",\"privacyStatus\\u0000\":"
            "\"pub\\u0000lic\"},\"contentDetails\":{\"recordFromStart\\u0000x\": true}}"})));
    int count = 0;
    YoutubeBroadcastList* list = GetYoutubeBroadcastList(&kClient, "tok", &count);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(count, 2);  // the first one is complete
    EXPECT_STREQ(list->items[0].id, "b");
    EXPECT_STREQ(list->items[1].id, "c");
    EXPECT_STREQ(list->items[1].privacyStatus, "pub");
    EXPECT_EQ(list->items[1].recordFromStart, 1);
    FreeYoutubeBroadcastList(list);

    server.Enqueue(ScriptedAnswer::Ok(Page(
        1, {"{\"id\\u0000\":\"a\\u0000b\",\"snippet\":{\"title\\u0000\":\"T\\u0000x\"},"
            "\"contentDetails\":{\"recordFromStart\":true}}"})));
    list = GetYoutubeBroadcastList(&kClient, "tok", &count);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(list->items[0].id, "a");
    // EXPECT_STREQ would stop at the zero, so the bytes are compared directly: T, the terminator,
    // and then a zero where the x would stand had the tail been copied.
    EXPECT_EQ(std::memcmp(list->items[0].title, "T\0\0", 3), 0);
    FreeYoutubeBroadcastList(list);
}

TEST_F(BroadcastList, FailuresGiveNullAndALaterFailureKeepsTheEarlierPages) {
    // The body holds a usable page, so the null shows that the status outweighs the body.
    server.Enqueue(ScriptedAnswer::Status(401, Page(1, {Broadcast("a", "live")})));
    EXPECT_EQ(Ids(), "null");
    server.Enqueue(ScriptedAnswer::Ok(Page(2, {Broadcast("a", "live")}, "p2")));
    server.Enqueue(ScriptedAnswer::Status(401, "{\"error\":{\"code\":401}}"));
    EXPECT_EQ(Ids(), "a");

    int count = 5;
    EXPECT_EQ(GetYoutubeBroadcastList(nullptr, "tok", &count), nullptr);
    EXPECT_EQ(GetYoutubeBroadcastList(&kClient, nullptr, &count), nullptr);
    EXPECT_EQ(GetYoutubeBroadcastList(&kClient, "tok", nullptr), nullptr);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(Ids("line\nbreak"), "null");
    // One request came from the first call and two from the second. The calls with a null argument
    // and the one whose token holds a line break sent nothing.
    EXPECT_EQ(server.RequestCount(), 3u);

    // Comes last because the calls after it go to a port where nothing listens. This covers a
    // connection that fails, not a refusal by the server.
    SetVendrelSetting("GoogleApisHost", ("localhost:" + std::to_string(ClosedPort())).c_str());
    EXPECT_EQ(Ids(), "null");
}

TEST_F(BroadcastList, LongValuesAreCutToTheirFields) {
    // The title field takes 255 characters and a terminator, so 45 of the 300 are lost. The values
    // stand directly in the item here, without snippet or status around them, and are found all
    // the same.
    const std::string longTitle(300, 't');
    server.Enqueue(ScriptedAnswer::Ok(Page(1, {"{\"id\":\"a\",\"title\":\"" + longTitle +
                                               "\",\"privacyStatus\":\"averyverylongword\","
                                               "\"recordFromStart\":true}"})));
    int count = 0;
    YoutubeBroadcastList* list = GetYoutubeBroadcastList(&kClient, "tok", &count);
    ASSERT_NE(list, nullptr);
    YoutubeBroadcastInfo info{};
    ASSERT_EQ(GetYoutubeBroadcastInfo(list, 0, &info), 0);
    EXPECT_EQ(std::string(info.title), longTitle.substr(0, 255));
    // Of the 17 characters sent, the field keeps 11.
    EXPECT_STREQ(info.privacyStatus, "averyverylo");
    FreeYoutubeBroadcastList(list);
}

}  // namespace
