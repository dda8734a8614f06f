// The YouTube Data API's live-broadcasting side, on Google's APIs host: broadcasts (listed,
// inserted, updated, bound to a stream, moved through testing, live and complete, deleted),
// the streams an encoder pushes to, the videos behind the broadcasts (a broadcast is a video:
// they share id, title and description) and the video categories. Everything is kept in
// memory for the simulator's lifetime. Playing the service as the library's recipes knew it,
// the channel starts with its default ("persistent") broadcast bound to its default stream;
// playing it as it is today (https://developers.google.com/youtube/v3/live/guides/migration-guide-default-broadcasts),
// it starts with neither, and a lookup of the default broadcast or stream finds nothing.
// Streams take cdn.resolution and cdn.frameRate, or the deprecated cdn.format
// (https://developers.google.com/youtube/v3/live/docs/liveStreams#resource).
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>

#include "sim/json.hpp"
#include "sim/service.hpp"

namespace vendrel::sim {
namespace {

constexpr char kChannelId[] = "UCsimulatedchannel000001";
constexpr char kChannelTitle[] = "Sim User";
constexpr char kDefaultBroadcastId[] = "simPersist1";
constexpr char kDefaultStreamId[] = "simulatedchannel0000011700000000000";
// Real-looking ingest servers whose hosts cannot resolve: nothing pushed leaves the machine.
constexpr char kIngestAddress[] = "rtmp://a.rtmp.youtube.sim.invalid/live2";
constexpr char kBackupAddress[] = "rtmp://b.rtmp.youtube.sim.invalid/live2?backup=1";
constexpr int kPageSizeDefault = 5;
constexpr int kPageSizeMost = 50;

struct Category {
    const char* id;
    const char* title;
    bool assignable;
};
constexpr Category kCategories[] = {
    {"1", "Film & Animation", true}, {"2", "Autos & Vehicles", true}, {"10", "Music", true},
    {"18", "Short Movies", false},   {"20", "Gaming", true},          {"21", "Videoblogging", false},
    {"22", "People & Blogs", true},  {"24", "Entertainment", true},   {"44", "Trailers", false},
};
constexpr const char* kFormats[] = {"240p", "360p", "480p", "720p", "1080p", "1440p", "2160p", "variable"};
constexpr const char* kFrameRates[] = {"30fps", "60fps", "variable"};
// The regions YouTube serves, as i18nRegions.list names them.
constexpr const char* kRegions[] = {
    "AE", "AR", "AT", "AU", "AZ", "BA", "BD", "BE", "BG", "BH", "BO", "BR", "BY", "CA", "CH", "CL", "CO", "CR",
    "CY", "CZ", "DE", "DK", "DO", "DZ", "EC", "EE", "EG", "ES", "FI", "FR", "GB", "GE", "GH", "GR", "GT", "HK",
    "HN", "HR", "HU", "ID", "IE", "IL", "IN", "IQ", "IS", "IT", "JM", "JO", "JP", "KE", "KH", "KR", "KW", "KZ",
    "LA", "LB", "LI", "LK", "LT", "LU", "LV", "LY", "MA", "MD", "ME", "MK", "MT", "MX", "MY", "NG", "NI", "NL",
    "NO", "NP", "NZ", "OM", "PA", "PE", "PG", "PH", "PK", "PL", "PR", "PT", "PY", "QA", "RO", "RS", "RU", "SA",
    "SE", "SG", "SI", "SK", "SN", "SV", "TH", "TN", "TR", "TW", "TZ", "UA", "UG", "US", "UY", "VE", "VN", "YE",
    "ZA", "ZW"};
constexpr const char* kPrivacies[] = {"public", "private", "unlisted"};

template <typename Choices>
bool OneOf(const std::string& value, const Choices& choices) {
    for (const char* choice : choices) {
        if (value == choice) return true;
    }
    return false;
}
bool OneOf(const std::string& value, std::initializer_list<const char*> choices) {
    return OneOf<std::initializer_list<const char*>>(value, choices);
}

// "2024-05-01T12:00:00.000Z" for a moment; such texts sort as their moments do.
std::string TimeText(std::time_t moment) {
    std::tm utc{};
    gmtime_r(&moment, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.000Z", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

struct Broadcast {
    std::string id, title, description, privacy = "private";
    std::string scheduledStart, scheduledEnd, publishedAt;
    std::string lifeCycle = "ready";  // created until a stream is bound
    std::string boundStreamId;
    bool enableDvr = true, enableEmbed = true, recordFromStart = true, enableMonitor = true;
    bool enableAutoStart = false, enableAutoStop = false;
    bool isDefault = false;
    // The video side.
    std::string categoryId = "20";
    std::vector<std::string> tags;
};

struct Stream {
    std::string id, title, description, format = "720p", frameRate = "30fps", streamName, publishedAt;
    std::string status = "ready";
    bool isDefault = false;
    bool isReusable = true;
};

// Which parts of a resource the request asked for ("part=id,snippet", or the parameter
// repeated).
class Parts {
public:
    explicit Parts(const std::vector<std::string>& names) : names_(names.begin(), names.end()) {}
    bool Empty() const { return names_.empty(); }
    bool Has(const char* name) const { return names_.count(name) > 0; }
    // An insert's answer always carries the new resource's id.
    Parts With(const char* name) const {
        Parts more = *this;
        more.names_.insert(name);
        return more;
    }

private:
    std::set<std::string> names_;
};

Json BroadcastJson(const Broadcast& b, const Parts& parts) {
    Json json = {{"kind", "youtube#liveBroadcast"}, {"etag", "sim-etag-" + b.id}, {"id", b.id}};
    if (parts.Has("snippet")) {
        Json snippet = {{"publishedAt", b.publishedAt},
                        {"channelId", kChannelId},
                        {"title", b.title},
                        {"description", b.description},
                        {"scheduledStartTime", b.scheduledStart}};
        if (!b.scheduledEnd.empty()) snippet["scheduledEndTime"] = b.scheduledEnd;
        snippet["isDefaultBroadcast"] = b.isDefault;
        json["snippet"] = snippet;
    }
    if (parts.Has("status")) {
        json["status"] = {
            {"lifeCycleStatus", b.lifeCycle},
            {"privacyStatus", b.privacy},
            {"recordingStatus",
             b.lifeCycle == "live" ? "recording" : b.lifeCycle == "complete" ? "recorded" : "notRecording"}};
    }
    if (parts.Has("contentDetails")) {
        Json details = Json::object();
        if (!b.boundStreamId.empty()) details["boundStreamId"] = b.boundStreamId;
        details["monitorStream"] = {{"enableMonitorStream", b.enableMonitor}, {"broadcastStreamDelayMs", 0}};
        details["enableEmbed"] = b.enableEmbed;
        details["enableDvr"] = b.enableDvr;
        details["enableAutoStart"] = b.enableAutoStart;
        details["enableAutoStop"] = b.enableAutoStop;
        details["enableContentEncryption"] = false;
        details["startWithSlate"] = false;
        details["recordFromStart"] = b.recordFromStart;
        details["enableClosedCaptions"] = false;
        details["enableLowLatency"] = true;
        details["projection"] = "rectangular";
        json["contentDetails"] = details;
    }
    return json;
}

Json StreamJson(const Stream& s, const Parts& parts) {
    Json json = {{"kind", "youtube#liveStream"}, {"etag", "sim-etag-" + s.id}, {"id", s.id}};
    if (parts.Has("snippet")) {
        json["snippet"] = {{"publishedAt", s.publishedAt},
                           {"channelId", kChannelId},
                           {"title", s.title},
                           {"description", s.description},
                           {"isDefaultStream", s.isDefault}};
    }
    if (parts.Has("cdn")) {
        json["cdn"] = {{"format", s.format},
                       {"ingestionType", "rtmp"},
                       {"ingestionInfo",
                        {{"streamName", s.streamName},
                         {"ingestionAddress", kIngestAddress},
                         {"backupIngestionAddress", kBackupAddress}}},
                       {"resolution", s.format},
                       {"frameRate", s.frameRate}};
    }
    if (parts.Has("contentDetails")) json["contentDetails"] = {{"isReusable", s.isReusable}};
    if (parts.Has("status")) {
        json["status"] = {{"streamStatus", s.status},
                          {"healthStatus", {{"status", s.status == "active" ? "good" : "noData"}}}};
    }
    return json;
}

Json VideoJson(const Broadcast& b, const Parts& parts) {
    Json json = {{"kind", "youtube#video"}, {"etag", "sim-etag-" + b.id}, {"id", b.id}};
    if (parts.Has("snippet")) {
        Json snippet = {{"publishedAt", b.publishedAt},
                        {"channelId", kChannelId},
                        {"title", b.title},
                        {"description", b.description},
                        {"channelTitle", kChannelTitle}};
        if (!b.tags.empty()) snippet["tags"] = b.tags;
        snippet["categoryId"] = b.categoryId;
        snippet["liveBroadcastContent"] =
            b.lifeCycle == "live" ? "live" : b.lifeCycle == "complete" ? "none" : "upcoming";
        json["snippet"] = snippet;
    }
    return json;
}

Json ListJson(const char* kind, Json items, std::size_t total, const std::string& nextPage, int perPage) {
    Json json = {{"kind", kind}, {"etag", "sim-etag-list"}};
    if (!nextPage.empty()) json["nextPageToken"] = nextPage;
    json["pageInfo"] = {{"totalResults", total}, {"resultsPerPage", perPage}};
    json["items"] = std::move(items);
    return json;
}

bool TakeText(const Json& root, std::initializer_list<const char*> names, std::string& out) {
    const Json* value = Path(root, names);
    if (!value) return true;
    if (!value->is_string()) return false;
    out = value->get<std::string>();
    return true;
}

bool TakeFlag(const Json& root, std::initializer_list<const char*> names, bool& out) {
    const Json* value = Path(root, names);
    if (!value) return true;
    if (!value->is_boolean()) return false;
    out = value->get<bool>();
    return true;
}

ScriptedAnswer BadRequest(const std::string& reason, const std::string& message) {
    return GoogleApiError(400, reason, message);
}

ScriptedAnswer QuotaExceeded() {
    return JsonAnswer(403, Indented(GoogleApiErrorBody(
                               403, "youtube.quota", "quotaExceeded",
                               "The request cannot be completed because you have exceeded your quota.")));
}

class YoutubeData : public std::enable_shared_from_this<YoutubeData> {
public:
    YoutubeData(bool today, QuotaLedger& quota) : today_(today), quota_(quota) {
        if (today) return;
        Stream stream;
        stream.id = kDefaultStreamId;
        stream.title = "Default stream";
        stream.streamName = "sim0-dflt-strm-key0";
        stream.publishedAt = "2024-01-01T00:00:00.000Z";
        stream.isDefault = true;
        streams_[stream.id] = stream;

        Broadcast broadcast;
        broadcast.id = kDefaultBroadcastId;
        broadcast.title = "Sim User live stream";
        broadcast.description = "The channel's persistent broadcast";
        broadcast.privacy = "public";
        broadcast.publishedAt = broadcast.scheduledStart = "2024-01-01T00:00:00.000Z";
        broadcast.boundStreamId = stream.id;
        broadcast.isDefault = true;
        broadcasts_[broadcast.id] = broadcast;
        order_.push_back(broadcast.id);
    }

    // Each method with its quota cost (https://developers.google.com/youtube/v3/determine_quota_cost:
    // a list 1 unit, every write of the live API 50, videos.update 50).
    void Routes(Router& router) {
        const std::string base = "/youtube/v3/";
        router.On("GET", base + "liveBroadcasts", Guarded("liveBroadcasts.list", 1, &YoutubeData::ListBroadcasts));
        router.On("POST", base + "liveBroadcasts", Guarded("liveBroadcasts.insert", 50, &YoutubeData::InsertBroadcast));
        router.On("PUT", base + "liveBroadcasts", Guarded("liveBroadcasts.update", 50, &YoutubeData::UpdateBroadcast));
        router.On("DELETE", base + "liveBroadcasts", Guarded("liveBroadcasts.delete", 50, &YoutubeData::DeleteBroadcast));
        router.On("POST", base + "liveBroadcasts/bind", Guarded("liveBroadcasts.bind", 50, &YoutubeData::Bind));
        router.On("POST", base + "liveBroadcasts/transition",
                  Guarded("liveBroadcasts.transition", 50, &YoutubeData::Transition));
        router.On("GET", base + "liveStreams", Guarded("liveStreams.list", 1, &YoutubeData::ListStreams));
        router.On("POST", base + "liveStreams", Guarded("liveStreams.insert", 50, &YoutubeData::InsertStream));
        router.On("PUT", base + "liveStreams", Guarded("liveStreams.update", 50, &YoutubeData::UpdateStream));
        router.On("DELETE", base + "liveStreams", Guarded("liveStreams.delete", 50, &YoutubeData::DeleteStream));
        router.On("GET", base + "videos", Guarded("videos.list", 1, &YoutubeData::ListVideos));
        router.On("PUT", base + "videos", Guarded("videos.update", 50, &YoutubeData::UpdateVideo));
        router.On("GET", base + "videoCategories", Guarded("videoCategories.list", 1, &YoutubeData::Categories));
    }

private:
    using Method = ScriptedAnswer (YoutubeData::*)(const Call&);

    // Every call needs the token and names the parts it reads or writes; one at a time
    // touches the state. The handlers share the data, which lives as long as the last of them.
    // A request the service takes costs its method's units, one it refuses a unit ("All API
    // requests, including invalid requests, incur a quota cost of at least one point"); one
    // without valid credentials is charged to no project. Once the day's budget cannot cover
    // a request, it is refused as quotaExceeded (https://developers.google.com/youtube/v3/docs/errors).
    Router::Handler Guarded(const char* name, long long cost, Method method) {
        return [this, keep = shared_from_this(), name, cost, method](const Call& call) {
            if (!HasGoogleToken(call)) return GoogleApiError(401, "authError", "Invalid Credentials");
            if (!quota_.Affords(cost)) return QuotaExceeded();
            const ScriptedAnswer answer = [&] {
                if (call.request.method != "DELETE" && Parts(call.query.Items("part")).Empty()) {
                    return BadRequest("required", "Required parameter: part");
                }
                std::lock_guard<std::mutex> lock(mutex_);
                return (this->*method)(call);
            }();
            quota_.Charge(name, answer.status / 100 == 2 ? cost : 1);
            return answer;
        };
    }

    // Today's bodies are JSON; the recipes' are written with single quotes, which Google's
    // parser took.
    std::optional<Json> Body(const Call& call) const {
        return today_ ? ParseJson(call.request.body) : ParseLenientJson(call.request.body);
    }

    std::string NextId(const char* prefix, int width) {
        char text[64];
        std::snprintf(text, sizeof text, "%s%0*d", prefix, width, ++serial_);
        return text;
    }

    // One page of the chosen items, as the list calls hand them out.
    template <typename Render>
    static ScriptedAnswer Page(const Call& call, const char* kind, const std::vector<std::string>& chosen,
                               Render render) {
        int perPage = kPageSizeDefault;
        if (const auto asked = call.query.Get("maxResults")) {
            char* end = nullptr;
            const long value = std::strtol(asked->c_str(), &end, 10);
            if (asked->empty() || *end != '\0' || value < 0 || value > kPageSizeMost) {
                return BadRequest("invalidValue", "Invalid value for maxResults");
            }
            perPage = static_cast<int>(value);
        }
        std::size_t first = 0;
        const std::string token = call.query.Value("pageToken");
        if (!token.empty()) {
            if (token[0] != 'P' || token.find_first_not_of("0123456789", 1) != std::string::npos) {
                return BadRequest("invalidPageToken", "The page token is not valid");
            }
            first = std::stoul(token.substr(1));
        }
        Json items = Json::array();
        std::size_t at = first;
        for (; at < chosen.size() && items.size() < static_cast<std::size_t>(perPage); ++at) {
            items.push_back(render(chosen[at]));
        }
        const std::string next = at < chosen.size() ? "P" + std::to_string(at) : std::string();
        return JsonAnswer(200, Indented(ListJson(kind, std::move(items), chosen.size(), next, perPage)));
    }

    static bool InFilter(const std::string& filter, const std::string& state) {
        if (filter == "all") return true;
        if (filter == "active") return state == "live" || state == "testing";
        if (filter == "completed") return state == "complete";
        if (filter == "upcoming") return state == "created" || state == "ready";
        return false;
    }

    // The list's filters: the references say "specify exactly one of the following
    // parameters" (https://developers.google.com/youtube/v3/live/docs/liveBroadcasts/list,
    // .../liveStreams/list, https://developers.google.com/youtube/v3/docs/videoCategories/list);
    // none is missingRequiredParameter, more than one incompatibleParameters
    // (https://developers.google.com/youtube/v3/docs/errors). The recipes' service took a
    // mix; the legacy "default" counts as a filter where it is still read.
    std::optional<ScriptedAnswer> OneFilter(const Call& call, std::initializer_list<const char*> filters) const {
        std::string names;
        int given = 0;
        for (const char* filter : filters) {
            names += std::string(names.empty() ? "" : ", ") + filter;
            if (call.query.Get(filter)) ++given;
        }
        if (given == 0) return BadRequest("missingRequiredParameter", "No filter selected. Expected one of: " + names);
        if (given > 1 && today_) {
            return BadRequest("incompatibleParameters",
                              "The request specifies two or more parameters that cannot be used in the same request: " +
                                  names);
        }
        return std::nullopt;
    }

    static std::set<std::string> IdsAsked(const Call& call) {
        const std::vector<std::string> ids = call.query.Items("id");
        return std::set<std::string>(ids.begin(), ids.end());
    }

    ScriptedAnswer ListBroadcasts(const Call& call) {
        if (auto refused = OneFilter(call, {"id", "mine", "broadcastStatus", "default"})) return *refused;
        const bool ids = call.query.Get("id").has_value();
        const auto filter = call.query.Get("broadcastStatus");
        const bool isDefault = call.query.Value("default") == "true";
        if (filter && !OneOf(*filter, {"all", "active", "completed", "upcoming"})) {
            return BadRequest("invalidValue", "Invalid value for broadcastStatus");
        }
        const std::set<std::string> wanted = IdsAsked(call);
        std::vector<std::string> chosen;
        for (const std::string& id : order_) {
            const Broadcast& b = broadcasts_.at(id);
            if (ids && !wanted.count(id)) continue;
            if (filter && !InFilter(*filter, b.lifeCycle)) continue;
            if (isDefault && !b.isDefault) continue;
            chosen.push_back(id);
        }
        const Parts parts(call.query.Items("part"));
        return Page(call, "youtube#liveBroadcastListResponse", chosen,
                    [&](const std::string& id) { return BroadcastJson(broadcasts_.at(id), parts); });
    }

    // The writable members of a broadcast from a request body; an answer when they are wrong.
    static std::optional<ScriptedAnswer> ReadBroadcast(const Json& body, Broadcast& b) {
        const bool texts = TakeText(body, {"snippet", "title"}, b.title) &&
                           TakeText(body, {"snippet", "description"}, b.description) &&
                           TakeText(body, {"snippet", "scheduledStartTime"}, b.scheduledStart) &&
                           TakeText(body, {"snippet", "scheduledEndTime"}, b.scheduledEnd) &&
                           TakeText(body, {"status", "privacyStatus"}, b.privacy);
        const bool flags = TakeFlag(body, {"contentDetails", "enableDvr"}, b.enableDvr) &&
                           TakeFlag(body, {"contentDetails", "enableEmbed"}, b.enableEmbed) &&
                           TakeFlag(body, {"contentDetails", "recordFromStart"}, b.recordFromStart) &&
                           TakeFlag(body, {"contentDetails", "enableAutoStart"}, b.enableAutoStart) &&
                           TakeFlag(body, {"contentDetails", "enableAutoStop"}, b.enableAutoStop) &&
                           TakeFlag(body, {"contentDetails", "monitorStream", "enableMonitorStream"},
                                    b.enableMonitor);
        if (!texts || !flags) return BadRequest("invalid", "Invalid value in the request body");
        if (b.title.empty()) return BadRequest("titleRequired", "Title is required");
        if (!OneOf(b.privacy, kPrivacies)) return BadRequest("invalidPrivacyStatus", "Invalid privacy status");
        if (b.scheduledStart.empty()) {
            return BadRequest("scheduledStartTimeRequired", "Scheduled start time is required");
        }
        if (!b.scheduledEnd.empty() && b.scheduledEnd <= b.scheduledStart) {
            return BadRequest("invalidScheduledEndTime", "Scheduled end time should be after the scheduled start time");
        }
        return std::nullopt;
    }

    ScriptedAnswer InsertBroadcast(const Call& call) {
        const std::optional<Json> body = Body(call);
        if (!body) return BadRequest("parseError", "Parse Error");
        Broadcast b;
        b.lifeCycle = "created";
        if (auto refused = ReadBroadcast(*body, b)) return *refused;
        // A start a little in the past is taken: the clocks of client and service differ.
        if (b.scheduledStart < TimeText(std::time(nullptr) - 3600)) {
            return BadRequest("invalidScheduledStartTime", "Scheduled start time should be in the future");
        }
        b.id = NextId("simBcast", 3);
        b.publishedAt = TimeText(std::time(nullptr));
        broadcasts_[b.id] = b;
        order_.push_back(b.id);
        return JsonAnswer(200, Indented(BroadcastJson(b, Parts(call.query.Items("part")).With("id"))));
    }

    ScriptedAnswer UpdateBroadcast(const Call& call) {
        const std::optional<Json> body = Body(call);
        if (!body) return BadRequest("parseError", "Parse Error");
        std::string id;
        if (!TakeText(*body, {"id"}, id) || id.empty()) return BadRequest("required", "Required: id");
        const auto found = broadcasts_.find(id);
        if (found == broadcasts_.end()) return GoogleApiError(404, "liveBroadcastNotFound", "Broadcast not found");
        Broadcast changed = found->second;
        if (auto refused = ReadBroadcast(*body, changed)) return *refused;
        found->second = changed;
        return JsonAnswer(200, Indented(BroadcastJson(changed, Parts(call.query.Items("part")))));
    }

    ScriptedAnswer DeleteBroadcast(const Call& call) {
        const auto found = broadcasts_.find(call.query.Value("id"));
        if (found == broadcasts_.end()) return GoogleApiError(404, "liveBroadcastNotFound", "Broadcast not found");
        order_.erase(std::find(order_.begin(), order_.end(), found->first));
        broadcasts_.erase(found);
        return TextAnswer(204, "");
    }

    ScriptedAnswer Bind(const Call& call) {
        const auto found = broadcasts_.find(call.query.Value("id"));
        if (found == broadcasts_.end()) return GoogleApiError(404, "liveBroadcastNotFound", "Broadcast not found");
        const std::string streamId = call.query.Value("streamId");
        if (!streamId.empty() && !streams_.count(streamId)) {
            return GoogleApiError(404, "liveStreamNotFound", "Stream not found");
        }
        Broadcast& b = found->second;
        b.boundStreamId = streamId;  // none: unbound
        if (b.lifeCycle == "created" && !streamId.empty()) b.lifeCycle = "ready";
        if (b.lifeCycle == "ready" && streamId.empty()) b.lifeCycle = "created";
        return JsonAnswer(200, Indented(BroadcastJson(b, Parts(call.query.Items("part")))));
    }

    // testing (from ready, with a stream bound), live (from testing, or from ready when the
    // broadcast has no monitor stream), complete (from testing or live). The bound stream is
    // taken to receive data while the broadcast is tested or live.
    ScriptedAnswer Transition(const Call& call) {
        const auto found = broadcasts_.find(call.query.Value("id"));
        if (found == broadcasts_.end()) return GoogleApiError(404, "liveBroadcastNotFound", "Broadcast not found");
        Broadcast& b = found->second;
        const std::string target = call.query.Value("broadcastStatus");
        if (!OneOf(target, {"testing", "live", "complete"})) {
            return BadRequest("invalidValue", "Invalid value for broadcastStatus");
        }
        if (target == b.lifeCycle) return GoogleApiError(403, "redundantTransition", "Redundant transition");
        const bool allowed = (target == "testing" && b.lifeCycle == "ready" && b.enableMonitor) ||
                             (target == "live" && (b.lifeCycle == "testing" ||
                                                   (b.lifeCycle == "ready" && !b.enableMonitor))) ||
                             (target == "complete" && (b.lifeCycle == "testing" || b.lifeCycle == "live"));
        if (!allowed) return GoogleApiError(403, "invalidTransition", "Invalid transition");
        b.lifeCycle = target;
        const auto stream = streams_.find(b.boundStreamId);
        if (stream != streams_.end()) stream->second.status = target == "complete" ? "inactive" : "active";
        return JsonAnswer(200, Indented(BroadcastJson(b, Parts(call.query.Items("part")))));
    }

    ScriptedAnswer ListStreams(const Call& call) {
        if (auto refused = OneFilter(call, {"id", "mine", "default"})) return *refused;
        const bool ids = call.query.Get("id").has_value();
        const bool isDefault = call.query.Value("default") == "true";
        const std::set<std::string> wanted = IdsAsked(call);
        std::vector<std::string> chosen;
        for (const auto& entry : streams_) {
            if (ids && !wanted.count(entry.first)) continue;
            if (isDefault && !entry.second.isDefault) continue;
            chosen.push_back(entry.first);
        }
        const Parts parts(call.query.Items("part"));
        return Page(call, "youtube#liveStreamListResponse", chosen,
                    [&](const std::string& id) { return StreamJson(streams_.at(id), parts); });
    }

    // cdn.resolution (with cdn.frameRate) or the deprecated cdn.format name the stream's
    // format; the resolution wins when both are there.
    static std::optional<ScriptedAnswer> ReadStream(const Json& body, Stream& s) {
        if (!TakeText(body, {"snippet", "title"}, s.title) ||
            !TakeText(body, {"snippet", "description"}, s.description) ||
            !TakeText(body, {"cdn", "format"}, s.format) || !TakeText(body, {"cdn", "resolution"}, s.format) ||
            !TakeText(body, {"cdn", "frameRate"}, s.frameRate) ||
            !TakeFlag(body, {"contentDetails", "isReusable"}, s.isReusable)) {
            return BadRequest("invalid", "Invalid value in the request body");
        }
        if (!OneOf(s.frameRate, kFrameRates)) return BadRequest("invalidFrameRate", "Invalid frame rate");
        std::string ingestion = "rtmp";
        if (!TakeText(body, {"cdn", "ingestionType"}, ingestion) || ingestion != "rtmp") {
            return BadRequest("invalidIngestionType", "Only rtmp ingestion is offered");
        }
        if (!OneOf(s.format, kFormats)) return BadRequest("invalidFormat", "Invalid format");
        return std::nullopt;
    }

    ScriptedAnswer InsertStream(const Call& call) {
        const std::optional<Json> body = Body(call);
        if (!body) return BadRequest("parseError", "Parse Error");
        Stream s;
        s.format.clear();
        if (auto refused = ReadStream(*body, s)) return *refused;
        if (s.title.empty()) return BadRequest("titleRequired", "Title is required");
        const int serial = ++serial_;
        char id[64], name[64];
        std::snprintf(id, sizeof id, "simulatedchannel000001%lld", 1700000000000LL + serial);
        std::snprintf(name, sizeof name, "sim%d-live-strm-%04d", serial % 10, serial);
        s.id = id;
        s.streamName = name;
        s.publishedAt = TimeText(std::time(nullptr));
        streams_[s.id] = s;
        return JsonAnswer(200, Indented(StreamJson(s, Parts(call.query.Items("part")).With("id"))));
    }

    ScriptedAnswer UpdateStream(const Call& call) {
        const std::optional<Json> body = Body(call);
        if (!body) return BadRequest("parseError", "Parse Error");
        std::string id;
        if (!TakeText(*body, {"id"}, id) || id.empty()) return BadRequest("required", "Required: id");
        const auto found = streams_.find(id);
        if (found == streams_.end()) return GoogleApiError(404, "liveStreamNotFound", "Stream not found");
        Stream changed = found->second;
        if (auto refused = ReadStream(*body, changed)) return *refused;
        found->second = changed;
        return JsonAnswer(200, Indented(StreamJson(changed, Parts(call.query.Items("part")))));
    }

    ScriptedAnswer DeleteStream(const Call& call) {
        const auto found = streams_.find(call.query.Value("id"));
        if (found == streams_.end()) return GoogleApiError(404, "liveStreamNotFound", "Stream not found");
        for (const auto& entry : broadcasts_) {
            const Broadcast& b = entry.second;
            if (b.boundStreamId == found->first && (b.lifeCycle == "testing" || b.lifeCycle == "live")) {
                return GoogleApiError(403, "liveStreamDeletionNotAllowed", "The stream is in use");
            }
        }
        streams_.erase(found);
        return TextAnswer(204, "");
    }

    // Videos of unknown ids are left out of the list, as the service does.
    ScriptedAnswer ListVideos(const Call& call) {
        if (!call.query.Get("id")) {
            return BadRequest("missingRequiredParameter", "No filter selected. Expected one of: id");
        }
        const std::set<std::string> wanted = IdsAsked(call);
        std::vector<std::string> chosen;
        for (const std::string& id : order_) {
            if (wanted.count(id)) chosen.push_back(id);
        }
        const Parts parts(call.query.Items("part"));
        return Page(call, "youtube#videoListResponse", chosen,
                    [&](const std::string& id) { return VideoJson(broadcasts_.at(id), parts); });
    }

    ScriptedAnswer UpdateVideo(const Call& call) {
        const std::optional<Json> body = Body(call);
        if (!body) return BadRequest("parseError", "Parse Error");
        std::string id;
        if (!TakeText(*body, {"id"}, id) || id.empty()) return BadRequest("required", "Required: id");
        const auto found = broadcasts_.find(id);
        if (found == broadcasts_.end()) return GoogleApiError(404, "videoNotFound", "Video not found");
        Broadcast changed = found->second;
        if (!TakeText(*body, {"snippet", "title"}, changed.title) ||
            !TakeText(*body, {"snippet", "description"}, changed.description) ||
            !TakeText(*body, {"snippet", "categoryId"}, changed.categoryId)) {
            return BadRequest("invalid", "Invalid value in the request body");
        }
        if (const Json* tags = Path(*body, {"snippet", "tags"})) {
            if (!tags->is_array()) return BadRequest("invalidTags", "Tags are a list");
            changed.tags.clear();
            for (const Json& tag : *tags) {
                if (!tag.is_string()) return BadRequest("invalidTags", "Tags are text");
                changed.tags.push_back(tag.get<std::string>());
            }
        }
        if (changed.title.empty()) return BadRequest("invalidTitle", "The title is empty");
        bool assignable = false;
        for (const Category& category : kCategories) {
            if (changed.categoryId == category.id) assignable = category.assignable;
        }
        if (!assignable) return BadRequest("invalidCategoryId", "The category cannot be assigned");
        found->second = changed;
        return JsonAnswer(200, Indented(VideoJson(changed, Parts(call.query.Items("part")))));
    }

    // By region (the region's categories) or by id (those of the ids it knows). A region
    // is one of those YouTube serves (https://developers.google.com/youtube/v3/docs/i18nRegions/list);
    // the recipes' service took any two letters.
    ScriptedAnswer Categories(const Call& call) {
        if (auto refused = OneFilter(call, {"id", "regionCode"})) return *refused;
        const std::set<std::string> wanted = IdsAsked(call);
        if (const auto region = call.query.Get("regionCode")) {
            const bool known = today_ ? OneOf(*region, kRegions)
                                      : region->size() == 2 && std::isalpha(static_cast<unsigned char>((*region)[0])) &&
                                            std::isalpha(static_cast<unsigned char>((*region)[1]));
            if (!known) return BadRequest("invalidRegionCode", "The regionCode parameter specifies an unknown region code.");
        }
        Json items = Json::array();
        for (const Category& c : kCategories) {
            if (!wanted.empty() && !wanted.count(c.id)) continue;
            items.push_back({{"kind", "youtube#videoCategory"},
                             {"etag", "sim-etag-category"},
                             {"id", c.id},
                             {"snippet",
                              {{"title", c.title},
                               {"assignable", c.assignable},
                               {"channelId", "UCBR8-60-B28hp2BmDPdntcQ"}}}});
        }
        return JsonAnswer(200, Indented({{"kind", "youtube#videoCategoryListResponse"},
                                         {"etag", "sim-etag-categories"},
                                         {"items", items}}));
    }

    const bool today_;
    QuotaLedger& quota_;  // the hub's, which outlives every service
    std::mutex mutex_;
    std::map<std::string, Broadcast> broadcasts_;
    std::vector<std::string> order_;  // broadcasts in the order they were made
    std::map<std::string, Stream> streams_;
    int serial_ = 0;
};

}  // namespace

void AddYoutubeRoutes(Router& router, Hub& hub) {
    const auto data = std::make_shared<YoutubeData>(hub.SpeaksCurrent(), hub.Quota());
    data->Routes(router);
}

}  // namespace vendrel::sim
