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
#include <functional>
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

    EXPECT_TRUE(page.readable);

    // What came before a byte that is not JSON is kept, but such a page is not readable, nor
    // is anything that is not one whole list object.
    const youtube::ListPage cut = youtube::ReadListPage(R"({"items": [{"id": "s1"}, {"id": "s2" <html>)");
    EXPECT_EQ(cut.items.size(), 2u);
    EXPECT_FALSE(cut.readable);
    EXPECT_TRUE(youtube::ReadListPage(R"({"items": [], "pageInfo": {"totalResults": 0}})").items.empty());
    EXPECT_TRUE(youtube::ReadListPage(R"({"items": [], "pageInfo": {"totalResults": 0}})").readable);
    for (const char* unreadable : {"", "null", "<html><body>Sign in to the network</body></html>",
                                   R"({"kind": "youtube#liveStreamListResponse", "items": [{"id": "s1"})",
                                   R"({"kind": "youtube#liveStreamListResponse", "items": [{"id": "s)",
                                   "{}", R"(["items"])"}) {
        EXPECT_FALSE(youtube::ReadListPage(unreadable).readable) << unreadable;
    }
}


// A fake YouTube of one account: its streams, broadcasts and their videos as the reference
// pages describe the resources, the lists paged, and the writes kept as the service keeps
// them. Every request is counted with its quota cost. Bodies that are not JSON are counted
// too.
//   liveStreams:            https://developers.google.com/youtube/v3/live/docs/liveStreams
//   liveBroadcasts.insert:  https://developers.google.com/youtube/v3/live/docs/liveBroadcasts/insert
//   liveBroadcasts.update:  https://developers.google.com/youtube/v3/live/docs/liveBroadcasts/update
//                           (scheduledStartTime required and not in the past; omitted caption
//                           settings turn captions off; selfDeclaredMadeForKids not updatable)
//   liveBroadcasts.bind:    https://developers.google.com/youtube/v3/live/docs/liveBroadcasts/bind
//   liveBroadcasts.delete, liveStreams.delete: 204 No Content
//   videos.update:          https://developers.google.com/youtube/v3/docs/videos/update
//                           (title and categoryId required; omitted snippet members deleted)
//   quota costs:            https://developers.google.com/youtube/v3/determine_quota_cost
//                           (a list 1 unit; insert, update, bind, delete 50)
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
    void AddBroadcast(const std::string& id, const std::string& boundStreamId, const std::string& state) {
        std::lock_guard<std::mutex> lock(mutex_);
        json made = BroadcastResource(id, {{"title", "T " + id}, {"scheduledStartTime", "2027-06-01T10:00:00Z"}},
                                      "public", json::object());
        made["contentDetails"]["boundStreamId"] = boundStreamId;
        made["status"]["lifeCycleStatus"] = state;
        broadcasts_.push_back(made);
    }
    // Changes members of a broadcast as YouTube Studio would.
    void Patch(const std::string& broadcastId, const json& patch) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (json& b : broadcasts_) {
            if (b["id"] == broadcastId) b.merge_patch(patch);
        }
    }
    void PatchVideo(const std::string& videoId, const json& snippet) {
        std::lock_guard<std::mutex> lock(mutex_);
        videos_[videoId].merge_patch(snippet);
    }
    void SetLifeCycle(const std::string& broadcastId, const std::string& state) {
        Patch(broadcastId, {{"status", {{"lifeCycleStatus", state}}}});
    }
    void SetPageSize(std::size_t size) { pageSize_ = size; }
    // An answer that replaces the fake's own for "METHOD /path".
    void Override(const std::string& methodAndPath, ScriptedAnswer answer) {
        std::lock_guard<std::mutex> lock(mutex_);
        overrides_.insert_or_assign(methodAndPath, std::move(answer));
    }

    json Broadcast(const std::string& id) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const json& b : broadcasts_) {
            if (b["id"] == id) return b;
        }
        return nullptr;
    }
    json Video(const std::string& id) {
        std::lock_guard<std::mutex> lock(mutex_);
        return VideoResource(id);
    }
    bool HasStream(const std::string& id) {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::any_of(streams_.begin(), streams_.end(), [&](const json& s) { return s["id"] == id; });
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
    // The quota units spent since the last call.
    int TakeUnits() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(units_, 0);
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
                    {"backupIngestionAddress", "rtmp://b.rtmp.youtube.com/live2?backup=1"},
                    {"rtmpsIngestionAddress", "rtmps://a.rtmps.youtube.com/live2"},
                    {"rtmpsBackupIngestionAddress", "rtmps://b.rtmps.youtube.com/live2?backup=1"}}},
                  {"resolution", "1080p"},
                  {"frameRate", "30fps"}}},
                {"status", {{"streamStatus", "ready"}}},
                {"contentDetails", {{"isReusable", reusable}}}};
    }
    static json BroadcastResource(const std::string& id, json snippet, const json& privacy,
                                  json details) {
        snippet["channelId"] = "UCchan";
        if (!snippet.contains("description")) snippet["description"] = "";
        // What the service fills in where an insert names nothing.
        json defaults = {{"enableClosedCaptions", false}, {"closedCaptionsType", "closedCaptionsDisabled"},
                         {"enableDvr", true}, {"enableEmbed", true}, {"recordFromStart", true},
                         {"enableAutoStart", false}, {"enableAutoStop", false},
                         {"latencyPreference", "normal"}, {"projection", "rectangular"},
                         {"monitorStream", {{"enableMonitorStream", true}, {"broadcastStreamDelayMs", 0}}}};
        defaults.merge_patch(details);
        return {{"kind", "youtube#liveBroadcast"},
                {"etag", "b"},
                {"id", id},
                {"snippet", snippet},
                {"status", {{"lifeCycleStatus", "created"}, {"privacyStatus", privacy}}},
                {"contentDetails", defaults}};
    }
    json VideoResource(const std::string& id) {
        json snippet = {{"channelId", "UCchan"}, {"categoryId", "22"}};
        for (const json& b : broadcasts_) {
            if (b["id"] == id) {
                snippet["title"] = b["snippet"]["title"];
                snippet["description"] = b["snippet"]["description"];
            }
        }
        const auto kept = videos_.find(id);
        if (kept != videos_.end()) snippet.merge_patch(kept->second);
        return {{"kind", "youtube#video"}, {"etag", "v"}, {"id", id}, {"snippet", snippet}};
    }
    static ScriptedAnswer Refused(int status, const std::string& reason, const std::string& message) {
        return ScriptedAnswer::Status(status, json({{"error", {{"code", status}, {"message", message},
                                                                {"errors", {{{"reason", reason}, {"message", message}}}}}}})
                                                  .dump());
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
    static std::vector<json> WithId(const std::vector<json>& all, const std::string& id) {
        std::vector<json> found;
        for (const json& r : all) {
            if (r["id"] == id) found.push_back(r);
        }
        return found;
    }
    static bool StartsInThePast(const std::string& start) {
        // Within the minute the clocks of client and service may differ.
        std::tm utc{};
        const std::time_t earliest = std::time(nullptr) - 60;
        gmtime_r(&earliest, &utc);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
        return start.substr(0, 19) < text;
    }

    ScriptedAnswer Answer(const ReceivedRequest& request) {
        std::lock_guard<std::mutex> lock(mutex_);
        units_ += request.method == "GET" ? 1 : 50;
        json body;
        if (!request.body.empty()) {
            try {
                body = json::parse(request.body);
                bodies_.push_back(body);
            } catch (const json::exception&) {
                notJson_.push_back(request.body);
                return Refused(400, "parseError", "Parse Error");
            }
        }
        const std::string path = PathOf(request.target);
        const auto overridden = overrides_.find(request.method + " " + path);
        if (overridden != overrides_.end()) return overridden->second;
        const std::string id = QueryValue(request.target, "id");

        if (request.method == "GET" && path == "/youtube/v3/liveStreams") {
            if (!id.empty()) return Page(WithId(streams_, id), request.target, "youtube#liveStreamListResponse");
            if (QueryValue(request.target, "mine") != "true") return ScriptedAnswer::Status(400);
            return Page(streams_, request.target, "youtube#liveStreamListResponse");
        }
        if (request.method == "POST" && path == "/youtube/v3/liveStreams") {
            json made = StreamResource("s" + std::to_string(++streamsMade_),
                                       body["snippet"]["title"].get<std::string>(),
                                       body["contentDetails"]["isReusable"].get<bool>());
            made["cdn"]["resolution"] = body["cdn"]["resolution"];
            made["cdn"]["frameRate"] = body["cdn"]["frameRate"];
            streams_.push_back(made);
            return ScriptedAnswer::Ok(made.dump());
        }
        if (request.method == "DELETE" && path == "/youtube/v3/liveStreams") {
            const auto before = streams_.size();
            streams_.erase(std::remove_if(streams_.begin(), streams_.end(), [&](const json& s) { return s["id"] == id; }),
                           streams_.end());
            return before == streams_.size() ? Refused(404, "liveStreamNotFound", "Stream not found")
                                             : ScriptedAnswer::Status(204);
        }
        if (request.method == "GET" && path == "/youtube/v3/liveBroadcasts") {
            if (!id.empty()) return Page(WithId(broadcasts_, id), request.target, "youtube#liveBroadcastListResponse");
            const std::string wanted = QueryValue(request.target, "broadcastStatus");
            std::vector<json> chosen;
            for (const json& b : broadcasts_) {
                const std::string state = b["status"]["lifeCycleStatus"];
                const bool upcoming = state == "created" || state == "ready";
                if (wanted == "all" || (wanted == "upcoming" && upcoming)) chosen.push_back(b);
            }
            if (wanted != "all" && wanted != "upcoming") return ScriptedAnswer::Status(400);
            return Page(chosen, request.target, "youtube#liveBroadcastListResponse");
        }
        if (request.method == "POST" && path == "/youtube/v3/liveBroadcasts") {
            if (!body["snippet"].contains("scheduledStartTime")) {
                return Refused(400, "scheduledStartTimeRequired", "Scheduled start time is required");
            }
            if (StartsInThePast(body["snippet"]["scheduledStartTime"])) {
                return Refused(400, "invalidScheduledStartTime", "Scheduled start time should be in the future");
            }
            json made = BroadcastResource("b" + std::to_string(++broadcastsMade_), body["snippet"],
                                          body["status"]["privacyStatus"], body["contentDetails"]);
            if (body["status"].contains("selfDeclaredMadeForKids")) {
                made["status"]["selfDeclaredMadeForKids"] = body["status"]["selfDeclaredMadeForKids"];
            }
            broadcasts_.push_back(made);
            return ScriptedAnswer::Ok(made.dump());
        }
        if (request.method == "PUT" && path == "/youtube/v3/liveBroadcasts") {
            const json& snippet = body["snippet"];
            if (!snippet.contains("scheduledStartTime")) {
                return Refused(400, "scheduledStartTimeRequired", "Scheduled start time is required");
            }
            if (StartsInThePast(snippet["scheduledStartTime"])) {
                return Refused(400, "invalidScheduledStartTime", "Scheduled start time should be in the future");
            }
            if (body["status"].contains("selfDeclaredMadeForKids")) {
                return Refused(400, "invalidSelfDeclaredMadeForKids", "Made for kids cannot be updated");
            }
            json details = body["contentDetails"];
            if (!details["monitorStream"].contains("enableMonitorStream")) {
                return Refused(400, "enableMonitorStreamRequired", "enableMonitorStream is required");
            }
            for (json& b : broadcasts_) {
                if (b["id"] != body["id"]) continue;
                if (!details.contains("enableClosedCaptions") && !details.contains("closedCaptionsType")) {
                    details["enableClosedCaptions"] = false;
                    details["closedCaptionsType"] = "closedCaptionsDisabled";
                }
                b["snippet"].merge_patch(snippet);
                b["status"]["privacyStatus"] = body["status"]["privacyStatus"];
                b["contentDetails"].merge_patch(details);
                return ScriptedAnswer::Ok(b.dump());
            }
            return Refused(404, "liveBroadcastNotFound", "Broadcast not found");
        }
        if (request.method == "DELETE" && path == "/youtube/v3/liveBroadcasts") {
            const auto before = broadcasts_.size();
            broadcasts_.erase(std::remove_if(broadcasts_.begin(), broadcasts_.end(),
                                             [&](const json& b) { return b["id"] == id; }),
                              broadcasts_.end());
            return before == broadcasts_.size() ? Refused(404, "liveBroadcastNotFound", "Broadcast not found")
                                                : ScriptedAnswer::Status(204);
        }
        if (request.method == "POST" && path == "/youtube/v3/liveBroadcasts/bind") {
            for (json& b : broadcasts_) {
                if (b["id"] == id) {
                    b["contentDetails"]["boundStreamId"] = QueryValue(request.target, "streamId");
                    b["status"]["lifeCycleStatus"] = "ready";
                    return ScriptedAnswer::Ok(b.dump());
                }
            }
            return Refused(404, "liveBroadcastNotFound", "Broadcast not found");
        }
        if (request.method == "GET" && path == "/youtube/v3/videos") {
            json page = {{"kind", "youtube#videoListResponse"}, {"items", json::array()}};
            if (!WithId(broadcasts_, id).empty() || videos_.count(id)) page["items"].push_back(VideoResource(id));
            return ScriptedAnswer::Ok(page.dump());
        }
        if (request.method == "PUT" && path == "/youtube/v3/videos") {
            const json& snippet = body["snippet"];
            if (snippet.value("title", "").empty()) return Refused(400, "invalidTitle", "Invalid title");
            if (snippet.value("categoryId", "").empty()) {
                return Refused(400, "invalidCategoryId", "Invalid category");
            }
            const std::string video = body["id"];
            // Omitted members are deleted; title and description are the broadcast's.
            json kept = snippet;
            for (const char* member : {"tags", "defaultLanguage", "defaultAudioLanguage"}) {
                if (!kept.contains(member)) kept[member] = nullptr;
            }
            for (json& b : broadcasts_) {
                if (b["id"] == video) {
                    b["snippet"]["title"] = snippet["title"];
                    b["snippet"]["description"] = snippet.value("description", "");
                    kept.erase("title");
                    kept.erase("description");
                }
            }
            videos_[video].merge_patch(kept);
            return ScriptedAnswer::Ok(VideoResource(video).dump());
        }
        return ScriptedAnswer::Status(404);
    }

    std::mutex mutex_;
    std::vector<json> streams_;
    std::vector<json> broadcasts_;
    std::map<std::string, json> videos_;  // what a video holds besides its broadcast's texts
    std::map<std::string, ScriptedAnswer> overrides_;
    std::vector<json> bodies_;
    std::vector<std::string> notJson_;
    std::size_t pageSize_ = 50;
    int streamsMade_ = 0;
    int broadcastsMade_ = 0;
    int units_ = 0;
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
    "GET /youtube/v3/liveStreams",          "POST /youtube/v3/liveStreams",
    "POST /youtube/v3/liveBroadcasts",      "POST /youtube/v3/liveBroadcasts/bind",
    "GET /youtube/v3/videos",
};
const std::vector<std::string> kUnchangedReuse = {
    "GET /youtube/v3/liveStreams", "GET /youtube/v3/liveBroadcasts", "GET /youtube/v3/videos",
};
const std::vector<std::string> kChangedReuse = {
    "GET /youtube/v3/liveStreams", "GET /youtube/v3/liveBroadcasts", "PUT /youtube/v3/liveBroadcasts",
    "GET /youtube/v3/videos",
};
const std::vector<std::string> kNewBroadcastCall = {
    "GET /youtube/v3/liveStreams",          "GET /youtube/v3/liveBroadcasts",
    "POST /youtube/v3/liveBroadcasts",      "POST /youtube/v3/liveBroadcasts/bind",
    "GET /youtube/v3/videos",
};

TEST_F(GoLiveToday, FirstCallMakesTheStreamAndABroadcastAndBindsThemFor152Units) {
    ASSERT_EQ(Now(), 0);
    EXPECT_EQ(Road(), kFirstCall);
    EXPECT_EQ(youtube.TakeUnits(), 152);
    EXPECT_STREQ(info.id, "b1");
    EXPECT_STREQ(info.boundStreamId, "s1");
    EXPECT_STREQ(channel, "UCchan");
    EXPECT_STREQ(stream.streamName, "key-s1");
    EXPECT_STREQ(stream.ingestionAddress, "rtmp://a.rtmp.youtube.com/live2");
    EXPECT_STREQ(stream.backupIngestionAddress, "rtmp://b.rtmp.youtube.com/live2?backup=1");
    EXPECT_STREQ(info.title, "Let's go\n");  // the host's record stays as given

    const std::vector<json> bodies = youtube.Bodies();
    ASSERT_EQ(bodies.size(), 2u);  // stream insert, broadcast insert
    EXPECT_EQ(bodies[0], json::parse(R"({"snippet": {"title": "Quorvane RTMP Stream 1080p",
        "description": "Quorvane RTMP Generic Stream"}, "cdn": {"ingestionType": "rtmp", "format": "1080p",
        "resolution": "1080p", "frameRate": "30fps"}, "contentDetails": {"isReusable": true}})"));
    const json& broadcast = bodies[1];
    // The video is the broadcast: it takes the video's title at once.
    EXPECT_EQ(broadcast["snippet"]["title"], "V");
    EXPECT_EQ(broadcast["snippet"]["description"], "two\r\nlines");
    EXPECT_FALSE(broadcast["snippet"].contains("scheduledEndTime"));
    EXPECT_EQ(broadcast["snippet"]["scheduledStartTime"].get<std::string>().size(), 24u);
    EXPECT_EQ(broadcast["status"], json({{"privacyStatus", "public"}}));  // made for kids unset
    EXPECT_EQ(broadcast["contentDetails"]["enableAutoStart"], true);
    EXPECT_EQ(broadcast["contentDetails"]["enableAutoStop"], true);
    EXPECT_EQ(broadcast["contentDetails"]["enableEmbed"], true);
    EXPECT_EQ(broadcast["contentDetails"]["enableDvr"], false);
    EXPECT_EQ(broadcast["contentDetails"]["recordFromStart"], true);
    EXPECT_EQ(broadcast["contentDetails"]["latencyPreference"], "low");
    EXPECT_EQ(broadcast["contentDetails"]["enableLowLatency"], true);
    EXPECT_FALSE(broadcast.contains("id"));

    // Tags or a category cost the one video write.
    std::strcpy(stream.format, "720p_hfr");
    std::strcpy(video.tags, "a\nb");
    std::strcpy(video.categoryId, "20");
    ASSERT_EQ(Now(), 0);
    std::vector<std::string> withTags = kFirstCall;
    withTags.push_back("PUT /youtube/v3/videos");
    EXPECT_EQ(Road(), withTags);
    EXPECT_EQ(youtube.TakeUnits(), 202);
    EXPECT_EQ(youtube.Bodies()[2]["cdn"]["resolution"], "720p");
    EXPECT_EQ(youtube.Bodies()[2]["cdn"]["frameRate"], "60fps");
    EXPECT_EQ(youtube.Video("b2")["snippet"]["tags"], json({"a", "b"}));
    EXPECT_EQ(youtube.Video("b2")["snippet"]["categoryId"], "20");
}

TEST_F(GoLiveToday, AReuseWritesOnlyWhatDiffers) {
    ASSERT_EQ(Now(), 0);
    Road();
    youtube.TakeUnits();
    const std::size_t bodies = youtube.Bodies().size();

    // Nothing differs: three lists, no write.
    std::memset(stream.backupIngestionAddress, 0, sizeof stream.backupIngestionAddress);
    ASSERT_EQ(Now(), 0);
    EXPECT_EQ(Road(), kUnchangedReuse);
    EXPECT_EQ(youtube.TakeUnits(), 3);
    EXPECT_EQ(youtube.Bodies().size(), bodies);
    EXPECT_STREQ(info.id, "b1");
    EXPECT_STREQ(channel, "UCchan");
    EXPECT_STREQ(stream.backupIngestionAddress, "rtmp://b.rtmp.youtube.com/live2?backup=1");

    // A new title: one broadcast update.
    std::strcpy(video.title, "Second \"take\" \\ \xc3\xa9t\xc3\xa9");
    ASSERT_EQ(Now(), 0);
    EXPECT_EQ(Road(), kChangedReuse);
    EXPECT_EQ(youtube.TakeUnits(), 53);
    EXPECT_EQ(youtube.Broadcast("b1")["snippet"]["title"], "Second \"take\" \\ \xc3\xa9t\xc3\xa9");
    EXPECT_EQ(youtube.Bodies().back()["contentDetails"]["enableAutoStart"], true);

    // New tags: one video write.
    std::strcpy(video.tags, "speedrun");
    ASSERT_EQ(Now(), 0);
    EXPECT_EQ(Road().back(), "PUT /youtube/v3/videos");
    EXPECT_EQ(youtube.TakeUnits(), 53);

    // Once the broadcast is live, or over, the next call makes a new one on the same stream.
    for (const char* state : {"live", "complete"}) {
        youtube.SetLifeCycle(info.id, state);
        ASSERT_EQ(Now(), 0) << state;
        std::vector<std::string> road = kNewBroadcastCall;
        road.push_back("PUT /youtube/v3/videos");  // the tags, on the new video
        EXPECT_EQ(Road(), road) << state;
        EXPECT_STREQ(info.boundStreamId, "s1");
    }
    EXPECT_STREQ(info.id, "b3");
    EXPECT_EQ(youtube.StreamCount(), 1u);
    EXPECT_EQ(youtube.BroadcastCount(), 3u);
}

// What YouTube Studio set on the broadcast and its video stays, and the start sent is one
// the service takes, never the broadcast's old one.
TEST_F(GoLiveToday, AnUpdateKeepsWhatItDoesNotSetAndSendsAStartTheServiceTakes) {
    ASSERT_EQ(Now(), 0);
    youtube.Patch("b1", {{"snippet", {{"scheduledStartTime", "2026-01-01T00:00:00Z"}}},
                         {"contentDetails", {{"closedCaptionsType", "closedCaptionsHttpPost"},
                                             {"enableClosedCaptions", true},
                                             {"projection", "360"},
                                             {"monitorStream", {{"broadcastStreamDelayMs", 5000}}}}}});
    youtube.PatchVideo("b1", {{"defaultLanguage", "de"}, {"defaultAudioLanguage", "de-AT"}});
    Road();
    std::strcpy(video.title, "Later");
    std::strcpy(video.tags, "t");
    ASSERT_EQ(Now(), 0);
    const std::vector<std::string> road = Road();
    EXPECT_EQ(std::count(road.begin(), road.end(), "PUT /youtube/v3/liveBroadcasts"), 1);
    EXPECT_STREQ(info.id, "b1");

    const json broadcast = youtube.Broadcast("b1");
    EXPECT_EQ(broadcast["snippet"]["title"], "Later");
    EXPECT_GT(broadcast["snippet"]["scheduledStartTime"].get<std::string>(), "2027");
    EXPECT_EQ(broadcast["contentDetails"]["closedCaptionsType"], "closedCaptionsHttpPost");
    EXPECT_EQ(broadcast["contentDetails"]["projection"], "360");
    EXPECT_EQ(broadcast["contentDetails"]["monitorStream"]["broadcastStreamDelayMs"], 5000);
    EXPECT_EQ(broadcast["contentDetails"]["enableAutoStart"], true);
    const json snippet = youtube.Video("b1")["snippet"];
    EXPECT_EQ(snippet["tags"], json({"t"}));
    EXPECT_EQ(snippet["defaultLanguage"], "de");
    EXPECT_EQ(snippet["defaultAudioLanguage"], "de-AT");
    EXPECT_EQ(snippet["categoryId"], "22");  // none given: the video's own
    EXPECT_EQ(snippet["description"], "two\r\nlines");
}

TEST_F(GoLiveToday, ARefusedUpdateFallsBackToANewBroadcastAndIsNeverSentTwice) {
    ASSERT_EQ(Now(), 0);
    Road();
    youtube.Override("PUT /youtube/v3/liveBroadcasts",
                     ScriptedAnswer::Status(400, R"({"error": {"errors": [{"reason": "invalidScheduledStartTime",
                         "message": "Scheduled start time should be in the future"}]}})"));
    std::strcpy(video.title, "Changed");
    ASSERT_EQ(Now(), 0);
    std::vector<std::string> road = kChangedReuse;
    road.insert(road.end() - 1, {"POST /youtube/v3/liveBroadcasts", "POST /youtube/v3/liveBroadcasts/bind"});
    EXPECT_EQ(Road(), road);
    EXPECT_STREQ(info.id, "b2");
    EXPECT_EQ(youtube.Broadcast("b2")["snippet"]["title"], "Changed");

    // When the new broadcast is refused too, the call fails with that refusal.
    youtube.Override("POST /youtube/v3/liveBroadcasts",
                     ScriptedAnswer::Status(403, R"({"error": {"errors": [{"reason": "insufficientLivePermissions",
                         "message": "no live"}]}})"));
    std::strcpy(video.title, "Again");
    EXPECT_EQ(Now(), -8);
    const VendrelCallReport report = Report();
    EXPECT_STREQ(report.step, "broadcast insert");
    EXPECT_STREQ(report.serviceReason, "insufficientLivePermissions");
}

// A captive portal, a proxy's error page or a cut-off answer is no empty list: nothing is
// made on the user's channel.
TEST_F(GoLiveToday, AListAnswerThatCannotBeReadIsAFailureWithItsStep) {
    const char* const bodies[] = {"", "null", "<html><body>Sign in to the Wi-Fi</body></html>",
                                  R"({"kind": "youtube#liveStreamListResponse", "items": [{"id": "s)"};
    struct List {
        const char* methodAndPath;
        const char* step;
    } lists[] = {{"GET /youtube/v3/liveStreams", "library stream"},
                 {"GET /youtube/v3/liveBroadcasts", "upcoming broadcast"}};
    for (const List& list : lists) {
        for (const char* body : bodies) {
            SCOPED_TRACE(std::string(list.methodAndPath) + " answered " + body);
            FakeServer fresh;
            FakeYoutube account(fresh);
            PointAt("GoogleApisHost", fresh);
            account.AddStream("ours", "Quorvane RTMP Stream 1080p");
            account.Override(list.methodAndPath, ScriptedAnswer::Ok(body));
            EXPECT_EQ(Now(), -1);
            EXPECT_STREQ(Report().step, list.step);
            for (const auto& request : fresh.Requests()) EXPECT_EQ(request.method, "GET");
        }
    }
}

TEST_F(GoLiveToday, WithoutAVideoTitleTheVideoKeepsTheBroadcastsTitle) {
    video = YoutubeVideoInfo{};
    ASSERT_EQ(Now(), 0);
    EXPECT_EQ(youtube.Video("b1")["snippet"]["title"], "Let's go\n");
}

TEST_F(GoLiveToday, LatencyAndMadeForKidsComeFromTheSettings) {
    struct Case {
        const char* latency;
        const char* kids;
        bool lowLatency;
        json madeForKids;  // null: not sent
    } cases[] = {
        {"normal", "yes", false, true},
        {"low", "no", true, false},
        {"ultraLow", "unset", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.latency);
        FakeServer fresh;
        FakeYoutube account(fresh);
        PointAt("GoogleApisHost", fresh);
        ASSERT_EQ(SetVendrelSetting("YoutubeLatency", c.latency), 0);
        ASSERT_EQ(SetVendrelSetting("YoutubeMadeForKids", c.kids), 0);
        ASSERT_EQ(Now(), 0);
        const json insert = account.Bodies()[1];
        EXPECT_EQ(insert["contentDetails"]["latencyPreference"], c.latency);
        EXPECT_EQ(insert["contentDetails"]["enableLowLatency"], c.lowLatency);
        EXPECT_EQ(insert["status"].contains("selfDeclaredMadeForKids"), !c.madeForKids.is_null());
        if (!c.madeForKids.is_null()) {
            EXPECT_EQ(insert["status"]["selfDeclaredMadeForKids"], c.madeForKids);
        }
        // An update never sends made for kids (the service refuses it there).
        std::strcpy(video.title, "Changed");
        ASSERT_EQ(Now(), 0);
        EXPECT_FALSE(account.Bodies().back()["status"].contains("selfDeclaredMadeForKids"));
        std::strcpy(video.title, "V");
    }
    // A latency the broadcast does not have is a change.
    PointAt("GoogleApisHost");
    ASSERT_EQ(SetVendrelSetting("YoutubeLatency", "normal"), 0);
    ASSERT_EQ(Now(), 0);
    ASSERT_EQ(SetVendrelSetting("YoutubeLatency", "low"), 0);
    Road();
    ASSERT_EQ(Now(), 0);
    EXPECT_EQ(Road(), kChangedReuse);
    EXPECT_EQ(youtube.Broadcast("b1")["contentDetails"]["latencyPreference"], "low");

    for (const auto& refused : {std::pair<const char*, const char*>{"YoutubeLatency", "fast"},
                                {"YoutubeMadeForKids", "true"},
                                {"IngestProtocol", "srt"}}) {
        EXPECT_EQ(SetVendrelSetting(refused.first, refused.second), -2) << refused.first;
    }
}

TEST_F(GoLiveToday, RtmpsGivesTheSecureIngestAddresses) {
    ASSERT_EQ(SetVendrelSetting("IngestProtocol", "rtmps"), 0);
    ASSERT_EQ(Now(), 0);  // the inserted stream's answer
    EXPECT_STREQ(stream.ingestionAddress, "rtmps://a.rtmps.youtube.com/live2");
    EXPECT_STREQ(stream.backupIngestionAddress, "rtmps://b.rtmps.youtube.com/live2?backup=1");
    stream = YoutubeStreamInfo{};
    std::strcpy(stream.format, "1080p");
    ASSERT_EQ(Now(), 0);  // the listed stream
    EXPECT_STREQ(stream.ingestionAddress, "rtmps://a.rtmps.youtube.com/live2");
    EXPECT_STREQ(stream.backupIngestionAddress, "rtmps://b.rtmps.youtube.com/live2?backup=1");
    ASSERT_EQ(SetVendrelSetting("IngestProtocol", "rtmp"), 0);
    ASSERT_EQ(Now(), 0);
    EXPECT_STREQ(stream.ingestionAddress, "rtmp://a.rtmp.youtube.com/live2");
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
    std::strcpy(video.tags, "t");  // so that the video is written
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
    EXPECT_EQ(Road(), kUnchangedReuse);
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

// SetYoutubeBroadcastInfo reads the broadcast and writes it back with the host's choices:
// what YouTube Studio set stays, its own start stays while it is ahead, a past one becomes
// now, and a refused start is the call's failure with the service's reason.
TEST_F(GoLiveToday, SetBroadcastInfoKeepsWhatItDoesNotSet) {
    YoutubeBroadcastInfo broadcast = SampleBroadcast();
    ASSERT_EQ(CreateYoutubeBroadcastEvent(&kClient, "tok", &broadcast, &stream, &video, 1), 0);
    ASSERT_STREQ(broadcast.id, "b1");
    youtube.Patch("b1", {{"snippet", {{"scheduledStartTime", "2030-05-01T18:00:00Z"},
                                      {"scheduledEndTime", "2030-05-01T20:00:00Z"}}},
                         {"contentDetails", {{"enableAutoStart", true}, {"closedCaptionsType", "closedCaptionsEmbedded"},
                                             {"enableMonitorStream", false}}}});
    youtube.Patch("b1", {{"contentDetails", {{"monitorStream", {{"enableMonitorStream", false}}}}}});
    Road();
    std::strcpy(broadcast.title, "Renamed");
    ASSERT_EQ(SetYoutubeBroadcastInfo(&kClient, "tok", &broadcast), 0);
    EXPECT_EQ(Road(), (std::vector<std::string>{"GET /youtube/v3/liveBroadcasts", "PUT /youtube/v3/liveBroadcasts"}));
    json b = youtube.Broadcast("b1");
    EXPECT_EQ(b["snippet"]["title"], "Renamed");
    EXPECT_EQ(b["snippet"]["scheduledStartTime"], "2030-05-01T18:00:00Z");
    EXPECT_EQ(b["snippet"]["scheduledEndTime"], "2030-05-01T20:00:00Z");
    EXPECT_EQ(b["contentDetails"]["enableAutoStart"], true);
    EXPECT_EQ(b["contentDetails"]["closedCaptionsType"], "closedCaptionsEmbedded");
    EXPECT_EQ(b["contentDetails"]["monitorStream"]["enableMonitorStream"], false);

    youtube.Patch("b1", {{"snippet", {{"scheduledStartTime", "2026-01-01T00:00:00Z"}}}});
    ASSERT_EQ(SetYoutubeBroadcastInfo(&kClient, "tok", &broadcast), 0);
    b = youtube.Broadcast("b1");
    EXPECT_GT(b["snippet"]["scheduledStartTime"].get<std::string>(), "2027");
    EXPECT_LT(b["snippet"]["scheduledStartTime"].get<std::string>(), "2030");

    Road();
    youtube.Override("PUT /youtube/v3/liveBroadcasts",
                     ScriptedAnswer::Status(400, R"({"error": {"errors": [{"reason": "invalidScheduledStartTime",
                         "message": "Scheduled start time should be in the future"}]}})"));
    EXPECT_EQ(SetYoutubeBroadcastInfo(&kClient, "tok", &broadcast), -13);
    EXPECT_EQ(Road(), (std::vector<std::string>{"GET /youtube/v3/liveBroadcasts", "PUT /youtube/v3/liveBroadcasts"}));
    EXPECT_STREQ(Report().serviceReason, "invalidScheduledStartTime");
    for (const json& sent : youtube.Bodies()) {
        if (sent.contains("snippet") && sent["snippet"].contains("scheduledStartTime")) {
            EXPECT_NE(sent["snippet"]["scheduledStartTime"].get<std::string>().substr(0, 4), "2034");
        }
    }
    std::strcpy(broadcast.id, "nope");
    EXPECT_EQ(SetYoutubeBroadcastInfo(&kClient, "tok", &broadcast), -4);
}

// Deleting an event deletes its broadcast; the stream goes only when it is neither the
// library's reusable stream nor bound to another broadcast, and a refused delete fails.
TEST_F(GoLiveToday, DeleteKeepsTheLibrarysStreamAndStreamsStillInUse) {
    youtube.AddStream("ours", "Quorvane RTMP Stream 1080p");
    youtube.AddStream("tonight", "Tonight", false);
    youtube.AddStream("shared", "Encoder", true);
    youtube.AddBroadcast("bo", "ours", "ready");
    youtube.AddBroadcast("ba", "tonight", "ready");
    youtube.AddBroadcast("bb", "shared", "complete");
    youtube.AddBroadcast("bc", "shared", "ready");
    struct Case {
        const char* broadcast;
        const char* stream;
        int result;
        bool streamStays;
    } cases[] = {
        {"bo", "ours", 0, true},
        {"bb", "shared", 0, true},
        {"ba", "tonight", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.broadcast);
        EXPECT_EQ(DeleteYoutubeBroadcastEvent(&kClient, "tok", c.broadcast, c.stream), c.result);
        EXPECT_TRUE(youtube.Broadcast(c.broadcast).is_null());
        EXPECT_EQ(youtube.HasStream(c.stream), c.streamStays);
    }
    youtube.Override("DELETE /youtube/v3/liveStreams",
                     ScriptedAnswer::Status(403, R"({"error": {"errors": [{"reason": "forbidden", "message": "no"}]}})"));
    EXPECT_EQ(DeleteYoutubeBroadcastEvent(&kClient, "tok", "bc", "shared"), -8);
    EXPECT_STREQ(Report().step, "stream delete");
}

// The other writes send JSON too, with every text intact.
TEST_F(GoLiveToday, EveryOtherWriteSendsJson) {
    const std::string hard = "It's \"quoted\" \\ back\tslash\n\xe2\x9c\x93 \x01";
    YoutubeBroadcastInfo broadcast = SampleBroadcast();
    std::strcpy(broadcast.title, hard.c_str());
    YoutubeVideoInfo tags{};
    std::strcpy(tags.title, hard.c_str());
    std::strcpy(tags.tags, "x\ny \"z\"");
    std::strcpy(tags.categoryId, "20");
    EXPECT_EQ(CreateYoutubeBroadcastEvent(&kClient, "tok", &broadcast, &stream, &tags, 0), 0);
    EXPECT_EQ(SetYoutubeBroadcastInfo(&kClient, "tok", &broadcast), 0);
    std::strcpy(tags.tags, "w");
    EXPECT_EQ(SetYoutubeBroadcastVideoInfo(&kClient, "tok", "b1", &tags), 0);
    EXPECT_EQ(SetYoutubeStreamInfo(&kClient, "tok", "s1", "1440p"), -1);  // no stream update here

    const std::vector<json> bodies = youtube.Bodies();
    ASSERT_EQ(bodies.size(), 6u);
    // The event: broadcast insert (monitor stream as asked), stream insert, metadata.
    EXPECT_EQ(bodies[0]["snippet"]["title"], hard);
    EXPECT_EQ(bodies[0]["contentDetails"]["monitorStream"]["enableMonitorStream"], false);
    EXPECT_FALSE(bodies[0]["contentDetails"].contains("enableAutoStart"));
    EXPECT_EQ(bodies[1]["cdn"], json({{"ingestionType", "rtmp"}, {"format", "1080p"}, {"resolution", "1080p"},
                                      {"frameRate", "30fps"}}));
    EXPECT_EQ(bodies[2], json({{"id", "b1"},
                               {"snippet", {{"categoryId", "20"}, {"title", hard},
                                            {"tags", {"x", "y \"z\""}},
                                            {"description", "two\r\nlines"}}}}));
    // The broadcast update, scheduled for a year from now, the monitor stream as it was.
    EXPECT_EQ(bodies[3]["id"], "b1");
    EXPECT_EQ(bodies[3]["snippet"]["title"], hard);
    EXPECT_EQ(bodies[3]["snippet"]["description"], "two\r\nlines");
    EXPECT_EQ(bodies[3]["snippet"]["scheduledEndTime"].get<std::string>().substr(4),
              bodies[3]["snippet"]["scheduledStartTime"].get<std::string>().substr(4));
    EXPECT_EQ(bodies[3]["contentDetails"]["monitorStream"]["enableMonitorStream"], false);
    EXPECT_EQ(bodies[4]["snippet"]["tags"], json({"w"}));
    EXPECT_EQ(bodies[5], json::parse(R"({"id": "s1", "cdn": {"ingestionType": "rtmp", "format": "1440p",
        "resolution": "1440p", "frameRate": "30fps"}, "snippet": {"title": "Quorvane RTMP Stream 1440p",
        "description": "Quorvane RTMP Generic Stream"}})"));
}

// The stream's health, as the liveStreams resource's status gives it:
// https://developers.google.com/youtube/v3/live/docs/liveStreams#status
TEST_F(GoLiveToday, StreamHealthReadsTheStatusInOneUnit) {
    youtube.Override("GET /youtube/v3/liveStreams", ScriptedAnswer::Ok(R"({
        "kind": "youtube#liveStreamListResponse", "etag": "e",
        "items": [{"kind": "youtube#liveStream", "etag": "e", "id": "s1",
          "status": {"streamStatus": "active",
                     "healthStatus": {"status": "bad", "lastUpdateTimeSeconds": "1767542400",
                                      "configurationIssues": [
                                        {"type": "videoBitrate", "severity": "error",
                                         "reason": "bitrateLow", "description": "The bitrate is too low."},
                                        {"type": "audioCodec", "severity": "warning",
                                         "reason": "audioCodecMismatch", "description": "AAC please."}]}}}]})"));
    YoutubeStreamHealth health;
    std::memset(&health, 'z', sizeof health);
    ASSERT_EQ(GetYoutubeStreamHealth(&kClient, "tok", "s1", &health), 0);
    EXPECT_STREQ(health.streamStatus, "active");
    EXPECT_STREQ(health.healthStatus, "bad");
    EXPECT_STREQ(health.issues, "bitrateLow;audioCodecMismatch");
    EXPECT_EQ(youtube.TakeUnits(), 1);
    EXPECT_EQ(Road(), std::vector<std::string>{"GET /youtube/v3/liveStreams"});

    youtube.Override("GET /youtube/v3/liveStreams", ScriptedAnswer::Ok(R"({"kind": "x", "items": []})"));
    EXPECT_EQ(GetYoutubeStreamHealth(&kClient, "tok", "gone", &health), -4);
    youtube.Override("GET /youtube/v3/liveStreams", ScriptedAnswer::Ok("<html>portal</html>"));
    EXPECT_EQ(GetYoutubeStreamHealth(&kClient, "tok", "s1", &health), -1);
    Road();

    // The original face has no such call: refused before any request, the report saying why.
    ASSERT_EQ(SetVendrelSetting("ServiceApi", "original"), 0);
    EXPECT_EQ(GetYoutubeStreamHealth(&kClient, "tok", "s1", &health), -2);
    EXPECT_NE(std::string(Report().serviceMessage), "");
    EXPECT_EQ(Road(), std::vector<std::string>{});
}

// GetYoutubeStreamInfo gives the secure addresses with IngestProtocol=rtmps.
TEST_F(GoLiveToday, StreamInfoGivesTheAddressesOfTheIngestProtocol) {
    youtube.AddStream("s9", "Encoder");
    for (const auto& [protocol, address] : {std::pair<const char*, const char*>{"rtmps", "rtmps://a.rtmps.youtube.com/live2"},
                                           {"rtmp", "rtmp://a.rtmp.youtube.com/live2"}}) {
        ASSERT_EQ(SetVendrelSetting("IngestProtocol", protocol), 0);
        YoutubeStreamInfo info{};
        ASSERT_EQ(GetYoutubeStreamInfo(&kClient, "tok", "s9", &info), 0) << protocol;
        EXPECT_STREQ(info.ingestionAddress, address);
    }
}

// A text that is not UTF-8 would make a body that is not JSON: refused before any request,
// the report naming the field. The original face sends the bytes as they are.
TEST_F(GoLiveToday, ATextThatIsNotUtf8IsRefusedBeforeAnyRequest) {
    const char kLatin1[] = "caf\xE9";
    struct Case {
        const char* what;
        const char* field;
        std::function<int()> call;
    } cases[] = {
        {"CreateStreamNow", "info.title", [&] {
             YoutubeBroadcastInfo b = SampleBroadcast();
             std::strcpy(b.title, kLatin1);
             return CreateStreamNow(&kClient, "tok", &b, &stream, &video, channel);
         }},
        {"CreateStreamNow tags", "videoInfo.tags", [&] {
             YoutubeVideoInfo v = video;
             std::strcpy(v.tags, kLatin1);
             return CreateStreamNow(&kClient, "tok", &info, &stream, &v, channel);
         }},
        {"CreateYoutubeBroadcastEvent", "streamInfo.format", [&] {
             YoutubeStreamInfo s{};
             std::strcpy(s.format, kLatin1);
             return CreateYoutubeBroadcastEvent(&kClient, "tok", &info, &s, &video, 1);
         }},
        {"CreateYoutubeBroadcastEventEx", "event.description", [&] {
             YoutubeBroadcastEvent e{};
             std::strcpy(e.title, "t");
             std::strcpy(e.description, kLatin1);
             return CreateYoutubeBroadcastEventEx(&kClient, "tok", &e, &stream, &video);
         }},
        {"SetYoutubeBroadcastInfo", "info.description", [&] {
             YoutubeBroadcastInfo b = SampleBroadcast();
             std::strcpy(b.description, kLatin1);
             return SetYoutubeBroadcastInfo(&kClient, "tok", &b);
         }},
        {"SetYoutubeBroadcastVideoInfo", "videoInfo.categoryId", [&] {
             YoutubeVideoInfo v = video;
             std::strcpy(v.categoryId, "\xC3");
             return SetYoutubeBroadcastVideoInfo(&kClient, "tok", "b1", &v);
         }},
        {"SetYoutubeStreamInfo", "format", [&] { return SetYoutubeStreamInfo(&kClient, "tok", "s1", kLatin1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), -2);
        EXPECT_EQ(Road(), std::vector<std::string>{});
        EXPECT_NE(std::string(Report().serviceMessage).find(c.field), std::string::npos) << Report().serviceMessage;
    }
    FakeServer fresh;
    FakeYoutube account(fresh);
    PointAt("GoogleApisHost", fresh);
    ASSERT_EQ(SetVendrelSetting("ServiceApi", "original"), 0);
    EXPECT_EQ(SetYoutubeStreamInfo(&kClient, "tok", "s1", kLatin1), -1);  // sent, and refused by the fake
    ASSERT_EQ(account.NotJson().size(), 1u);
    EXPECT_NE(account.NotJson()[0].find(kLatin1), std::string::npos);
}

// A refusal a host can branch on: a channel that cannot stream, a quota or rate refusal.
// https://developers.google.com/youtube/v3/live/docs/errors, .../youtube/v3/docs/errors
TEST_F(GoLiveToday, RefusalsAHostCanBranchOn) {
    const auto refusal = [](int status, const char* reason) {
        return ScriptedAnswer::Status(status, std::string(R"({"error": {"code": )") + std::to_string(status) +
                                                  R"(, "errors": [{"reason": ")" + reason + R"(", "message": "m"}]}})");
    };
    struct Case {
        int status;
        const char* reason;
        int current;
        int original;
    } cases[] = {
        {403, "liveStreamingNotEnabled", ResultStreamingNotEnabled, ResultForbidden},
        {403, "quotaExceeded", ResultRateLimited, ResultForbidden},
        {403, "rateLimitExceeded", ResultRateLimited, ResultForbidden},
        {429, "rateLimitExceeded", ResultRateLimited, ResultFailed},
        {403, "forbidden", ResultForbidden, ResultForbidden},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        youtube.Override("GET /youtube/v3/liveStreams", refusal(c.status, c.reason));
        ASSERT_EQ(SetVendrelSetting("ServiceApi", "current"), 0);
        EXPECT_EQ(Now(), c.current);
        EXPECT_STREQ(Report().serviceReason, c.reason);
        YoutubeStreamInfo found{};
        EXPECT_EQ(GetYoutubeStreamInfo(&kClient, "tok", "s1", &found), c.current);
        ASSERT_EQ(SetVendrelSetting("ServiceApi", "original"), 0);
        EXPECT_EQ(GetYoutubeStreamInfo(&kClient, "tok", "s1", &found), c.original);
    }
}

}  // namespace
