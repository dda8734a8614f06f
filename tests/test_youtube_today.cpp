// YouTube and Google as they answer today: the device flow at Google's documented endpoints
// with the documented grant, the out-of-band code grant refused before any request, and
// "go live now" without default broadcasts and streams against a fake YouTube that keeps an
// account's streams and broadcasts. Every body the calls send is read back as JSON by a
// strict parser of its own.
//
// The answers follow the services' reference pages:
//   Google's device flow:  https://developers.google.com/identity/protocols/oauth2/limited-input-device
//   liveStreams:           https://developers.google.com/youtube/v3/live/docs/liveStreams
//                          (list, insert: https://developers.google.com/youtube/data/reference/rest/v3/liveStreams/insert)
//   liveBroadcasts:        https://developers.google.com/youtube/data/reference/rest/v3/liveBroadcasts
//                          (insert: https://developers.google.com/youtube/data/reference/rest/v3/liveBroadcasts/insert)
//   no default broadcasts: https://developers.google.com/youtube/v3/live/guides/migration-guide-default-broadcasts
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/own_header_lines.hpp"
#include "support/service_test.hpp"
#include "support/youtube_live.hpp"
#include "youtube/list_items.hpp"

using namespace vendrel;
using namespace vendrel::fake;
using namespace vendrel::test;
using nlohmann::json;

namespace {

// The value of one parameter of a request target's query, undecoded ("" when absent).
std::string QueryValue(const std::string& target, const std::string& name) {
    const std::size_t query = target.find('?');
    if (query == std::string::npos) return {};
    std::size_t at = query + 1;
    while (at <= target.size()) {
        const std::size_t end = std::min(target.find('&', at), target.size());
        const std::string pair = target.substr(at, end - at);
        if (pair.rfind(name + "=", 0) == 0) return pair.substr(name.size() + 1);
        at = end + 1;
    }
    return {};
}

std::string PathOf(const std::string& target) { return target.substr(0, target.find('?')); }

// ------------------------------------------------------------------ Google

class GoogleToday : public CurrentServiceTest {
protected:
    void SetUp() override {
        CurrentServiceTest::SetUp();
        PointAt("GoogleOAuthHost");
        PointAt("GoogleAccountsHost", legacy);
        PointAt("GoogleApisHost", apis);
        std::strcpy(client.clientId, "123-abc.apps.googleusercontent.com");
        std::strcpy(client.clientSecret, "s3cret");
    }
    int Token(const char* code = "4/4-GMMhmHCXhWEz") {
        accessSize = sizeof access;
        refreshSize = sizeof refresh;
        return GetYoutubeAccessToken(&client, code, access, &accessSize, &expiresIn, refresh,
                                     &refreshSize);
    }

    FakeServer legacy;  // the accounts host: never asked in today's face
    FakeServer apis;
    YoutubeOauth2Client client{};
    char access[VENDREL_GOOGLE_ACCESS_TOKEN_CAPACITY] = {}, refresh[VENDREL_GOOGLE_REFRESH_TOKEN_CAPACITY] = {};
    unsigned accessSize = 0, refreshSize = 0;
    int expiresIn = 0;
};

// The device-code answer and the token answer of Google's guide.
const char kDeviceCodeAnswer[] =
    "{\"device_code\": \"4/4-GMMhmHCXhWEzkobqIHGG_EnNYYsAkukHspeYUk9E8\", \"user_code\": "
    "\"GQVQ-JKEC\", \"verification_url\": \"https://www.google.com/device\", \"expires_in\": "
    "1800, \"interval\": 5}";
const char kTokenAnswer[] =
    "{\"access_token\": \"1/fFAGRNJru1FTz70BzhT3Zg\", \"expires_in\": 3920, \"scope\": "
    "\"https://www.googleapis.com/auth/youtube\", \"token_type\": \"Bearer\", "
    "\"refresh_token\": \"1/xEoDL4iW3cxlI7yDbSRFYNG01kVKM2C-259HOF2aQbI\"}";

TEST_F(GoogleToday, DeviceFlowAtTheDocumentedEndpointsWithTheDocumentedGrant) {
    // DeviceGrantType belongs to the legacy form; today's poll does not read it.
    ASSERT_EQ(SetVendrelSetting("DeviceGrantType", "http://oauth.net/grant_type/device/1.0"), 0);
    server.SetDefault(ScriptedAnswer::Ok(kDeviceCodeAnswer));
    YoutubeDeviceCode device{};
    ASSERT_EQ(SendYoutubeUploadOauth2Request("123-abc.apps.googleusercontent.com", &device), 0);
    EXPECT_STREQ(device.userCode, "GQVQ-JKEC");
    EXPECT_STREQ(device.verificationUrl, "https://www.google.com/device");

    server.SetDefault(ScriptedAnswer::Ok(kTokenAnswer));
    ASSERT_EQ(Token(), 0);
    EXPECT_STREQ(access, "1/fFAGRNJru1FTz70BzhT3Zg");
    EXPECT_STREQ(refresh, "1/xEoDL4iW3cxlI7yDbSRFYNG01kVKM2C-259HOF2aQbI");
    EXPECT_EQ(expiresIn, 3920);
    ASSERT_EQ(RefreshYoutubeAccessToken(&client, "1/xEoDL4iW3c", access, &accessSize, &expiresIn), 0);

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method + " " + requests[0].target, "POST /device/code");
    EXPECT_EQ(requests[0].body, "client_id=123-abc.apps.googleusercontent.com&scope=https://" +
                                    apis.hostPort() + "/auth/youtube");
    EXPECT_EQ(requests[1].method + " " + requests[1].target, "POST /token");
    EXPECT_EQ(requests[1].body,
              "client_id=123-abc.apps.googleusercontent.com&client_secret=s3cret"
              "&device_code=4%2F4-GMMhmHCXhWEz"
              "&grant_type=urn:ietf:params:oauth:grant-type:device_code");
    EXPECT_EQ(requests[2].method + " " + requests[2].target, "POST /token");
    EXPECT_EQ(requests[2].body,
              "client_id=123-abc.apps.googleusercontent.com&client_secret=s3cret"
              "&refresh_token=1%2FxEoDL4iW3c&grant_type=refresh_token");
    EXPECT_EQ(legacy.RequestCount(), 0u);
}

TEST_F(GoogleToday, PollsKeepReadingPendingAndSlowDownAtGooglesStatuses) {
    struct Case {
        int status;
        const char* body;
        int result;
    } cases[] = {
        {428, "{\"error\": \"authorization_pending\", \"error_description\": \"Precondition Required\"}", 1},
        {403, "{\"error\": \"slow_down\", \"error_description\": \"Forbidden\"}", 2},
        // A sign-in the user denied or let expire: sign in again, as with Twitch.
        {403, "{\"error\": \"access_denied\", \"error_description\": \"Forbidden\"}", -4},
        {400, "{\"error\": \"expired_token\", \"error_description\": \"Bad Request\"}", -4},
    };
    for (const Case& c : cases) {
        server.Enqueue(ScriptedAnswer::Status(c.status, c.body));
        std::memset(access, 'x', sizeof access);
        EXPECT_EQ(Token(), c.result) << c.body;
        EXPECT_EQ(access[0], 'x') << c.body;
    }
}

TEST_F(GoogleToday, TheOutOfBandCodeGrantIsRefusedBeforeAnyRequest) {
    server.SetDefault(ScriptedAnswer::Ok(kTokenAnswer));
    for (const int flowKind : {1, 2, -1}) {
        client.flowKind = flowKind;
        EXPECT_EQ(Token("4/typed-in"), -2) << flowKind;
        VendrelCallReport report{};
        ASSERT_EQ(GetVendrelLastCallReport(&report), 0);
        EXPECT_EQ(report.result, -2);
        EXPECT_NE(std::strstr(report.serviceMessage, "urn:ietf:wg:oauth:2.0:oob"), nullptr)
            << report.serviceMessage;
        EXPECT_EQ(std::strstr(report.serviceMessage, "typed-in"), nullptr);
    }
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_EQ(legacy.RequestCount(), 0u);

    // The device grant's kinds go on.
    for (const int flowKind : {0, 4}) {
        client.flowKind = flowKind;
        EXPECT_EQ(Token(), 0) << flowKind;
    }
}

// ------------------------------------------------------------------ YouTube

// A list page is read by its structure: members in any order, strings that look like member
// names, literals, nested objects and arrays.
TEST(YoutubeListPage, ReadsEachResourceWhateverTheOrderOfItsMembers) {
    const youtube::ListPage page = youtube::ReadListPage(R"({
        "kind": "youtube#liveStreamListResponse",
        "pageInfo": {"totalResults": 3, "resultsPerPage": 2},
        "items": [
          {"snippet": {"title": "id", "description": "streamName"}, "id": "s1",
           "contentDetails": {"isReusable": true}},
          {"kind": "youtube#liveStream", "id": "s2",
           "snippet": {"title": "T \"2\"", "thumbnails": {"default": {"url": "u"}}},
           "status": {"healthStatus": {"configurationIssues": [{"type": "x", "reason": "y"}]}},
           "cdn": {"ingestionInfo": {"streamName": "k2"}},
           "contentDetails": {"isReusable":false}}
        ],
        "nextPageToken": "CAIQAA"
    })");
    ASSERT_EQ(page.items.size(), 2u);
    EXPECT_EQ(page.items[0].Get("id"), "s1");
    EXPECT_EQ(page.items[0].Get("title"), "id");
    EXPECT_EQ(page.items[0].Get("streamName"), "");
    EXPECT_TRUE(page.items[0].IsTrue("isReusable"));
    EXPECT_EQ(page.items[1].Get("id"), "s2");
    EXPECT_EQ(page.items[1].Get("title"), "T \"2\"");
    EXPECT_EQ(page.items[1].Get("streamName"), "k2");
    EXPECT_EQ(page.items[1].Get("isReusable"), "false");
    EXPECT_EQ(page.nextPageToken, "CAIQAA");

    // What came before a byte that is not JSON is kept; a page without items has none.
    EXPECT_EQ(youtube::ReadListPage(R"({"items": [{"id": "s1"}, {"id": "s2" <html>)").items.size(), 2u);
    EXPECT_TRUE(youtube::ReadListPage(R"({"items": [], "pageInfo": {"totalResults": 0}})").items.empty());
    EXPECT_TRUE(youtube::ReadListPage("").items.empty());
}

// A fake YouTube of one account: its streams and broadcasts as the reference pages describe
// the resources, the lists paged, inserts and binds kept. Bodies that are not JSON are
// counted, and so is every request.
class FakeYoutube {
public:
    explicit FakeYoutube(FakeServer& server) {
        server.SetHandler([this](const ReceivedRequest& request) { return Answer(request); });
    }

    // Streams and broadcasts that the account already has.
    void AddStream(const std::string& id, const std::string& title, bool reusable = true) {
        std::lock_guard<std::mutex> lock(mutex_);
        streams_.push_back(StreamResource(id, title, reusable));
    }
    void SetLifeCycle(const std::string& broadcastId, const std::string& state) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (json& b : broadcasts_) {
            if (b["id"] == broadcastId) b["status"]["lifeCycleStatus"] = state;
        }
    }
    void SetPageSize(std::size_t size) { pageSize_ = size; }
    // An answer that replaces the fake's own for "METHOD /path".
    void Override(const std::string& methodAndPath, ScriptedAnswer answer) {
        std::lock_guard<std::mutex> lock(mutex_);
        overrides_.insert_or_assign(methodAndPath, std::move(answer));
    }

    std::size_t StreamCount() {
        std::lock_guard<std::mutex> lock(mutex_);
        return streams_.size();
    }
    std::size_t BroadcastCount() {
        std::lock_guard<std::mutex> lock(mutex_);
        return broadcasts_.size();
    }
    // The bodies of every request that carried one, parsed.
    std::vector<json> Bodies() {
        std::lock_guard<std::mutex> lock(mutex_);
        return bodies_;
    }
    std::vector<std::string> NotJson() {
        std::lock_guard<std::mutex> lock(mutex_);
        return notJson_;
    }

private:
    static json StreamResource(const std::string& id, const std::string& title, bool reusable) {
        return {{"kind", "youtube#liveStream"},
                {"etag", "e-" + id},
                {"id", id},
                {"snippet",
                 {{"publishedAt", "2026-12-01T10:00:00Z"},
                  {"channelId", "UCchan"},
                  {"title", title},
                  {"description", ""},
                  {"isDefaultStream", false}}},
                {"cdn",
                 {{"ingestionType", "rtmp"},
                  {"ingestionInfo",
                   {{"streamName", "key-" + id},
                    {"ingestionAddress", "rtmp://a.rtmp.youtube.com/live2"},
                    {"backupIngestionAddress", "rtmp://b.rtmp.youtube.com/live2?backup=1"}}},
                  {"resolution", "1080p"},
                  {"frameRate", "30fps"}}},
                {"status", {{"streamStatus", "ready"}}},
                {"contentDetails", {{"isReusable", reusable}}}};
    }

    ScriptedAnswer Page(const std::vector<json>& all, const std::string& target, const char* kind) {
        const std::string token = QueryValue(target, "pageToken");
        const std::size_t from = token.empty() ? 0 : std::stoul(token);
        json page = {{"kind", kind}, {"etag", "page"}, {"items", json::array()}};
        for (std::size_t i = from; i < all.size() && i < from + pageSize_; ++i) page["items"].push_back(all[i]);
        if (from + pageSize_ < all.size()) page["nextPageToken"] = std::to_string(from + pageSize_);
        page["pageInfo"] = {{"totalResults", all.size()}, {"resultsPerPage", pageSize_}};
        return ScriptedAnswer::Ok(page.dump());
    }

    ScriptedAnswer Answer(const ReceivedRequest& request) {
        std::lock_guard<std::mutex> lock(mutex_);
        json body;
        if (!request.body.empty()) {
            try {
                body = json::parse(request.body);
                bodies_.push_back(body);
            } catch (const json::exception&) {
                notJson_.push_back(request.body);
                return ScriptedAnswer::Status(400, "{\"error\":{\"errors\":[{\"reason\":\"parseError\"}]}}");
            }
        }
        const std::string path = PathOf(request.target);
        const auto overridden = overrides_.find(request.method + " " + path);
        if (overridden != overrides_.end()) return overridden->second;

        if (request.method == "GET" && path == "/youtube/v3/liveStreams") {
            if (QueryValue(request.target, "mine") != "true") return ScriptedAnswer::Status(400);
            return Page(streams_, request.target, "youtube#liveStreamListResponse");
        }
        if (request.method == "POST" && path == "/youtube/v3/liveStreams") {
            json made = StreamResource("s" + std::to_string(streams_.size() + 1),
                                       body["snippet"]["title"].get<std::string>(),
                                       body["contentDetails"]["isReusable"].get<bool>());
            made["cdn"]["resolution"] = body["cdn"]["resolution"];
            made["cdn"]["frameRate"] = body["cdn"]["frameRate"];
            streams_.push_back(made);
            return ScriptedAnswer::Ok(made.dump());
        }
        if (request.method == "GET" && path == "/youtube/v3/liveBroadcasts") {
            // The upcoming broadcasts: those not yet live.
            if (QueryValue(request.target, "broadcastStatus") != "upcoming") return ScriptedAnswer::Status(400);
            std::vector<json> upcoming;
            for (const json& b : broadcasts_) {
                const std::string state = b["status"]["lifeCycleStatus"];
                if (state == "created" || state == "ready" || state == "testing") upcoming.push_back(b);
            }
            return Page(upcoming, request.target, "youtube#liveBroadcastListResponse");
        }
        if (request.method == "POST" && path == "/youtube/v3/liveBroadcasts") {
            json made = {{"kind", "youtube#liveBroadcast"},
                         {"etag", "b"},
                         {"id", "b" + std::to_string(broadcasts_.size() + 1)},
                         {"snippet", body["snippet"]},
                         {"status", {{"lifeCycleStatus", "created"},
                                     {"privacyStatus", body["status"]["privacyStatus"]}}},
                         {"contentDetails", body["contentDetails"]}};
            made["snippet"]["channelId"] = "UCchan";
            broadcasts_.push_back(made);
            return ScriptedAnswer::Ok(made.dump());
        }
        if (request.method == "POST" && path == "/youtube/v3/liveBroadcasts/bind") {
            for (json& b : broadcasts_) {
                if (b["id"] == QueryValue(request.target, "id")) {
                    b["contentDetails"]["boundStreamId"] = QueryValue(request.target, "streamId");
                    b["status"]["lifeCycleStatus"] = "ready";
                    return ScriptedAnswer::Ok(b.dump());
                }
            }
            return ScriptedAnswer::Status(404);
        }
        if (request.method == "PUT" && path == "/youtube/v3/liveBroadcasts") {
            for (json& b : broadcasts_) {
                if (b["id"] == body["id"]) {
                    b["snippet"]["title"] = body["snippet"]["title"];
                    return ScriptedAnswer::Ok(b.dump());
                }
            }
            return ScriptedAnswer::Status(404);
        }
        if (path == "/youtube/v3/videos") {
            return ScriptedAnswer::Ok(request.method == "GET" ? kVideo : "{}");
        }
        return ScriptedAnswer::Status(404);
    }

    std::mutex mutex_;
    std::vector<json> streams_;
    std::vector<json> broadcasts_;
    std::map<std::string, ScriptedAnswer> overrides_;
    std::vector<json> bodies_;
    std::vector<std::string> notJson_;
    std::size_t pageSize_ = 50;
};

class GoLiveToday : public CurrentServiceTest {
protected:
    void SetUp() override {
        CurrentServiceTest::SetUp();
        PointAt("GoogleApisHost");
        info = SampleBroadcast();
        std::strcpy(stream.format, "1080p");
        std::strcpy(video.title, "V");
    }
    void TearDown() override {
        EXPECT_EQ(youtube.NotJson(), std::vector<std::string>{});
        CurrentServiceTest::TearDown();
    }
    int Now() {
        std::memset(channel, 'z', sizeof channel);
        return CreateStreamNow(&kClient, "tok", &info, &stream, &video, channel);
    }
    // "METHOD path" of every request since the last call of Road().
    std::vector<std::string> Road() {
        std::vector<std::string> road;
        for (const auto& request : server.Requests()) road.push_back(request.method + " " + PathOf(request.target));
        server.ClearRequests();
        return road;
    }
    VendrelCallReport Report() {
        VendrelCallReport report{};
        EXPECT_EQ(GetVendrelLastCallReport(&report), 0);
        return report;
    }

    FakeYoutube youtube{server};
    YoutubeBroadcastInfo info{};
    YoutubeStreamInfo stream{};
    YoutubeVideoInfo video{};
    char channel[64];
};

const std::vector<std::string> kFirstCall = {
    "GET /youtube/v3/liveStreams",        "POST /youtube/v3/liveStreams",
    "GET /youtube/v3/liveBroadcasts",     "POST /youtube/v3/liveBroadcasts",
    "POST /youtube/v3/liveBroadcasts/bind", "GET /youtube/v3/videos",
    "PUT /youtube/v3/videos",
};
const std::vector<std::string> kReusingCall = {
    "GET /youtube/v3/liveStreams", "GET /youtube/v3/liveBroadcasts", "PUT /youtube/v3/liveBroadcasts",
    "GET /youtube/v3/videos",      "PUT /youtube/v3/videos",
};
const std::vector<std::string> kNewBroadcastCall = {
    "GET /youtube/v3/liveStreams",          "GET /youtube/v3/liveBroadcasts",
    "POST /youtube/v3/liveBroadcasts",      "POST /youtube/v3/liveBroadcasts/bind",
    "GET /youtube/v3/videos",               "PUT /youtube/v3/videos",
};

TEST_F(GoLiveToday, FirstCallMakesTheStreamAndABroadcastAndBindsThem) {
    ASSERT_EQ(Now(), 0);
    EXPECT_EQ(Road(), kFirstCall);
    EXPECT_STREQ(info.id, "b1");
    EXPECT_STREQ(info.boundStreamId, "s1");
    EXPECT_STREQ(channel, "UCchan");
    EXPECT_STREQ(stream.streamName, "key-s1");
    EXPECT_STREQ(stream.ingestionAddress, "rtmp://a.rtmp.youtube.com/live2");
    EXPECT_STREQ(info.title, "Let's go\n");  // the host's record stays as given

    const std::vector<json> bodies = youtube.Bodies();
    ASSERT_EQ(bodies.size(), 3u);  // stream insert, broadcast insert, metadata
    EXPECT_EQ(bodies[0], json::parse(R"({"snippet": {"title": "Quorvane RTMP Stream 1080p",
        "description": "Quorvane RTMP Generic Stream"}, "cdn": {"ingestionType": "rtmp",
        "resolution": "1080p", "frameRate": "30fps"}, "contentDetails": {"isReusable": true}})"));
    const json& broadcast = bodies[1];
    EXPECT_EQ(broadcast["snippet"]["title"], "Let's go\n");
    EXPECT_EQ(broadcast["snippet"]["description"], "two\r\nlines");
    EXPECT_FALSE(broadcast["snippet"].contains("scheduledEndTime"));
    EXPECT_EQ(broadcast["snippet"]["scheduledStartTime"].get<std::string>().size(), 24u);
    EXPECT_EQ(broadcast["status"]["privacyStatus"], "public");
    EXPECT_EQ(broadcast["contentDetails"]["enableAutoStart"], true);
    EXPECT_EQ(broadcast["contentDetails"]["enableAutoStop"], true);
    EXPECT_EQ(broadcast["contentDetails"]["enableEmbed"], true);
    EXPECT_EQ(broadcast["contentDetails"]["enableDvr"], false);
    EXPECT_EQ(broadcast["contentDetails"]["recordFromStart"], true);
    EXPECT_FALSE(broadcast.contains("id"));
    EXPECT_EQ(bodies[2]["id"], "b1");
    EXPECT_EQ(bodies[2]["snippet"]["tags"], json::array());
}

TEST_F(GoLiveToday, LaterCallsReuseTheStreamAndTheUpcomingBroadcastUntilItGoesLive) {
    ASSERT_EQ(Now(), 0);
    Road();
    std::strcpy(info.title, "Second \"take\" \\ \xc3\xa9t\xc3\xa9");
    ASSERT_EQ(Now(), 0);
    EXPECT_EQ(Road(), kReusingCall);
    EXPECT_STREQ(info.id, "b1");
    EXPECT_STREQ(info.boundStreamId, "s1");
    EXPECT_STREQ(channel, "UCchan");
    const json update = youtube.Bodies()[3];
    EXPECT_EQ(update["id"], "b1");
    EXPECT_EQ(update["snippet"]["title"], "Second \"take\" \\ \xc3\xa9t\xc3\xa9");
    // The update keeps the broadcast's schedule: the service asks for its start.
    EXPECT_EQ(update["snippet"]["scheduledStartTime"], youtube.Bodies()[1]["snippet"]["scheduledStartTime"]);
    EXPECT_EQ(update["contentDetails"]["enableAutoStart"], true);

    // Once the broadcast is live, or over, the next call makes a new one on the same stream.
    for (const char* state : {"live", "complete"}) {
        youtube.SetLifeCycle(info.id, state);
        ASSERT_EQ(Now(), 0) << state;
        EXPECT_EQ(Road(), kNewBroadcastCall) << state;
        EXPECT_STREQ(info.boundStreamId, "s1");
    }
    EXPECT_STREQ(info.id, "b3");
    EXPECT_EQ(youtube.StreamCount(), 1u);
    EXPECT_EQ(youtube.BroadcastCount(), 3u);

    // Another format has a stream of its own.
    std::strcpy(stream.format, "720p_hfr");
    ASSERT_EQ(Now(), 0);
    EXPECT_EQ(Road(), kFirstCall);
    EXPECT_STREQ(info.boundStreamId, "s2");
    EXPECT_EQ(youtube.Bodies()[9]["cdn"]["resolution"], "720p");
    EXPECT_EQ(youtube.Bodies()[9]["cdn"]["frameRate"], "60fps");
    EXPECT_EQ(youtube.Bodies()[9]["snippet"]["title"], "Quorvane RTMP Stream 720p_hfr");
}

TEST_F(GoLiveToday, TheLibrarysStreamIsFoundOnALaterPageAndTheWalkEndsAfterTwentyPages) {
    youtube.SetPageSize(1);
    youtube.AddStream("other", "My own stream");
    youtube.AddStream("s720", "Quorvane RTMP Stream 720p");
    youtube.AddStream("ours", "Quorvane RTMP Stream 1080p");
    ASSERT_EQ(Now(), 0);
    std::vector<std::string> road = Road();
    EXPECT_EQ(std::count(road.begin(), road.end(), "GET /youtube/v3/liveStreams"), 3);
    EXPECT_EQ(std::count(road.begin(), road.end(), "POST /youtube/v3/liveStreams"), 0);
    EXPECT_STREQ(info.boundStreamId, "ours");
    EXPECT_STREQ(stream.streamName, "key-ours");

    // A list that never ends is asked for 20 pages, then the stream is made.
    youtube.Override("GET /youtube/v3/liveStreams",
                     ScriptedAnswer::Ok("{\"nextPageToken\": \"again\", \"items\": []}"));
    ASSERT_EQ(Now(), 0);
    road = Road();
    EXPECT_EQ(std::count(road.begin(), road.end(), "GET /youtube/v3/liveStreams"), 20);
    EXPECT_EQ(std::count(road.begin(), road.end(), "POST /youtube/v3/liveStreams"), 1);
}

TEST_F(GoLiveToday, AFailedLaterStepNamesWhatItLeft) {
    struct Case {
        const char* failing;  // "METHOD /path" answered with a refusal
        int result;
        const char* step;
        const char* leftBehind;
        const char* broadcastId;  // in the host's record afterwards
    } cases[] = {
        {"GET /youtube/v3/liveStreams", -5, "library stream", "", "b'1"},
        {"POST /youtube/v3/liveStreams", -8, "stream insert", "", "b'1"},
        {"POST /youtube/v3/liveBroadcasts", -8, "broadcast insert", "stream s1", "b'1"},
        {"POST /youtube/v3/liveBroadcasts/bind", -8, "bind", "stream s1, broadcast b1", "b'1"},
        {"PUT /youtube/v3/videos", -8, "video metadata", "stream s1, broadcast b1", "b1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        FakeServer fresh;
        FakeYoutube account(fresh);
        PointAt("GoogleApisHost", fresh);
        const int status = std::string(c.failing) == "GET /youtube/v3/liveStreams" ? 401 : 403;
        // The refusal echoes the stream key, which the report must not repeat once it was read.
        account.Override(c.failing,
                         ScriptedAnswer::Status(status, "{\"error\": {\"errors\": [{\"reason\": "
                                                        "\"forbidden\", \"message\": \"no for key-s1\"}]}}"));
        info = SampleBroadcast();
        EXPECT_EQ(Now(), c.result);
        const VendrelCallReport report = Report();
        EXPECT_STREQ(report.step, c.step);
        EXPECT_STREQ(report.leftBehind, c.leftBehind);
        if (*c.leftBehind) {
            EXPECT_EQ(std::strstr(report.serviceMessage, "key-s1"), nullptr) << report.serviceMessage;
        }
        // The host's broadcast record is written once the broadcast is bound.
        EXPECT_STREQ(info.id, c.broadcastId);
    }
}

TEST_F(GoLiveToday, AnUpcomingBroadcastOfAnotherStreamIsNotTheLibrarys) {
    ASSERT_EQ(Now(), 0);
    std::strcpy(stream.format, "720p");
    ASSERT_EQ(Now(), 0);
    EXPECT_STREQ(info.id, "b2");
    EXPECT_STREQ(info.boundStreamId, "s2");
    std::strcpy(stream.format, "1080p");
    Road();
    ASSERT_EQ(Now(), 0);
    EXPECT_EQ(Road(), kReusingCall);
    EXPECT_STREQ(info.id, "b1");
}

TEST_F(GoLiveToday, GetDefaultStreamFindsAStreamAndMakesNone) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> streams;  // id, title (all reusable)
        const char* format;
        int result;
        const char* found;
    } cases[] = {
        {"the library's stream for the format",
         {{"mine", "Gaming"}, {"q720", "Quorvane RTMP Stream 720p"}, {"q1080", "Quorvane RTMP Stream 1080p"}},
         "1080p", 0, "q1080"},
        {"another of the library's streams", {{"mine", "Gaming"}, {"q720", "Quorvane RTMP Stream 720p"}},
         "1080p", 0, "q720"},
        {"any of the library's without a format", {{"mine", "Gaming"}, {"q720", "Quorvane RTMP Stream 720p"}},
         "", 0, "q720"},
        {"only another stream", {{"mine", "Gaming"}}, "1080p", 0, "mine"},
        {"none", {}, "1080p", -4, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeServer fresh;
        FakeYoutube account(fresh);
        account.SetPageSize(2);
        PointAt("GoogleApisHost", fresh);
        for (const auto& s : c.streams) account.AddStream(s.first, s.second);
        YoutubeBroadcastInfo found{};
        YoutubeStreamInfo ingest{};
        std::strcpy(ingest.format, c.format);
        EXPECT_EQ(GetDefaultStreamEX(&kClient, "tok", &found, &ingest), c.result);
        EXPECT_STREQ(found.boundStreamId, c.found);
        EXPECT_STREQ(ingest.streamName, c.result == 0 ? ("key-" + std::string(c.found)).c_str() : "");
        for (const auto& request : fresh.Requests()) {
            EXPECT_EQ(request.method + " " + PathOf(request.target), "GET /youtube/v3/liveStreams");
            EXPECT_EQ(request.target.rfind("/youtube/v3/liveStreams?part=id%2Csnippet%2Ccdn%2CcontentDetails"
                                           "&mine=true&maxResults=50", 0),
                      0u)
                << request.target;
            EXPECT_EQ(QueryValue(request.target, "default"), "");
        }
        EXPECT_EQ(account.StreamCount(), c.streams.size());
    }
    // A stream that is not reusable does not stand in for the account's stream.
    PointAt("GoogleApisHost");
    youtube.AddStream("once", "Tonight", false);
    YoutubeBroadcastInfo found{};
    EXPECT_EQ(GetDefaultStreamEX(&kClient, "tok", &found, &stream), -4);
}

// The other writes send JSON too, with every text intact.
TEST_F(GoLiveToday, EveryOtherWriteSendsJson) {
    const std::string hard = "It's \"quoted\" \\ back\tslash\n\xe2\x9c\x93 \x01";
    YoutubeBroadcastInfo broadcast = SampleBroadcast();
    std::strcpy(broadcast.title, hard.c_str());
    std::strcpy(broadcast.id, "b1");
    EXPECT_EQ(SetYoutubeBroadcastInfo(&kClient, "tok", &broadcast), -1);  // the fake knows no b1 yet
    YoutubeVideoInfo tags{};
    std::strcpy(tags.title, hard.c_str());
    std::strcpy(tags.tags, "x\ny \"z\"");
    std::strcpy(tags.categoryId, "20");
    EXPECT_EQ(SetYoutubeBroadcastVideoInfo(&kClient, "tok", "v1", &tags), 0);
    EXPECT_EQ(CreateYoutubeBroadcastEvent(&kClient, "tok", &broadcast, &stream, &tags, 0), 0);
    EXPECT_EQ(SetYoutubeStreamInfo(&kClient, "tok", "s1", "1440p"), -1);  // no stream update here

    const std::vector<json> bodies = youtube.Bodies();
    ASSERT_EQ(bodies.size(), 6u);
    // The broadcast update, scheduled for a year from now.
    EXPECT_EQ(bodies[0]["id"], "b1");
    EXPECT_EQ(bodies[0]["snippet"]["title"], hard);
    EXPECT_EQ(bodies[0]["snippet"]["description"], "two\r\nlines");
    EXPECT_EQ(bodies[0]["snippet"]["scheduledEndTime"].get<std::string>().substr(4),
              bodies[0]["snippet"]["scheduledStartTime"].get<std::string>().substr(4));
    EXPECT_EQ(bodies[0]["contentDetails"]["monitorStream"]["enableMonitorStream"], true);
    // The metadata write.
    EXPECT_EQ(bodies[1], json({{"id", "v1"},
                               {"snippet", {{"categoryId", "20"}, {"title", hard},
                                            {"tags", {"x", "y \"z\""}},
                                            {"description", "It's \"new\"\nline"}}}}));
    // The event: broadcast insert (monitor stream as asked), stream insert, metadata.
    EXPECT_EQ(bodies[2]["snippet"]["title"], hard);
    EXPECT_EQ(bodies[2]["contentDetails"]["monitorStream"]["enableMonitorStream"], false);
    EXPECT_FALSE(bodies[2]["contentDetails"].contains("enableAutoStart"));
    EXPECT_EQ(bodies[3]["cdn"], json({{"ingestionType", "rtmp"}, {"resolution", "1080p"},
                                      {"frameRate", "30fps"}}));
    EXPECT_EQ(bodies[5], json::parse(R"({"id": "s1", "cdn": {"ingestionType": "rtmp",
        "resolution": "1440p", "frameRate": "30fps"}, "snippet": {"title": "Quorvane RTMP Stream 1440p",
        "description": "Quorvane RTMP Generic Stream"}})"));
}

}  // namespace
