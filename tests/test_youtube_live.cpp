// The YouTube live-broadcasting calls against the fake server: the exact requests (target,
// head, body), the status mappings, the list and category walks, the chains and where they
// stop, and the values from outside escaped for the single-quoted bodies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <ctime>
#include <string>
#include <vector>

#include "support/service_test.hpp"
#include "youtube/api.hpp"

using namespace vendrel;
using namespace vendrel::test;

namespace {

// Tests the YouTube calls end to end: a test scripts the fake server's answers, makes a call, and
// compares the return code, the recorded requests and the filled records. Many tests queue their
// answers in order; the multi-step chains use YoutubeChain, which picks an answer by method and
// path. The fixtures build on each other, and each level's SetUp runs the one below before adding
// its own state. Expected bodies are compared as whole strings, so spacing and key order count.
// Records filled with z bytes and counters preset to -7 show what a call wrote and what it left
// alone.
const YoutubeOauth2Client kClient{};

// The header lines that the YouTube calls set themselves, in the order sent.
std::vector<std::string> OwnHead(const ReceivedRequest& request) {
    std::vector<std::string> ours;
    for (const auto& line : request.headerLines) {
        // rfind with position 0 tests just the start of the line, so a name inside a value does
        // not count. Other header lines drop out, and the order sent is kept, which the
        // comparisons rely on.
        for (const char* name : {"Authorization:", "Content-Type:"}) {
            if (line.rfind(name, 0) == 0) ours.push_back(line);
        }
    }
    return ours;
}

const std::vector<std::string> kReadHead = {"Authorization: Bearer tok"};
// The two blanks after the colon are part of the expected bytes; with one blank the exact
// comparison would fail.
const std::vector<std::string> kWriteHead = {"Authorization: Bearer tok",
                                             "Content-Type:  application/json"};

class YoutubeLive : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        PointAt("GoogleApisHost");
    }
};

// A fake YouTube for the chains: answers by method and path (the query left off), "{}"
// with 200 where the test sets nothing.
class YoutubeChain : public YoutubeLive {
protected:
    void SetUp() override {
        YoutubeLive::SetUp();
        // The handler looks the answer up when a request arrives, so a test can change an answer
        // between two calls and the next request sees it.
        server.SetHandler([this](const ReceivedRequest& request) {
            // Cuts the query off the target to form the key. Without a question mark find returns
            // npos, and substr then takes the whole target, so a path without a query works too.
            const std::string key =
                request.method + " " + request.target.substr(0, request.target.find('?'));
            // The lock covers the lookup and the copy of the found answer, because Answer may
            // replace entries in the same map.
            std::lock_guard<std::mutex> lock(mutex);
            const auto found = answers.find(key);
            return found == answers.end() ? ScriptedAnswer::Ok("{}") : found->second;
        });
    }
    void Answer(const std::string& key, ScriptedAnswer answer) {
        std::lock_guard<std::mutex> lock(mutex);
        // Tests script the same step several times; insert would keep the first answer, while this
        // replaces it.
        answers.insert_or_assign(key, std::move(answer));
    }
    // "METHOD target" of every request so far.
    std::vector<std::string> Road() const {
        // The query stays in, unlike in the keys for Answer and Sent, so comparing the road checks
        // the parameters as well as the order of the steps.
        std::vector<std::string> road;
        for (const auto& request : server.Requests()) road.push_back(request.method + " " + request.target);
        return road;
    }
    ReceivedRequest Sent(const std::string& methodAndPath) const {
        // Returns the first match, so a test that makes the same call twice has to clear the
        // requests in between to see the second one.
        for (const auto& request : server.Requests()) {
            if (request.method + " " + request.target.substr(0, request.target.find('?')) ==
                methodAndPath) {
                return request;
            }
        }
        // A function that returns a value cannot use the fatal ASSERT macros, so a missing request
        // is recorded as a failure and an empty request lets the test run on.
        ADD_FAILURE() << "not sent: " << methodAndPath;
        return {};
    }

    std::mutex mutex;
    std::map<std::string, ScriptedAnswer> answers;
};

// ---------------------------------------------------------------------------------------
// Broadcast list

std::string Broadcast(const std::string& id, const std::string& lifeCycle,
                      const std::string& extra = "") {
    // The flags are written both with and without a blank after the colon, so both spellings reach
    // the parser. The text in extra lands before the first flag and has to bring its own trailing
    // comma.
    return "{\"kind\":\"youtube#liveBroadcast\",\"id\":\"" + id +
           "\",\"snippet\":{\"title\":\"T " + id + "\",\"description\":\"D " + id +
           "\"},\"status\":{\"lifeCycleStatus\":\"" + lifeCycle +
           "\",\"privacyStatus\":\"unlisted\"},\"contentDetails\":{" + extra +
           "\"enableEmbed\": true,\"enableDvr\": false,\"recordFromStart\":true}}";
}

// The total is given by the caller and need not match the items, which lets a test announce more
// or fewer broadcasts than it sends. An empty next leaves the nextPageToken key out altogether.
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
        // The preset -7 tells a count that was written from one that was not. On failure the call
        // must leave it alone, or the result reads as null, count written.
        int count = -7;
        YoutubeBroadcastList* list = GetYoutubeBroadcastList(&kClient, token, &count);
        if (!list) return count == -7 ? "null" : "null, count written";
        std::string ids;
        for (int i = 0; i < list->count; ++i) ids += (i ? "," : "") + std::string(list->items[i].id);
        EXPECT_EQ(count, list->count);
        EXPECT_EQ(FreeYoutubeBroadcastList(list), 0);
        return ids.empty() ? "empty" : ids;
    }
};

// The token pg+1 goes out as pg%2B1; a raw plus sign in a query is commonly read as a blank and
// would name another page. The rest of the target is the same for both requests.
TEST_F(BroadcastList, PagesAreRequestedWithTheTokenOfThePageBefore) {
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
    for (const auto& request : requests) EXPECT_EQ(OwnHead(request), kReadHead);
}

TEST_F(BroadcastList, RecordFieldsAndFlags) {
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
    // Filling the record beforehand shows how much the copy writes: T a takes bytes 0 to 2, its
    // terminator byte 3, and byte 4 is still z.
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

    ASSERT_EQ(GetYoutubeBroadcastInfo(list, 1, &info), 0);
    EXPECT_STREQ(info.title, "Say \"hi\"\n\xC3\xA9");
    EXPECT_STREQ(info.boundStreamId, "s1");
    EXPECT_STREQ(info.privacyStatus, "public");
    EXPECT_EQ(info.enableEmbed, 0);
    EXPECT_EQ(info.enableDvr, 1);
    EXPECT_EQ(info.recordFromStart, 0);

    EXPECT_EQ(GetYoutubeBroadcastInfo(list, 2, &info), -3);
    // The largest 32-bit unsigned value would turn into -1 if the index were handled as a signed
    // number, and would then pass a plain upper check; it has to give -3 like any index past the
    // end.
    EXPECT_EQ(GetYoutubeBroadcastInfo(list, 4294967295u, &info), -3);
    EXPECT_EQ(GetYoutubeBroadcastInfo(nullptr, 0, &info), -2);
    EXPECT_EQ(GetYoutubeBroadcastInfo(list, 0, nullptr), -2);
    EXPECT_EQ(FreeYoutubeBroadcastList(list), 0);
    EXPECT_EQ(FreeYoutubeBroadcastList(nullptr), -2);
}

// Complete broadcasts are dropped from the list, yet they count towards the announced total. In
// the case named every announced broadcast seen, a total of 2 is reached by one live and one
// complete record, so page two is not asked for although a token is given.
TEST_F(BroadcastList, CompleteBroadcastsAndWherePagingEnds) {
    // A page whose records are all complete does not end paging, but a page with no records does:
    // with a total of 5, the second page is empty and its token p3 is not followed. If nothing but
    // complete broadcasts turned up, the result is null, while an announced total of 0 or -1 gives
    // an empty list.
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
        // Pages are handed out in order, and a request past the last one gets a 404. Because a
        // failing later page keeps the earlier ones, an extra request need not change the IDs; the
        // request count is what catches it.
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
    // Each page brings one complete and one live broadcast and a new token. Twenty pages therefore
    // give the live IDs 0 to 19, and the complete ones take no place in the list.
    int served = 0;
    server.SetHandler([&](const ReceivedRequest&) {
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
        // The bound of 1000 records is 20 pages times the 50 asked for with maxResults. A page of
        // 1200 exceeds it at once, so the list is cut and no second request follows despite the
        // token.
        return ScriptedAnswer::Ok(
            Page(2147483647, std::vector<std::string>(1200, Broadcast("b", "live")), "more"));
    });
    list = GetYoutubeBroadcastList(&kClient, "tok", &count);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(count, 1000);
    EXPECT_EQ(server.RequestCount(), 1u);
    FreeYoutubeBroadcastList(list);
}

// A decoded zero byte ends a string in the walk as in the lookups: a key holding one
// before its tail matches, and a value is kept up to it.
TEST_F(BroadcastList, TextEndsAtItsFirstZeroByte) {
    // The first status reads as complete once cut at its zero byte, so that broadcast is dropped
    // and two of three remain. The third record shows the rule for keys: recordFromStart followed
    // by a zero byte and x still sets the flag, and pub is what is kept of its privacy status.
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
    // A byte comparison is needed here, because a string comparison stops at the terminator and
    // would not notice an x copied behind it.
    EXPECT_EQ(std::memcmp(list->items[0].title, "T\0\0", 3), 0);
    FreeYoutubeBroadcastList(list);
}

TEST_F(BroadcastList, FailuresGiveNullAndALaterFailureKeepsTheEarlierPages) {
    server.Enqueue(ScriptedAnswer::Status(401, Page(1, {Broadcast("a", "live")})));
    EXPECT_EQ(Ids(), "null");
    // The second page fails after the first was read, so the list comes back with what was
    // gathered until then instead of null.
    server.Enqueue(ScriptedAnswer::Ok(Page(2, {Broadcast("a", "live")}, "p2")));
    server.Enqueue(ScriptedAnswer::Status(401, "{\"error\":{\"code\":401}}"));
    EXPECT_EQ(Ids(), "a");

    int count = 5;
    EXPECT_EQ(GetYoutubeBroadcastList(nullptr, "tok", &count), nullptr);
    EXPECT_EQ(GetYoutubeBroadcastList(&kClient, nullptr, &count), nullptr);
    EXPECT_EQ(GetYoutubeBroadcastList(&kClient, "tok", nullptr), nullptr);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(Ids("line\nbreak"), "null");
    // One request for the first 401 and two for the paged list; the calls with a missing argument
    // and the token with a line break added none.
    EXPECT_EQ(server.RequestCount(), 3u);

    SetVendrelSetting("GoogleApisHost", ("localhost:" + std::to_string(ClosedPort())).c_str());
    EXPECT_EQ(Ids(), "null");
}

TEST_F(BroadcastList, LongValuesAreCutToTheirFields) {
    // A title of 300 bytes keeps 255, and the 17 letters of the privacy status keep 11, leaving a
    // byte for the terminator. The answer is also flat: the keys are found without their snippet
    // and status objects.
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
    EXPECT_STREQ(info.privacyStatus, "averyverylo");
    FreeYoutubeBroadcastList(list);
}

// ---------------------------------------------------------------------------------------
// Video metadata and categories

// The status mapping of a call, for the statuses the YouTube calls share.
struct StatusCase {
    int status;
    int result;
};
// Used with bodies that hold no message or reason a call could match, so a 400 ends up as the
// general -1 here.
const StatusCase kUsualStatuses[] = {{401, -5}, {403, -8}, {400, -1}, {404, -1}, {500, -1}};

// The description holds an apostrophe, double quotes and a line break, which the write test
// expects back in escaped form. The tags come as an array, whereas the record holds them as one
// text joined by line breaks.
const char* kVideo =
    "{\"items\":[{\"id\":\"v1\",\"snippet\":{\"channelId\":\"c\",\"title\":\"Old title\","
    "\"description\":\"It's \\\"new\\\"\\nline\",\"tags\":[\"x\",\"y\"],\"categoryId\":\"20\"}}]}";

TEST_F(YoutubeLive, VideoInfoIsReadIntoTheRecord) {
    server.Enqueue(ScriptedAnswer::Ok(kVideo));
    YoutubeVideoInfo video;
    // The z bytes show that the call clears the rest of a field: for the category ID 20 the
    // terminator is byte 2, and byte 3 is zero too. GetYoutubeBroadcastInfo leaves such bytes
    // alone.
    std::memset(&video, 'z', sizeof video);
    ASSERT_EQ(GetYoutubeBroadcastVideoInfo(&kClient, "tok", "v 1/2", &video), 0);
    const auto request = server.OnlyRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/youtube/v3/videos?part=id%2Csnippet&id=v%201%2F2");
    EXPECT_EQ(OwnHead(request), kReadHead);
    EXPECT_STREQ(video.title, "Old title");
    EXPECT_STREQ(video.tags, "x\ny");
    EXPECT_STREQ(video.categoryId, "20");
    EXPECT_EQ(video.categoryId[3], 0);  // fields are cleared before the copy

    // Without tags the record keeps its own; a category ID longer than its field is cut.
    server.Enqueue(ScriptedAnswer::Ok("{\"title\":\"t\",\"categoryId\":\"1234567890123\"}"));
    ASSERT_EQ(GetYoutubeBroadcastVideoInfo(&kClient, "tok", "v", &video), 0);
    EXPECT_STREQ(video.tags, "x\ny");
    EXPECT_STREQ(video.categoryId, "123456789");

    YoutubeVideoInfo blank{};
    server.Enqueue(ScriptedAnswer::Ok("{\"items\":[]}"));
    EXPECT_EQ(GetYoutubeBroadcastVideoInfo(&kClient, "tok", "v", &blank), -4);
    for (const StatusCase& c : kUsualStatuses) {
        // Every answer carries a complete video, so the empty title checked after the loop proves
        // that a failed status keeps the body out of the record.
        server.Enqueue(ScriptedAnswer::Status(c.status, kVideo));
        EXPECT_EQ(GetYoutubeBroadcastVideoInfo(&kClient, "tok", "v", &blank), c.result) << c.status;
    }
    EXPECT_STREQ(blank.title, "");
    EXPECT_EQ(GetYoutubeBroadcastVideoInfo(nullptr, "tok", "v", &blank), -2);
    EXPECT_EQ(GetYoutubeBroadcastVideoInfo(&kClient, nullptr, "v", &blank), -2);
    EXPECT_EQ(GetYoutubeBroadcastVideoInfo(&kClient, "tok", nullptr, &blank), -2);
    EXPECT_EQ(GetYoutubeBroadcastVideoInfo(&kClient, "tok", "v", nullptr), -2);
}

// The description in the body comes from the video as read just before, not from the caller's
// record; a write without that read would have no text to send back. The queued answers follow
// this order: first the one for the GET, then the one for the PUT.
TEST_F(YoutubeLive, VideoInfoWriteKeepsTheDescriptionAndEscapesEveryValue) {
    server.Enqueue(ScriptedAnswer::Ok(kVideo));
    server.Enqueue(ScriptedAnswer::Ok("{}"));
    YoutubeVideoInfo video{};
    // Tab and line break become two-character escapes, the backslash is doubled, and the double
    // quotes stay as they are, because the body quotes with apostrophes.
    std::strcpy(video.title, "Let's\tplay\n\"now\" \\o/");
    // A line break separates the tags, so this is two tags, x and y'z; the break itself does not
    // reach the body.
    std::strcpy(video.tags, "x\ny'z");
    std::strcpy(video.categoryId, "2'0");
    const YoutubeVideoInfo before = video;
    ASSERT_EQ(SetYoutubeBroadcastVideoInfo(&kClient, "tok", "v'1", &video), 0);
    EXPECT_EQ(std::memcmp(&video, &before, sizeof video), 0);  // the record stays as given

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/youtube/v3/videos?part=id%2Csnippet&id=v%271");
    EXPECT_EQ(OwnHead(requests[0]), kReadHead);
    EXPECT_EQ(requests[1].method, "PUT");
    EXPECT_EQ(requests[1].target, "/youtube/v3/videos?part=id%2Csnippet");
    EXPECT_EQ(OwnHead(requests[1]), kWriteHead);
    EXPECT_EQ(requests[1].body,
              "{ 'id': 'v\\u00271', 'snippet': {  'categoryId': '2\\u00270',  "
              "'title': 'Let\\u0027s\\tplay\\n\"now\" \\\\o/',  'tags': [  'x','y\\u0027z'  ], "
              "'description': 'It\\u0027s \"new\"\\nline' }}");

    // A second write of the same record sends the same body.
    server.Enqueue(ScriptedAnswer::Ok(kVideo));
    server.Enqueue(ScriptedAnswer::Ok("{}"));
    // Clearing drops the recorded requests and keeps the two queued answers, so index 1 below is
    // again the PUT.
    server.ClearRequests();
    ASSERT_EQ(SetYoutubeBroadcastVideoInfo(&kClient, "tok", "v'1", &video), 0);
    EXPECT_EQ(server.Requests().at(1).body, requests[1].body);
}

TEST_F(YoutubeLive, VideoInfoWriteWithoutTagsOrReadableDescription) {
    // A failed read does not stop the write; the description then goes out empty. Without tags the
    // list in the body is still present, with nothing between its brackets but blanks.
    server.Enqueue(ScriptedAnswer::Status(404));
    server.Enqueue(ScriptedAnswer::Ok("{}"));
    YoutubeVideoInfo video{};
    std::strcpy(video.title, "t");
    std::strcpy(video.categoryId, "22");
    ASSERT_EQ(SetYoutubeBroadcastVideoInfo(&kClient, "tok", "v", &video), 0);
    EXPECT_EQ(server.Requests().at(1).body,
              "{ 'id': 'v', 'snippet': {  'categoryId': '22',  'title': 't',  'tags': [    ], "
              "'description': '' }}");

    for (const StatusCase& c : kUsualStatuses) {
        // The read succeeds in each round, so the result can only come from the PUT's status.
        server.Enqueue(ScriptedAnswer::Ok(kVideo));
        server.Enqueue(ScriptedAnswer::Status(c.status));
        EXPECT_EQ(SetYoutubeBroadcastVideoInfo(&kClient, "tok", "v", &video), c.result) << c.status;
    }
    EXPECT_EQ(SetYoutubeBroadcastVideoInfo(&kClient, "tok", "v", nullptr), -2);
    EXPECT_EQ(SetYoutubeBroadcastVideoInfo(nullptr, "tok", "v", &video), -2);
}

// The joined tags are cut at the last whole tag that fits the field, so no fragment of a
// tag reaches the record, nor the video when the record is written back.
TEST_F(YoutubeLive, VideoInfoKeepsWholeTagsOnly) {
    // The 19 numbered tags have 18 bytes each and the last has 12; with 19 separators that is 342
    // + 12 + 19 = 373. Thirteen tags take 234 + 12 = 246 bytes, and a fourteenth would make 265,
    // more than the 255 that fit.
    std::vector<std::string> twenty;
    for (int i = 0; i < 19; ++i) twenty.push_back("live stream tag " + std::to_string(10 + i));
    twenty.push_back("google again");
    auto join = [](const std::vector<std::string>& tags, std::size_t n, const char* between) {
        std::string joined;
        for (std::size_t i = 0; i < n; ++i) joined += (i ? between : "") + tags[i];
        return joined;
    };
    ASSERT_EQ(join(twenty, 20, "\n").size(), 373u);
    const std::string a127(127, 'a'), b128(128, 'b'), long300(300, 'l');
    // Collecting stops at the first tag that does not fit: x, a tag of 300 bytes and y keep x
    // alone, although y would fit. Two tags of 127 bytes with a separator make exactly 255; 127
    // and 128 make 256, so the second is dropped.
    struct Case {
        const char* what;
        std::vector<std::string> tags;
        std::string kept;
    } cases[] = {
        {"20 tags of 373 bytes", twenty, join(twenty, 13, "\n")},
        {"one tag longer than the field", {long300}, ""},
        {"a long tag after a short one", {"x", long300, "y"}, "x"},
        {"exactly 255 bytes", {a127, std::string(127, 'b')}, a127 + "\n" + std::string(127, 'b')},
        {"one byte over", {a127, b128}, a127},
    };
    for (const Case& c : cases) {
        std::string list;
        for (const std::string& tag : c.tags) list += (list.empty() ? "\"" : ",\"") + tag + "\"";
        server.Enqueue(ScriptedAnswer::Ok(
            "{\n  \"items\": [\n    {\n      \"id\": \"v\",\n      \"snippet\": {\n        "
            "\"title\": \"t\",\n        \"tags\": [" + list + "],\n        \"categoryId\": \"20\"\n"
            "      }\n    }\n  ]\n}"));
        YoutubeVideoInfo video;
        std::memset(&video, 'z', sizeof video);
        ASSERT_EQ(GetYoutubeBroadcastVideoInfo(&kClient, "tok", "v", &video), 0) << c.what;
        EXPECT_EQ(std::string(video.tags), c.kept) << c.what;
        EXPECT_EQ(video.tags[c.kept.size()], 0) << c.what;
    }

    // Written back, the 20 tags go out as the 13 whole ones.
    server.Enqueue(ScriptedAnswer::Ok("{\"tags\":[\"" + join(twenty, 20, "\",\"") + "\"],\"title\":\"t\"}"));
    YoutubeVideoInfo video{};
    ASSERT_EQ(GetYoutubeBroadcastVideoInfo(&kClient, "tok", "v", &video), 0);
    server.ClearRequests();
    server.Enqueue(ScriptedAnswer::Status(404));
    server.Enqueue(ScriptedAnswer::Ok("{}"));
    ASSERT_EQ(SetYoutubeBroadcastVideoInfo(&kClient, "tok", "v", &video), 0);
    EXPECT_NE(server.Requests().at(1).body.find("'tags': [  '" + join(twenty, 13, "','") + "'  ]"),
              std::string::npos);
}

// A record's texts end at their fields' ends even when the host leaves no terminator.
TEST_F(YoutubeLive, VideoInfoWriteReadsNoRecordTextPastItsField) {
    server.Enqueue(ScriptedAnswer::Status(404));
    server.Enqueue(ScriptedAnswer::Ok("{}"));
    YoutubeVideoInfo video{};
    // Both fields are filled to the last byte without a terminator. The title goes out as 255
    // letters and the tags, which hold no separator, as one tag of 256; a read past either field
    // would add foreign bytes to the body.
    std::memset(video.title, 't', sizeof video.title);
    std::memset(video.tags, 'g', sizeof video.tags);
    std::strcpy(video.categoryId, "22");
    ASSERT_EQ(SetYoutubeBroadcastVideoInfo(&kClient, "tok", "v", &video), 0);
    EXPECT_EQ(server.Requests().at(1).body,
              "{ 'id': 'v', 'snippet': {  'categoryId': '22',  'title': '" + std::string(255, 't') +
                  "',  'tags': [  '" + std::string(256, 'g') + "'  ], 'description': '' }}");
}

TEST_F(YoutubeLive, CategoriesKeepTheAssignableOnes) {
    auto category = [](const char* id, const char* title, const char* assignable) {
        return std::string("{\"kind\":\"youtube#videoCategory\",\"etag\":\"e\",\"id\":\"") + id +
               "\",\"snippet\":{\"channelId\":\"UC\",\"title\":\"" + title +
               "\",\"assignable\": " + assignable + "}}";
    };
    server.Enqueue(ScriptedAnswer::Ok("{\"items\":[" + category("1", "Film", "true") + "," +
                                      category("2", "Autos", "false") + "," +
                                      category("10", "Music \\u0026 more", "true") + "]}"));
    YoutubeCategory categories[4];
    std::memset(categories, 'z', sizeof categories);
    int count = -7;
    // The region comes before the language in the arguments, but the query has hl first and
    // regionCode second. Both are percent-encoded, so the & in J&P does not start a new parameter.
    ASSERT_EQ(GetYoutubeCategoryList(&kClient, "tok", "J&P", "ja jp", categories, &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_STREQ(categories[0].id, "1");
    EXPECT_STREQ(categories[0].title, "Film");
    EXPECT_STREQ(categories[1].id, "10");
    EXPECT_STREQ(categories[1].title, "Music & more");
    const auto request = server.OnlyRequest();
    EXPECT_EQ(request.target,
              "/youtube/v3/videoCategories?part=id%2Csnippet&hl=ja%20jp&regionCode=J%26P");
    EXPECT_EQ(OwnHead(request), kReadHead);

    count = -7;
    server.Enqueue(ScriptedAnswer::Ok("{\"items\":[" + category("2", "Autos", "false") + "]}"));
    // With nothing assignable the call fails with -4 and writes no count; the -7 is checked after
    // the loop, so that check covers the failed statuses too.
    EXPECT_EQ(GetYoutubeCategoryList(&kClient, "tok", "US", "en", categories, &count), -4);
    for (const StatusCase& c : kUsualStatuses) {
        server.Enqueue(ScriptedAnswer::Status(c.status));
        EXPECT_EQ(GetYoutubeCategoryList(&kClient, "tok", "US", "en", categories, &count), c.result);
    }
    EXPECT_EQ(count, -7);
    EXPECT_EQ(GetYoutubeCategoryList(&kClient, "tok", "US", "en", nullptr, &count), -2);
    EXPECT_EQ(GetYoutubeCategoryList(&kClient, "tok", nullptr, "en", categories, &count), -2);
    EXPECT_EQ(GetYoutubeCategoryList(&kClient, "tok", "US", nullptr, categories, &count), -2);
    EXPECT_EQ(GetYoutubeCategoryList(&kClient, "tok", "US", "en", categories, nullptr), -2);
}

std::string CategoryAnswer(const std::vector<std::pair<std::string, bool>>& categories) {
    // Pretty-printed and nested, as the service answers.
    std::string body = "{\n  \"kind\": \"youtube#videoCategoryListResponse\",\n  \"items\": [";
    for (std::size_t i = 0; i < categories.size(); ++i) {
        body += std::string(i ? "," : "") + "\n    {\n      \"kind\": \"youtube#videoCategory\",\n" +
                "      \"id\": \"" + categories[i].first + "\",\n      \"snippet\": {\n" +
                "        \"title\": \"Name " + categories[i].first + "\",\n" +
                "        \"assignable\": " + (categories[i].second ? "true" : "false") +
                ",\n        \"channelId\": \"UCBR8-60-B28hp2BmDPdntcQ\"\n      }\n    }";
    }
    return body + "\n  ]\n}";
}

// A non-assignable category after the last kept one is never written: an array of exactly
// the kept count is enough (AddressSanitizer watches the heap block's end).
TEST_F(YoutubeLive, CategoriesWriteOnlyKeptEntries) {
    server.Enqueue(ScriptedAnswer::Ok(CategoryAnswer({{"1", true}, {"2", false}, {"10", true}, {"18", false}})));
    std::unique_ptr<YoutubeCategory[]> exact(new YoutubeCategory[2]);
    int count = -7;
    ASSERT_EQ(GetYoutubeCategoryList(&kClient, "tok", "US", "en", exact.get(), &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_STREQ(exact[0].id, "1");
    EXPECT_STREQ(exact[0].title, "Name 1");
    EXPECT_STREQ(exact[1].id, "10");
    EXPECT_STREQ(exact[1].title, "Name 10");

    server.Enqueue(ScriptedAnswer::Ok(CategoryAnswer({{"1", true}, {"2", false}, {"10", true}, {"18", false}})));
    count = -7;
    ASSERT_EQ(GetYoutubeCategoryListEx(&kClient, "tok", "US", "en", exact.get(), 2, &count), 0);
    EXPECT_EQ(count, 2);
}

TEST_F(YoutubeLive, CategoryTextEndsAtItsFirstZeroByte) {
    // Zero bytes sit in two keys and two values here. Cut at them, the first category reads as 1,
    // Film and assignable, and the second is left out because its flag is false.
    server.Enqueue(ScriptedAnswer::Ok(
        "{\"items\":[{\"id\\u0000x\":\"1\\u0000y\",\"snippet\":{\"title\":\"Film\\u0000z\","
        "\"assignable\\u0000\": true}},{\"id\":\"2\",\"snippet\":{\"title\":\"Autos\","
        "\"assignable\": false}}]}"));
    YoutubeCategory categories[2];
    std::memset(categories, 'z', sizeof categories);
    int count = -7;
    ASSERT_EQ(GetYoutubeCategoryListEx(&kClient, "tok", "US", "en", categories, 2, &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(std::memcmp(categories[0].id, "1\0\0", 3), 0);
    EXPECT_EQ(std::memcmp(categories[0].title, "Film\0\0", 6), 0);
    EXPECT_EQ(categories[1].id[0], 'z');
}

// The bounded call: at its capacity, below it (-6 with the needed count, the first entries
// written and nothing past them) and above it.
TEST_F(YoutubeLive, CategoryListWithCapacity) {
    const std::string answer = CategoryAnswer({{"1", true}, {"2", false}, {"10", true}, {"15", true}});
    // Three of the four categories are assignable, so 3 is the count reported in each case, also
    // when fewer fit. With capacity 2 the call returns -6 and has written 1 and 10; the host can
    // then allocate three entries and ask again.
    struct Case {
        int capacity;
        int result;
        int written;  // entries holding a category afterwards
    } cases[] = {{3, 0, 3}, {4, 0, 3}, {2, -6, 2}, {1, -6, 1}, {0, -6, 0}};
    const char* const ids[] = {"1", "10", "15"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        server.Enqueue(ScriptedAnswer::Ok(answer));
        // The array is exactly as large as the host says: ASan sees any write past it.
        std::unique_ptr<YoutubeCategory[]> array(new YoutubeCategory[c.capacity > 0 ? c.capacity : 1]);
        std::memset(array.get(), 'z', sizeof(YoutubeCategory) * (c.capacity > 0 ? c.capacity : 1));
        int count = -7;
        ASSERT_EQ(GetYoutubeCategoryListEx(&kClient, "tok", "US", "en", array.get(), c.capacity, &count),
                  c.result);
        EXPECT_EQ(count, 3);
        for (int i = 0; i < c.written; ++i) EXPECT_STREQ(array[i].id, ids[i]) << i;
        // If the array has room left, the entry after the last written one must be untouched; with
        // capacity 4 that is index 3.
        if (c.capacity > c.written) {
            EXPECT_EQ(array[c.written].id[0], 'z');
        }
        // The check above does not cover capacity 0, since 0 is not greater than 0; the single
        // spare entry is looked at here instead.
        if (c.capacity == 0) {
            EXPECT_EQ(array[0].id[0], 'z');
        }
    }

    // With no room asked for, the array may be left out: the count alone comes back.
    server.Enqueue(ScriptedAnswer::Ok(answer));
    int count = -7;
    // A null array is fine as long as the capacity is 0; with capacity 1 further down it gives -2.
    EXPECT_EQ(GetYoutubeCategoryListEx(&kClient, "tok", "US", "en", nullptr, 0, &count), -6);
    EXPECT_EQ(count, 3);
    server.Enqueue(ScriptedAnswer::Ok(CategoryAnswer({{"2", false}})));
    count = -7;
    // With nothing to return, even capacity 0 is not too small: the result is -4 instead of -6,
    // and the count stays unwritten.
    EXPECT_EQ(GetYoutubeCategoryListEx(&kClient, "tok", "US", "en", nullptr, 0, &count), -4);
    EXPECT_EQ(count, -7);
    for (const StatusCase& c : kUsualStatuses) {
        server.Enqueue(ScriptedAnswer::Status(c.status));
        YoutubeCategory one[1];
        EXPECT_EQ(GetYoutubeCategoryListEx(&kClient, "tok", "US", "en", one, 1, &count), c.result);
    }
    EXPECT_EQ(count, -7);
    YoutubeCategory one[1];
    const std::size_t sent = server.RequestCount();
    EXPECT_EQ(GetYoutubeCategoryListEx(&kClient, "tok", "US", "en", nullptr, 1, &count), -2);
    EXPECT_EQ(GetYoutubeCategoryListEx(&kClient, "tok", "US", "en", one, -1, &count), -2);
    EXPECT_EQ(GetYoutubeCategoryListEx(&kClient, "tok", "US", "en", one, 1, nullptr), -2);
    EXPECT_EQ(GetYoutubeCategoryListEx(&kClient, nullptr, "US", "en", one, 1, &count), -2);
    EXPECT_EQ(GetYoutubeCategoryListEx(nullptr, "tok", "US", "en", one, 1, &count), -2);
    EXPECT_EQ(GetYoutubeCategoryListEx(&kClient, "tok", nullptr, "en", one, 1, &count), -2);
    EXPECT_EQ(GetYoutubeCategoryListEx(&kClient, "tok", "US", nullptr, one, 1, &count), -2);
    EXPECT_EQ(server.RequestCount(), sent);
}

// ---------------------------------------------------------------------------------------
// Broadcast update

std::string ScheduledUpdateBody(const std::string& end, const std::string& start,
                                const std::string& title, const std::string& flags) {
    // The spacing differs from the creation and go-live bodies: there is no blank before
    // 'enableContentEncryption' here. The end is the first parameter and the start the second, as
    // they stand in the body; both are strings, so swapped arguments would compile and show up
    // only as a mismatch.
    return "{'id': 'b\\u00271','snippet': {'scheduledEndTime': '" + end +
           "','scheduledStartTime': '" + start + "','title': '" + title +
           "','description': 'two\\r\\nlines'},'status': {'privacyStatus': 'public'}, "
           "'contentDetails': { 'enableLowLatency': true,'enableContentEncryption': false, " +
           flags +
           ", 'startWithSlate': false, 'monitorStream': { 'broadcastStreamDelayMs': 0, "
           "'enableMonitorStream': true }}}";
}

// Sets the process's time zone rule (null: back to the system's).
void SetTimeZone(const char* rule) {
#if defined(_WIN32)
    _putenv_s("TZ", rule ? rule : "");
    _tzset();
#else
    if (rule) setenv("TZ", rule, 1);
    else unsetenv("TZ");
    // Makes the C library take over the changed variable; local time conversions may otherwise go
    // on with the old zone.
    tzset();
#endif
}

// The texts exercise the escaping: an apostrophe in the ID and the title, a line feed in the
// title, and CR LF in the description. The record starts zeroed, so fields not set here, such as
// the bound stream ID, are empty.
YoutubeBroadcastInfo SampleBroadcast() {
    YoutubeBroadcastInfo info{};
    std::strcpy(info.id, "b'1");
    std::strcpy(info.title, "Let's go\n");
    std::strcpy(info.description, "two\r\nlines");
    std::strcpy(info.privacyStatus, "public");
    // Any non-zero value counts as true: 5 goes into the bodies as 'enableEmbed': true.
    info.enableEmbed = 5;
    info.enableDvr = 0;
    info.recordFromStart = 1;
    return info;
}

// In TZ rules the sign is reversed, so CST-8 lies ahead of UTC. Code that used local time would
// give 18:00:05 for the first case instead of 10:00:05.
TEST(YoutubeSchedule, AlwaysUtcAndTheYearAfter) {
    // The machine's time zone (here eight hours ahead of UTC) plays no part.
    SetTimeZone("CST-8");
    // The end keeps the month, day and time of the start and raises the year. Where that date does
    // not exist, the day drops to the 28th: 2024-02-29 ends on 2025-02-28 and does not move on to
    // 1 March.
    struct Case {
        std::time_t at;
        const char* start;
        const char* end;
    } cases[] = {
        {1709287205, "2024-03-01T10:00:05.000Z", "2025-03-01T10:00:05.000Z"},
        {1709208000, "2024-02-29T12:00:00.000Z", "2025-02-28T12:00:00.000Z"},
        {1582977599, "2020-02-29T11:59:59.000Z", "2021-02-28T11:59:59.000Z"},
        {1456747200, "2016-02-29T12:00:00.000Z", "2017-02-28T12:00:00.000Z"},
        {1703980800, "2023-12-31T00:00:00.000Z", "2024-12-31T00:00:00.000Z"},
    };
    for (const Case& c : cases) {
        const youtube::Schedule schedule = youtube::OneYearFrom(c.at);
        EXPECT_EQ(schedule.start, c.start);
        EXPECT_EQ(schedule.end, c.end);
    }
    // The zone belongs to the whole process, so it has to be put back for the tests that run
    // later.
    SetTimeZone(nullptr);
}

TEST(YoutubeBodyText, LineBreaksAreEscapedAndCutAsTheRoutineCutsThem) {
    struct Case {
        std::string value;
        int capacity;
        std::string sent;
    } cases[] = {
        {"a\nb", 8, "a\\nb"},
        {"abcdef", 4, "abc"},
        {"ab\n", 4, "ab"},  // the pair would need the terminator's byte
        {"it's \"ok\" \\", 256, "it\\u0027s \"ok\" \\\\"},
        {std::string(254, 'a') + "\n", 256, std::string(254, 'a')},
        {std::string(253, 'a') + "\t", 256, std::string(253, 'a') + "\\t"},
    };
    for (const Case& c : cases) EXPECT_EQ(youtube::QuotedLineText(c.value, c.capacity), c.sent);
}

TEST_F(YoutubeLive, BroadcastUpdateIsScheduledFromNowAndLeavesTheRecordAlone) {
    server.Enqueue(ScriptedAnswer::Ok("{}"));
    const YoutubeBroadcastInfo info = SampleBroadcast();
    // Brackets the moment at which the call reads the clock; the exact second it used is not
    // visible from outside.
    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(SetYoutubeBroadcastInfo(&kClient, "tok", &info), 0);
    const std::time_t after = std::time(nullptr);
    const auto request = server.OnlyRequest();
    EXPECT_EQ(request.method, "PUT");
    EXPECT_EQ(request.target,
              "/youtube/v3/liveBroadcasts?part=id%2Csnippet%2Cstatus%2CcontentDetails");
    EXPECT_EQ(OwnHead(request), kWriteHead);
    bool matched = false;
    for (std::time_t at = before; at <= after; ++at) {
        const youtube::Schedule schedule = youtube::OneYearFrom(at);
        matched = matched ||
                  request.body == ScheduledUpdateBody(schedule.end, schedule.start,
                                                      "Let\\u0027s go\\n",
                                                      "'enableDvr': false, 'enableEmbed': true, "
                                                      "'recordFromStart': true");
    }
    EXPECT_TRUE(matched) << request.body;
    const YoutubeBroadcastInfo original = SampleBroadcast();
    // The whole record is compared, so a call that turned the 5 in enableEmbed into 1, or stored
    // the escaped title, would fail here.
    EXPECT_EQ(std::memcmp(&info, &original, sizeof info), 0);
}

TEST_F(YoutubeLive, BroadcastUpdateResendsOnceWithTheFallbackSchedule) {
    // This reason is the one that makes the call send again, with a fixed start in 2034 in place
    // of the current time.
    const std::string askAgain =
        "{\"error\":{\"errors\":[{\"reason\":\"invalidScheduledStartTime\"}],\"code\":400}}";
    const std::string startRefused =
        "{\"error\":{\"message\":\"Scheduled start time should be in the future\"}}";
    // After the resend the second answer is mapped as usual: the start-time message gives -13 and
    // a 403 gives -8. Being asked for another start a second time gives -1, because the call tries
    // just once more.
    struct Case {
        std::vector<ScriptedAnswer> answers;
        int result;
        std::size_t requests;
    } cases[] = {
        {{ScriptedAnswer::Status(400, askAgain), ScriptedAnswer::Ok("{}")}, 0, 2},
        {{ScriptedAnswer::Status(400, askAgain), ScriptedAnswer::Status(400, startRefused)}, -13, 2},
        {{ScriptedAnswer::Status(400, askAgain), ScriptedAnswer::Status(400, askAgain)}, -1, 2},
        {{ScriptedAnswer::Status(400, askAgain), ScriptedAnswer::Status(403)}, -8, 2},
    };
    const YoutubeBroadcastInfo info = SampleBroadcast();
    for (const Case& c : cases) {
        server.ClearRequests();
        for (const auto& answer : c.answers) server.Enqueue(answer);
        EXPECT_EQ(SetYoutubeBroadcastInfo(&kClient, "tok", &info), c.result);
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), c.requests);
        // The end is one hour after the start here, not a year; title and flags are the same as in
        // a first send.
        EXPECT_EQ(requests[1].body,
                  ScheduledUpdateBody("2034-01-30T01:00:00.000Z", "2034-01-30T00:00:00.000Z",
                                      "Let\\u0027s go\\n",
                                      "'enableDvr': false, 'enableEmbed': true, "
                                      "'recordFromStart': true"));
        EXPECT_EQ(OwnHead(requests[1]), kWriteHead);
    }
}

TEST_F(YoutubeLive, BroadcastUpdateStatusMapping) {
    // A part passed empty is left out as a key, so a case can have a reason alone, a message alone
    // or both.
    auto error = [](const std::string& message, const std::string& reason) {
        std::string body = "{\"error\":{\"errors\":[{\"domain\":\"youtube.liveBroadcast\"";
        if (!reason.empty()) body += ",\"reason\":\"" + reason + "\"";
        if (!message.empty()) body += ",\"message\":\"" + message + "\"";
        return body + "}],\"code\":400}}";
    };
    // The message counts before the reason, as -17 and -15 for the same reason invalid show. The
    // start-time text written with a small s and the reason invalidValue match nothing, and the
    // result is the general -1.
    struct Case {
        int status;
        std::string body;
        int result;
    } cases[] = {
        {400, error("Scheduled start time should be in the future", "invalid"), -13},
        {400, error("Embed setting was invalid", "invalid"), -17},
        {400, error("Scheduled end time should be after the scheduled start time", ""), -14},
        {400, error("Something else", "invalid"), -15},
        {400, error("scheduled start time should be in the future", "invalidValue"), -1},
        {400, "{}", -1},
        {401, "", -5},
        {403, error("Embed setting was invalid", "invalid"), -8},
        {404, "", -1},
        {500, "", -1},
    };
    const YoutubeBroadcastInfo info = SampleBroadcast();
    for (const Case& c : cases) {
        server.Enqueue(ScriptedAnswer::Status(c.status, c.body));
        EXPECT_EQ(SetYoutubeBroadcastInfo(&kClient, "tok", &info), c.result) << c.body;
    }
    EXPECT_EQ(SetYoutubeBroadcastInfo(nullptr, "tok", &info), -2);
    EXPECT_EQ(SetYoutubeBroadcastInfo(&kClient, nullptr, &info), -2);
    EXPECT_EQ(SetYoutubeBroadcastInfo(&kClient, "tok", nullptr), -2);
    // The line break in the token would split the Authorization header and add a line of its own,
    // so the token is refused like a missing argument.
    EXPECT_EQ(SetYoutubeBroadcastInfo(&kClient, "tok\r\nX-Evil: 1", &info), -2);
    // One request per table row: a 400 without the special reason is not sent again, and the four
    // refused calls did not reach the server.
    EXPECT_EQ(server.RequestCount(), std::size(cases));
}

// ---------------------------------------------------------------------------------------
// Live streams

const char* kStream =
    "{\"items\":[{\"id\":\"s1\",\"cdn\":{\"format\":\"1080p\",\"ingestionType\":\"rtmp\","
    "\"ingestionInfo\":{\"streamName\":\"key-1\",\"ingestionAddress\":"
    "\"rtmp:\\/\\/a.rtmp.youtube.com\\/live2\",\"backupIngestionAddress\":"
    "\"rtmp:\\/\\/b.rtmp.youtube.com\\/live2?backup=1\"}}}]}";

TEST_F(YoutubeLive, StreamInfoIsReadIntoTheRecord) {
    server.Enqueue(ScriptedAnswer::Ok(kStream));
    YoutubeStreamInfo stream{};
    ASSERT_EQ(GetYoutubeStreamInfo(&kClient, "tok", "s/1", &stream), 0);
    const auto request = server.OnlyRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/youtube/v3/liveStreams?part=cdn&id=s%2F1");
    EXPECT_EQ(OwnHead(request), kReadHead);
    EXPECT_STREQ(stream.format, "1080p");
    EXPECT_STREQ(stream.streamName, "key-1");
    EXPECT_STREQ(stream.ingestionAddress, "rtmp://a.rtmp.youtube.com/live2");
    EXPECT_STREQ(stream.backupIngestionAddress, "rtmp://b.rtmp.youtube.com/live2?backup=1");

    // Absent keys leave the fields as they were, and the old name and address still count.
    server.Enqueue(ScriptedAnswer::Ok("{\"cdn\":{\"format\":\"a-very-long-format\"}}"));
    ASSERT_EQ(GetYoutubeStreamInfo(&kClient, "tok", "s1", &stream), 0);
    // The format keeps 9 characters, so a-very-long-format is cut to a-very-lo.
    EXPECT_STREQ(stream.format, "a-very-lo");
    EXPECT_STREQ(stream.streamName, "key-1");
    EXPECT_STREQ(stream.backupIngestionAddress, "rtmp://b.rtmp.youtube.com/live2?backup=1");

    YoutubeStreamInfo blank{};
    server.Enqueue(ScriptedAnswer::Ok("{\"cdn\":{\"streamName\":\"k\"}}"));
    // A stream name without an address is not enough when the record has no address of its own;
    // the partial answer above succeeded because the record was already filled.
    EXPECT_EQ(GetYoutubeStreamInfo(&kClient, "tok", "s1", &blank), -4);
    for (const StatusCase& c : kUsualStatuses) {
        server.Enqueue(ScriptedAnswer::Status(c.status, kStream));
        EXPECT_EQ(GetYoutubeStreamInfo(&kClient, "tok", "s1", &blank), c.result) << c.status;
    }
    EXPECT_STREQ(blank.ingestionAddress, "");
    EXPECT_EQ(GetYoutubeStreamInfo(&kClient, "tok", nullptr, &blank), -2);
    EXPECT_EQ(GetYoutubeStreamInfo(&kClient, "tok", "s1", nullptr), -2);
    EXPECT_EQ(GetYoutubeStreamInfo(nullptr, "tok", "s1", &blank), -2);
}

// The stream's title is derived from its format, so 720p appears twice in the body. The part
// parameter names the snippet as well, whereas the format write in the go-live chain leaves the
// snippet out.
TEST_F(YoutubeLive, StreamFormatWriteNamesTheStreamAfterItsFormat) {
    server.Enqueue(ScriptedAnswer::Ok("{}"));
    ASSERT_EQ(SetYoutubeStreamInfo(&kClient, "tok", "s'1", "720p"), 0);
    const auto request = server.OnlyRequest();
    EXPECT_EQ(request.method, "PUT");
    EXPECT_EQ(request.target, "/youtube/v3/liveStreams?part=id%2Ccdn%2Csnippet");
    EXPECT_EQ(OwnHead(request), kWriteHead);
    EXPECT_EQ(request.body,
              "{'id': 's\\u00271', 'cdn': {'format': '720p','ingestionType': 'rtmp'},'snippet': "
              "{'title': 'Quorvane RTMP Stream 720p','description': 'Quorvane RTMP Generic "
              "Stream'}}");
    for (const StatusCase& c : kUsualStatuses) {
        server.Enqueue(ScriptedAnswer::Status(c.status));
        EXPECT_EQ(SetYoutubeStreamInfo(&kClient, "tok", "s1", "720p"), c.result) << c.status;
    }
    EXPECT_EQ(SetYoutubeStreamInfo(&kClient, "tok", "s1", nullptr), -2);
    EXPECT_EQ(SetYoutubeStreamInfo(&kClient, "tok", nullptr, "720p"), -2);
}

TEST_F(YoutubeLive, DefaultStreamIsAllOrNothing) {
    server.Enqueue(ScriptedAnswer::Ok(kStream));
    YoutubeBroadcastInfo info{};
    YoutubeStreamInfo stream{};
    std::strcpy(stream.format, "720p");
    // The client may be null here and the call still succeeds, unlike the other calls in these
    // tests that answer -2 to it.
    ASSERT_EQ(GetDefaultStreamEX(nullptr, "tok", &info, &stream), 0);
    const auto request = server.OnlyRequest();
    EXPECT_EQ(request.target, "/youtube/v3/liveStreams?part=cdn&default=true");
    EXPECT_EQ(OwnHead(request), kReadHead);
    EXPECT_STREQ(info.boundStreamId, "s1");
    EXPECT_STREQ(stream.ingestionAddress, "rtmp://a.rtmp.youtube.com/live2");
    EXPECT_STREQ(stream.streamName, "key-1");
    // The answer says 1080p, yet the caller's 720p stays, and the backup address in the answer is
    // not copied either.
    EXPECT_STREQ(stream.format, "720p");
    EXPECT_STREQ(stream.backupIngestionAddress, "");

    YoutubeBroadcastInfo otherInfo{};
    YoutubeStreamInfo otherStream{};
    server.Enqueue(ScriptedAnswer::Ok("{\"id\":\"s2\",\"streamName\":\"k2\"}"));
    // ID and name were in the answer, but without the address nothing is written, not even the
    // parts that were found.
    EXPECT_EQ(GetDefaultStreamEX(nullptr, "tok", &otherInfo, &otherStream), -4);
    EXPECT_STREQ(otherInfo.boundStreamId, "");
    EXPECT_STREQ(otherStream.streamName, "");

    // Where no known message matches, the reason decides: invalid gives -15, and without it a 400
    // gives -1.
    struct Case {
        int status;
        const char* body;
        int result;
    } cases[] = {
        {400, "{\"message\":\"Scheduled start time should be in the future\"}", -13},
        {400, "{\"message\":\"Scheduled end time should be after the scheduled start time\"}", -14},
        // The embed message is not one these lookups know.
        {400, "{\"message\":\"Embed setting was invalid\",\"reason\":\"invalid\"}", -15},
        {400, "{\"message\":\"Embed setting was invalid\"}", -1},
        {401, "", -5},
        {403, "", -8},
        {500, "", -1},
    };
    for (const Case& c : cases) {
        server.Enqueue(ScriptedAnswer::Status(c.status, c.body));
        EXPECT_EQ(GetDefaultStreamEX(nullptr, "tok", &otherInfo, &otherStream), c.result) << c.body;
    }
    EXPECT_EQ(GetDefaultStreamEX(nullptr, "tok", nullptr, &otherStream), -2);
    EXPECT_EQ(GetDefaultStreamEX(nullptr, "tok", &otherInfo, nullptr), -2);
    EXPECT_EQ(GetDefaultStreamEX(nullptr, nullptr, &otherInfo, &otherStream), -2);
}

// ---------------------------------------------------------------------------------------
// Broadcast creation

const char* kNewStream =
    "{\"id\":\"s9\",\"cdn\":{\"format\":\"720p\",\"ingestionInfo\":{\"streamName\":\"key-9\","
    "\"ingestionAddress\":\"rtmp://a/live2\",\"backupIngestionAddress\":\"rtmp://b/live2\"}}}";

// Fixture for the creation chain. Reset restores the scripted answers and puts old values into the
// IDs and the backup address, so a test can see which of them had been replaced when the chain
// stopped.
class Creation : public YoutubeChain {
protected:
    void SetUp() override {
        YoutubeChain::SetUp();
        Reset();
    }
    // The service's usual answers and the caller's records, as before a first creation.
    void Reset() {
        {
            // The inner block ends the lock before Answer is called. Answer locks the same mutex,
            // and std::mutex must not be locked twice by one thread, so holding it longer could
            // hang the test.
            std::lock_guard<std::mutex> lock(mutex);
            answers.clear();
        }
        server.ClearRequests();
        Answer("POST /youtube/v3/liveBroadcasts", ScriptedAnswer::Ok("{\"id\":\"b9\"}"));
        Answer("POST /youtube/v3/liveStreams", ScriptedAnswer::Ok(kNewStream));
        Answer("GET /youtube/v3/videos", ScriptedAnswer::Ok(kVideo));
        info = SampleBroadcast();
        std::strcpy(info.id, "old-b");
        std::strcpy(info.boundStreamId, "old-s");
        // This text of 11 characters goes into the body as the 9 of unlisted!, which shows the cut
        // made for the insert.
        std::strcpy(info.privacyStatus, "unlisted!!!");
        std::strcpy(stream.format, "720p");
        std::strcpy(stream.backupIngestionAddress, "caller's");
        std::strcpy(video.title, "V");
        std::strcpy(video.categoryId, "20");
    }
    // The records are passed by address and keep their changes, so a second Create in a test
    // starts from the IDs the first one stored.
    int Create(int monitorStream = 0) {
        return CreateYoutubeBroadcastEvent(&kClient, "tok", &info, &stream, &video, monitorStream);
    }

    YoutubeBroadcastInfo info;
    YoutubeStreamInfo stream{};
    YoutubeVideoInfo video{};
};

// b9 and s9 are the IDs from the two insert answers, so the bind request proves that both were
// carried over. The metadata step is itself a GET and a PUT, which makes five requests.
const std::vector<std::string> kCreationRoad = {
    "POST /youtube/v3/liveBroadcasts?part=snippet%2Cstatus%2CcontentDetails",
    "POST /youtube/v3/liveStreams?part=cdn%2Csnippet",
    "POST /youtube/v3/liveBroadcasts/bind?id=b9&part=id&streamId=s9",
    "GET /youtube/v3/videos?part=id%2Csnippet&id=b9",
    "PUT /youtube/v3/videos?part=id%2Csnippet",
};

TEST_F(Creation, InsertsBindsAndDescribes) {
    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(Create(0), 0);
    const std::time_t after = std::time(nullptr);
    EXPECT_EQ(Road(), kCreationRoad);
    for (const auto& request : server.Requests()) {
        EXPECT_EQ(OwnHead(request), request.method == "GET" ? kReadHead : kWriteHead);
    }

    const std::string insert = Sent("POST /youtube/v3/liveBroadcasts").body;
    bool matched = false;
    // The insert takes its start from the clock as the update does, so the body is matched against
    // each second between the two readings.
    for (std::time_t at = before; at <= after; ++at) {
        const youtube::Schedule schedule = youtube::OneYearFrom(at);
        matched = matched ||
                  insert ==
                      "{'snippet': {'scheduledEndTime': '" + schedule.end +
                          "','scheduledStartTime': '" + schedule.start +
                          "','title': 'Let\\u0027s go\\n','description': 'two\\r\\nlines'},"
                          "'status': {'privacyStatus': 'unlisted!'}, 'contentDetails': { "
                          "'enableLowLatency': true, 'enableContentEncryption': false, "
                          "'enableDvr': false, 'enableEmbed': true, 'recordFromStart': true, "
                          "'startWithSlate': false, 'monitorStream': { "
                          "'broadcastStreamDelayMs': 0, 'enableMonitorStream': false }}}";
    }
    EXPECT_TRUE(matched) << insert;
    EXPECT_EQ(Sent("POST /youtube/v3/liveStreams").body,
              "{'cdn': {'format': '720p','ingestionType': 'rtmp'},'snippet': {'title': "
              "'Quorvane RTMP Stream 720p','description': 'Quorvane RTMP Generic Stream'}}");
    EXPECT_EQ(Sent("POST /youtube/v3/liveBroadcasts/bind").body, "");

    EXPECT_STREQ(info.id, "b9");
    EXPECT_STREQ(info.boundStreamId, "s9");
    EXPECT_STREQ(info.title, "Let's go\n");  // the caller's record is not rewritten
    EXPECT_STREQ(stream.streamName, "key-9");
    EXPECT_STREQ(stream.ingestionAddress, "rtmp://a/live2");
    EXPECT_STREQ(stream.backupIngestionAddress, "rtmp://b/live2");
    EXPECT_STREQ(video.title, "V");

    server.ClearRequests();
    // A non-zero monitor argument turns the monitor stream on; 0 above gave false.
    ASSERT_EQ(Create(7), 0);
    EXPECT_NE(Sent("POST /youtube/v3/liveBroadcasts").body.find("'enableMonitorStream': true }"),
              std::string::npos);
}

TEST_F(Creation, TheChainStopsAtTheFirstFailingStep) {
    // The record's IDs are replaced together once the stream insert has given all it must. A
    // failure before that leaves old-b and old-s, and a refused bind already finds b9 and s9
    // there. The metadata write comes last, and its failure does not change the result of 0.
    struct Case {
        const char* name;
        const char* step;
        ScriptedAnswer answer;
        int result;
        std::size_t requests;
        const char* id;  // in info afterwards
        const char* boundStreamId;
    } cases[] = {
        {"embed refused", "POST /youtube/v3/liveBroadcasts",
         ScriptedAnswer::Status(400, "{\"message\":\"Embed setting was invalid\"}"), -17, 1,
         "old-b", "old-s"},
        {"insert unauthorized", "POST /youtube/v3/liveBroadcasts", ScriptedAnswer::Status(401),
         -5, 1, "old-b", "old-s"},
        {"stream without name", "POST /youtube/v3/liveStreams",
         ScriptedAnswer::Ok("{\"id\":\"s9\",\"ingestionAddress\":\"rtmp://a/live2\"}"), -4, 2,
         "old-b", "old-s"},
        {"stream refused", "POST /youtube/v3/liveStreams", ScriptedAnswer::Status(500), -1, 2,
         "old-b", "old-s"},
        {"bind forbidden", "POST /youtube/v3/liveBroadcasts/bind", ScriptedAnswer::Status(403),
         -8, 3, "b9", "s9"},
        {"bind not found", "POST /youtube/v3/liveBroadcasts/bind", ScriptedAnswer::Status(404),
         -1, 3, "b9", "s9"},
        {"metadata refused", "PUT /youtube/v3/videos", ScriptedAnswer::Status(403), 0, 5, "b9",
         "s9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        Answer(c.step, c.answer);
        EXPECT_EQ(Create(), c.result);
        EXPECT_EQ(server.RequestCount(), c.requests);
        EXPECT_STREQ(info.id, c.id);
        EXPECT_STREQ(info.boundStreamId, c.boundStreamId);
    }
}

TEST_F(Creation, AStreamWithoutNameKeepsTheNewAddressAndTheCallersBackup) {
    Answer("POST /youtube/v3/liveStreams",
           ScriptedAnswer::Ok("{\"id\":\"s9\",\"ingestionAddress\":\"rtmp://new/live2\"}"));
    EXPECT_EQ(Create(), -4);
    // The address is stored although the name is missing, so a failed creation can leave the
    // stream record partly changed while the call returns -4.
    EXPECT_STREQ(stream.ingestionAddress, "rtmp://new/live2");
    EXPECT_STREQ(stream.streamName, "");
    EXPECT_STREQ(stream.backupIngestionAddress, "caller's");
}

TEST_F(Creation, AnInsertWithoutIdBindsAnEmptyId) {
    // A 200 without an ID does not stop the chain: the stream is still created and the bind goes
    // out with an empty id. The refused bind is what yields -1, and by then old-b has been
    // overwritten with the empty text.
    Answer("POST /youtube/v3/liveBroadcasts", ScriptedAnswer::Ok("{\"kind\":\"x\"}"));
    Answer("POST /youtube/v3/liveBroadcasts/bind", ScriptedAnswer::Status(400));
    EXPECT_EQ(Create(), -1);
    EXPECT_EQ(Road().at(2), "POST /youtube/v3/liveBroadcasts/bind?id=&part=id&streamId=s9");
    EXPECT_STREQ(info.id, "");
    EXPECT_STREQ(info.boundStreamId, "s9");
}

TEST_F(Creation, FromACallersEventWithItsOwnSchedule) {
    // The event brings its own times, which go into the body unchanged, so the body can be
    // compared directly without trying several seconds.
    YoutubeBroadcastEvent event{};
    std::strcpy(event.title, "Live\ttonight");
    std::strcpy(event.description, "d");
    std::strcpy(event.privacyStatus, "private");
    std::strcpy(event.scheduledStartTime, "2030-01-01T10:00:00.000Z");
    std::strcpy(event.scheduledEndTime, "2030-01-01T11:00:00.000Z");
    // The other flags stay 0 from the initialisation and appear as false; the monitor stream is
    // on, as this call has no argument for it.
    event.enableDvr = 1;
    ASSERT_EQ(CreateYoutubeBroadcastEventEx(&kClient, "tok", &event, &stream, &video), 0);
    EXPECT_EQ(Road(), kCreationRoad);
    EXPECT_EQ(Sent("POST /youtube/v3/liveBroadcasts").body,
              "{'snippet': {'scheduledEndTime': '2030-01-01T11:00:00.000Z','scheduledStartTime': "
              "'2030-01-01T10:00:00.000Z','title': 'Live\\ttonight','description': 'd'},"
              "'status': {'privacyStatus': 'private'}, 'contentDetails': { "
              "'enableLowLatency': true, 'enableContentEncryption': false, 'enableDvr': true, "
              "'enableEmbed': false, 'recordFromStart': false, 'startWithSlate': false, "
              "'monitorStream': { 'broadcastStreamDelayMs': 0, 'enableMonitorStream': true }}}");
    EXPECT_STREQ(event.id, "b9");
    EXPECT_STREQ(event.boundStreamId, "s9");
    EXPECT_STREQ(event.title, "Live\ttonight");

    EXPECT_EQ(CreateYoutubeBroadcastEventEx(&kClient, "tok", nullptr, &stream, &video), -2);
    EXPECT_EQ(CreateYoutubeBroadcastEventEx(&kClient, "tok", &event, nullptr, &video), -2);
    EXPECT_EQ(CreateYoutubeBroadcastEventEx(&kClient, "tok", &event, &stream, nullptr), -2);
    EXPECT_EQ(CreateYoutubeBroadcastEvent(nullptr, "tok", &info, &stream, &video, 0), -2);
    EXPECT_EQ(CreateYoutubeBroadcastEvent(&kClient, nullptr, &info, &stream, &video, 0), -2);
    EXPECT_EQ(CreateYoutubeBroadcastEvent(&kClient, "tok", nullptr, &stream, &video, 0), -2);
}

// ---------------------------------------------------------------------------------------
// Go-live and status

class GoLive : public YoutubeChain {
protected:
    // Scripts the two default lookups and the video read; the PUT steps have no entry and get the
    // handler's plain 200.
    void SetUp() override {
        YoutubeChain::SetUp();
        Answer("GET /youtube/v3/liveBroadcasts",
               ScriptedAnswer::Ok("{\"items\":[{\"id\":\"db1\",\"snippet\":{\"channelId\":"
                                  "\"UCchan\",\"title\":\"t\"}}]}"));
        Answer("GET /youtube/v3/liveStreams", ScriptedAnswer::Ok(kStream));
        Answer("GET /youtube/v3/videos", ScriptedAnswer::Ok(kVideo));
        info = SampleBroadcast();
        // Differs from the 1080p in the stream answer, so the format write shows which of the two
        // is used.
        std::strcpy(stream.format, "1440p");
        std::strcpy(video.title, "V");
        std::memset(channel, 'z', sizeof channel);
    }
    // Records and buffer are members, so what one call wrote is the input of the next Now in the
    // same test.
    int Now() { return CreateStreamNow(&kClient, "tok", &info, &stream, &video, channel); }

    YoutubeBroadcastInfo info;
    YoutubeStreamInfo stream{};
    YoutubeVideoInfo video{};
    char channel[64];
};

TEST_F(GoLive, CreateStreamNowReadiesTheDefaults) {
    ASSERT_EQ(Now(), 0);
    // The two reads come first because they supply the IDs db1 and s1 that the later requests
    // need.
    EXPECT_EQ(Road(), (std::vector<std::string>{
                          "GET /youtube/v3/liveBroadcasts?part=snippet&default=true",
                          "GET /youtube/v3/liveStreams?part=cdn&default=true",
                          "PUT /youtube/v3/liveBroadcasts?part=id%2Csnippet%2Cstatus%2CcontentDetails",
                          "PUT /youtube/v3/liveStreams?part=id%2Ccdn",
                          "GET /youtube/v3/videos?part=id%2Csnippet&id=db1",
                          "PUT /youtube/v3/videos?part=id%2Csnippet",
                      }));
    for (const auto& request : server.Requests()) {
        EXPECT_EQ(OwnHead(request), request.method == "GET" ? kReadHead : kWriteHead);
    }
    EXPECT_EQ(Sent("PUT /youtube/v3/liveBroadcasts").body,
              "{'id': 'db1','snippet': {'title': 'Let\\u0027s go\\n','description': "
              "'two\\r\\nlines'},'status': {'privacyStatus': 'public'}, 'contentDetails': { "
              "'enableLowLatency': true, 'enableContentEncryption': false, 'enableDvr': false, "
              "'enableEmbed': true, 'recordFromStart': true, 'startWithSlate': false, "
              "'monitorStream': { 'broadcastStreamDelayMs': 0, 'enableMonitorStream': true }}}");
    EXPECT_EQ(Sent("PUT /youtube/v3/liveStreams").body,
              "{'id': 's1', 'cdn': {'format': '1440p','ingestionType': 'rtmp'}}");
    EXPECT_STREQ(info.id, "db1");
    EXPECT_STREQ(info.boundStreamId, "s1");
    EXPECT_STREQ(info.title, "Let's go\n");
    EXPECT_STREQ(channel, "UCchan");
    EXPECT_STREQ(stream.streamName, "key-1");
    EXPECT_STREQ(stream.ingestionAddress, "rtmp://a.rtmp.youtube.com/live2");
    // The stream answer holds a backup address, but this chain leaves the caller's field as it
    // was.
    EXPECT_STREQ(stream.backupIngestionAddress, "");
}

TEST_F(GoLive, CreateStreamNowStopsAtTheLookupsAndReportsTheMetadataWrite) {
    // The answer lacks the ingestion address. The channel ID has already been copied from the
    // first lookup, while the record still has b'1 and an empty bound ID: these are stored once
    // both lookups have succeeded.
    Answer("GET /youtube/v3/liveStreams", ScriptedAnswer::Ok("{\"id\":\"s1\",\"streamName\":\"k\"}"));
    EXPECT_EQ(Now(), -4);
    EXPECT_EQ(server.RequestCount(), 2u);
    EXPECT_STREQ(channel, "UCchan");
    EXPECT_STREQ(info.id, "b'1");
    EXPECT_STREQ(info.boundStreamId, "");

    Answer("GET /youtube/v3/liveStreams", ScriptedAnswer::Ok(kStream));
    Answer("GET /youtube/v3/liveBroadcasts",
           ScriptedAnswer::Status(400, "{\"message\":\"Scheduled start time should be in the future\"}"));
    EXPECT_EQ(Now(), -13);
    // A default broadcast without a channel ID is not usable and gives -4, though its own ID is
    // there.
    Answer("GET /youtube/v3/liveBroadcasts", ScriptedAnswer::Ok("{\"id\":\"db1\"}"));
    EXPECT_EQ(Now(), -4);

    // Refused settings and format writes are not reported; the metadata write is.
    Answer("GET /youtube/v3/liveBroadcasts",
           ScriptedAnswer::Ok("{\"id\":\"db1\",\"channelId\":\"UCchan\"}"));
    Answer("PUT /youtube/v3/liveBroadcasts", ScriptedAnswer::Status(403));
    Answer("PUT /youtube/v3/liveStreams", ScriptedAnswer::Status(500));
    EXPECT_EQ(Now(), 0);
    Answer("PUT /youtube/v3/videos", ScriptedAnswer::Status(401));
    EXPECT_EQ(Now(), -5);

    // A plain settings write asked for another start is sent once more, unchanged.
    server.ClearRequests();
    Answer("PUT /youtube/v3/liveBroadcasts",
           ScriptedAnswer::Status(400, "{\"reason\":\"invalidScheduledStartTime\"}"));
    Now();
    const auto requests = server.Requests();
    // Two lookups, the settings write twice, the format write, and the read and write of the
    // metadata make seven. The second settings write gets the same 400 and is not tried a third
    // time.
    ASSERT_EQ(requests.size(), 7u);
    EXPECT_EQ(requests[2].target, requests[3].target);
    EXPECT_EQ(requests[2].body, requests[3].body);

    EXPECT_EQ(CreateStreamNow(&kClient, "tok", &info, &stream, &video, nullptr), -2);
    EXPECT_EQ(CreateStreamNow(&kClient, "tok", &info, &stream, nullptr, channel), -2);
    EXPECT_EQ(CreateStreamNow(nullptr, "tok", &info, &stream, &video, channel), -2);
}

// The channel ID goes into a buffer of the host's without a size: it never takes more than
// 1024 bytes of it, and a longer one leaves the buffer alone.
TEST_F(GoLive, AChannelIdTakesAtMostAWorkingTextOfTheHostsBuffer) {
    std::vector<char> wide(4096, 'z');
    // The limit of 1024 includes the terminator: 1023 characters fit, 1024 do not. 3000 would
    // still fit into this buffer of 4096, so the refusal comes from the limit and not from the
    // buffer's size.
    for (const std::size_t length : {std::size_t{1023}, std::size_t{1024}, std::size_t{3000}}) {
        SCOPED_TRACE(length);
        std::fill(wide.begin(), wide.end(), 'z');
        Answer("GET /youtube/v3/liveBroadcasts",
               ScriptedAnswer::Ok("{\"id\":\"db1\",\"channelId\":\"" +
                                  std::string(length, 'c') + "\"}"));
        const int result = CreateStreamNow(&kClient, "tok", &info, &stream, &video, wide.data());
        if (length < 1024) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(std::string(wide.data()), std::string(length, 'c'));
        } else {
            EXPECT_EQ(result, -4);
            EXPECT_EQ(std::count(wide.begin(), wide.end(), 'z'), 4096);
        }
    }
}

TEST_F(GoLive, LiveStatusTransitions) {
    // Status 1 asks for testing, 2 for live and 3 for complete. The reason redundantTransition
    // turns a 403 into success; under a 400 it has no effect, and the result is -1.
    struct Case {
        int liveStatus;
        ScriptedAnswer answer;
        int result;
        const char* target;  // null: nothing sent
    } cases[] = {
        {1, ScriptedAnswer::Ok("{}"), 0,
         "/youtube/v3/liveBroadcasts/transition?broadcastStatus=testing&id=b%2F1&part=status"},
        {2, ScriptedAnswer::Status(403, "{\"error\":{\"errors\":[{\"reason\":\"redundantTransition\"}]}}"),
         0, "/youtube/v3/liveBroadcasts/transition?broadcastStatus=live&id=b%2F1&part=status"},
        {2, ScriptedAnswer::Status(403, "{\"error\":{\"errors\":[{\"reason\":\"invalidTransition\"}]}}"),
         -8, "/youtube/v3/liveBroadcasts/transition?broadcastStatus=live&id=b%2F1&part=status"},
        {3, ScriptedAnswer::Status(401), -5,
         "/youtube/v3/liveBroadcasts/transition?broadcastStatus=complete&id=b%2F1&part=status"},
        {3, ScriptedAnswer::Status(400, "{\"reason\":\"redundantTransition\"}"), -1,
         "/youtube/v3/liveBroadcasts/transition?broadcastStatus=complete&id=b%2F1&part=status"},
        {0, ScriptedAnswer::Ok("{}"), -2, nullptr},
        {4, ScriptedAnswer::Ok("{}"), -2, nullptr},
    };
    for (const Case& c : cases) {
        server.ClearRequests();
        Answer("POST /youtube/v3/liveBroadcasts/transition", c.answer);
        EXPECT_EQ(SetYoutubeLiveStatus(&kClient, "tok", "b/1", c.liveStatus), c.result)
            << c.liveStatus;
        if (!c.target) {
            EXPECT_EQ(server.RequestCount(), 0u);
            continue;
        }
        const auto request = server.OnlyRequest();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, c.target);
        EXPECT_EQ(request.body, "");
        EXPECT_EQ(OwnHead(request), kWriteHead);
    }
    EXPECT_EQ(SetYoutubeLiveStatus(&kClient, "tok", nullptr, 1), -2);
}

TEST_F(GoLive, EventStatusAsNumbers) {
    auto states = [&](const std::string& lifeCycle, const std::string& streamStatus) {
        Answer("GET /youtube/v3/liveBroadcasts",
               ScriptedAnswer::Ok("{\"items\":[{\"status\":{\"lifeCycleStatus\":\"" + lifeCycle +
                                  "\",\"privacyStatus\":\"public\"}}]}"));
        Answer("GET /youtube/v3/liveStreams",
               ScriptedAnswer::Ok("{\"items\":[{\"status\":{\"streamStatus\":\"" + streamStatus +
                                  "\"}}]}"));
    };
    // None of the states tested maps to -7, so a remaining -7 means that the output was not
    // written.
    int broadcastState = -7, streamState = -7;
    states("liveStarting", "active");
    ASSERT_EQ(GetYoutubeBroadcastEventStatus(&kClient, "tok", "b 1", "s&1", &broadcastState,
                                             &streamState),
              0);
    EXPECT_EQ(broadcastState, 5);
    EXPECT_EQ(streamState, 1);
    EXPECT_EQ(Road(), (std::vector<std::string>{
                          "GET /youtube/v3/liveBroadcasts?part=status&id=b%201&fields=items%2Fstatus",
                          "GET /youtube/v3/liveStreams?part=status&id=s%261&fields=items%2Fstatus",
                      }));

    // Text that matches no name gives the number 0 with a return value of 0, so a host has to
    // treat 0 as an unknown state and not as an error. Live with a capital counts as such, since
    // the comparison respects case.
    struct Case {
        const char* lifeCycle;
        const char* streamStatus;
        int broadcast;
        int stream;
    } cases[] = {{"abandoned", "created", 1, 2}, {"testing", "inactive", 10, 4},
                 {"revoked", "error", 8, 3},     {"Live", "noData", 0, 0},
                 {"testStarting", "ready", 9, 5}};
    for (const Case& c : cases) {
        states(c.lifeCycle, c.streamStatus);
        ASSERT_EQ(GetYoutubeBroadcastEventStatus(&kClient, "tok", "b", "s", &broadcastState,
                                                 &streamState),
                  0);
        EXPECT_EQ(broadcastState, c.broadcast) << c.lifeCycle;
        EXPECT_EQ(streamState, c.stream) << c.streamStatus;
    }

    // A failing stream read comes after the broadcast's state was written.
    states("live", "active");
    Answer("GET /youtube/v3/liveStreams", ScriptedAnswer::Status(401));
    broadcastState = streamState = -7;
    EXPECT_EQ(GetYoutubeBroadcastEventStatus(&kClient, "tok", "b", "s", &broadcastState, &streamState), -5);
    // The broadcast's number is stored once its own read succeeds, so a call that returns -5 can
    // still have changed one of its two outputs.
    EXPECT_EQ(broadcastState, 4);
    EXPECT_EQ(streamState, -7);

    broadcastState = -7;
    states("", "active");
    EXPECT_EQ(GetYoutubeBroadcastEventStatus(&kClient, "tok", "b", "s", &broadcastState, &streamState), -4);
    Answer("GET /youtube/v3/liveBroadcasts", ScriptedAnswer::Status(403));
    EXPECT_EQ(GetYoutubeBroadcastEventStatus(&kClient, "tok", "b", "s", &broadcastState, &streamState), -8);
    EXPECT_EQ(broadcastState, -7);
    EXPECT_EQ(GetYoutubeBroadcastEventStatus(&kClient, "tok", "b", "s", &broadcastState, nullptr), -2);
}

TEST_F(GoLive, DeleteRemovesTheStreamOnlyAfterTheBroadcast) {
    // The result follows the broadcast's delete alone: 204 then 500 gives 0. A 404 for the
    // broadcast ends the call with -1 after one request, and the stream is not touched.
    struct Case {
        int broadcastStatus;
        int streamStatus;
        int result;
        std::size_t requests;
    } cases[] = {{204, 500, 0, 2}, {200, 204, 0, 2}, {206, 204, 0, 2},
                 {404, 204, -1, 1}, {401, 204, -5, 1}, {403, 204, -8, 1}};
    for (const Case& c : cases) {
        server.ClearRequests();
        Answer("DELETE /youtube/v3/liveBroadcasts", ScriptedAnswer::Status(c.broadcastStatus));
        Answer("DELETE /youtube/v3/liveStreams", ScriptedAnswer::Status(c.streamStatus));
        EXPECT_EQ(DeleteYoutubeBroadcastEvent(&kClient, "tok", "b/1", "s 1"), c.result)
            << c.broadcastStatus;
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), c.requests);
        EXPECT_EQ(requests[0].method, "DELETE");
        EXPECT_EQ(requests[0].target, "/youtube/v3/liveBroadcasts?id=b%2F1");
        EXPECT_EQ(OwnHead(requests[0]), kWriteHead);
        if (c.requests == 2) {
            EXPECT_EQ(requests[1].method, "DELETE");
            EXPECT_EQ(requests[1].target, "/youtube/v3/liveStreams?id=s%201");
            EXPECT_EQ(OwnHead(requests[1]), kWriteHead);
        }
    }
    EXPECT_EQ(DeleteYoutubeBroadcastEvent(&kClient, "tok", "b", nullptr), -2);
    EXPECT_EQ(StartYoutubeStreaming(), 0);
}

}  // namespace
