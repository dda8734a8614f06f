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
#include <chrono>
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
constexpr char kRtmpsIngestAddress[] = "rtmps://a.rtmps.youtube.sim.invalid/live2";
constexpr char kRtmpsBackupAddress[] = "rtmps://b.rtmps.youtube.sim.invalid/live2?backup=1";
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

// The members hold what a new broadcast is given when a request leaves them out, and what an
// update that names their part puts back (https://developers.google.com/youtube/v3/live/docs/liveBroadcasts#properties).
struct Broadcast {
    std::string id, title, description, privacy = "private";
    std::string scheduledStart, scheduledEnd, publishedAt;
    std::string lifeCycle = "ready";  // created until a stream is bound
    std::string boundStreamId;
    bool enableDvr = true, enableEmbed = true, recordFromStart = true, enableMonitor = true;
    long long streamDelayMs = 0;
    bool enableAutoStart = false, enableAutoStop = false, enableClosedCaptions = false;
    std::string latency = "normal";  // contentDetails.latencyPreference
    std::optional<bool> selfDeclaredMadeForKids;  // settable on insert only
    bool isDefault = false;
    // A transition to testing or live passes through testStarting or liveStarting; the
    // broadcast shows that state until this moment.
    std::chrono::steady_clock::time_point settles{};
    // The video side (https://developers.google.com/youtube/v3/docs/videos#resource).
    std::string categoryId = "20";
    std::vector<std::string> tags;
    std::string defaultLanguage, defaultAudioLanguage;
    bool embeddable = true, publicStatsViewable = true;
    std::string license = "youtube";
};

struct Stream {
    std::string id, title, description, format = "720p", frameRate = "30fps", streamName, publishedAt;
    std::string ingestionType = "rtmp";
    std::string status = "ready";  // the recipes' service: moved by the transitions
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

// How long a broadcast shows testStarting or liveStarting after its transition.
constexpr auto kStartingTime = std::chrono::milliseconds(500);

// The state a broadcast shows: a starting state once its moment has passed is the state it
// led to.
std::string LifeCycle(const Broadcast& b) {
    if (std::chrono::steady_clock::now() < b.settles) return b.lifeCycle;
    if (b.lifeCycle == "testStarting") return "testing";
    if (b.lifeCycle == "liveStarting") return "live";
    return b.lifeCycle;
}

// Today's answers carry what the resource describes beside what the recipes read: the
// latency preference, the made-for-kids flags and the live chat
// (https://developers.google.com/youtube/v3/live/docs/liveBroadcasts#resource).
Json BroadcastJson(const Broadcast& b, const Parts& parts, bool today) {
    const std::string state = LifeCycle(b);
    Json json = {{"kind", "youtube#liveBroadcast"}, {"etag", "sim-etag-" + b.id}, {"id", b.id}};
    if (parts.Has("snippet")) {
        Json snippet = {{"publishedAt", b.publishedAt},
                        {"channelId", kChannelId},
                        {"title", b.title},
                        {"description", b.description},
                        {"scheduledStartTime", b.scheduledStart}};
        if (!b.scheduledEnd.empty()) snippet["scheduledEndTime"] = b.scheduledEnd;
        snippet["isDefaultBroadcast"] = b.isDefault;
        if (today) snippet["liveChatId"] = "KicKGFVD" + b.id;
        json["snippet"] = snippet;
    }
    if (parts.Has("status")) {
        Json status = {
            {"lifeCycleStatus", state},
            {"privacyStatus", b.privacy},
            {"recordingStatus", state == "live" ? "recording" : state == "complete" ? "recorded" : "notRecording"}};
        if (today) {
            status["madeForKids"] = b.selfDeclaredMadeForKids.value_or(false);
            if (b.selfDeclaredMadeForKids) status["selfDeclaredMadeForKids"] = *b.selfDeclaredMadeForKids;
        }
        json["status"] = status;
    }
    if (parts.Has("contentDetails")) {
        Json details = Json::object();
        if (!b.boundStreamId.empty()) details["boundStreamId"] = b.boundStreamId;
        details["monitorStream"] = {{"enableMonitorStream", b.enableMonitor},
                                    {"broadcastStreamDelayMs", today ? b.streamDelayMs : 0}};
        details["enableEmbed"] = b.enableEmbed;
        details["enableDvr"] = b.enableDvr;
        details["enableAutoStart"] = b.enableAutoStart;
        details["enableAutoStop"] = b.enableAutoStop;
        details["enableContentEncryption"] = false;
        details["startWithSlate"] = false;
        details["recordFromStart"] = b.recordFromStart;
        details["enableClosedCaptions"] = today ? b.enableClosedCaptions : false;
        details["enableLowLatency"] = today ? b.latency == "low" : true;
        if (today) details["latencyPreference"] = b.latency;
        details["projection"] = "rectangular";
        json["contentDetails"] = details;
    }
    return json;
}

// Today's answers give the RTMPS addresses beside the RTMP ones, the ingestion type asked
// for, and the stream's health as the encoder's feed makes it
// (https://developers.google.com/youtube/v3/live/docs/liveStreams#resource).
Json StreamJson(const Stream& s, const Parts& parts, const EncoderBoard::Feed* feed) {
    const bool today = feed != nullptr;
    Json json = {{"kind", "youtube#liveStream"}, {"etag", "sim-etag-" + s.id}, {"id", s.id}};
    if (parts.Has("snippet")) {
        json["snippet"] = {{"publishedAt", s.publishedAt},
                           {"channelId", kChannelId},
                           {"title", s.title},
                           {"description", s.description},
                           {"isDefaultStream", s.isDefault}};
    }
    if (parts.Has("cdn")) {
        Json ingestion = {{"streamName", s.streamName},
                          {"ingestionAddress", kIngestAddress},
                          {"backupIngestionAddress", kBackupAddress}};
        if (today) {
            ingestion["rtmpsIngestionAddress"] = kRtmpsIngestAddress;
            ingestion["rtmpsBackupIngestionAddress"] = kRtmpsBackupAddress;
        }
        json["cdn"] = {{"format", s.format},
                       {"ingestionType", today ? s.ingestionType : "rtmp"},
                       {"ingestionInfo", ingestion},
                       {"resolution", s.format},
                       {"frameRate", s.frameRate}};
    }
    if (parts.Has("contentDetails")) json["contentDetails"] = {{"isReusable", s.isReusable}};
    if (parts.Has("status")) {
        if (!today) {
            json["status"] = {{"streamStatus", s.status},
                              {"healthStatus", {{"status", s.status == "active" ? "good" : "noData"}}}};
        } else {
            using State = EncoderBoard::Feed::State;
            const bool sending = feed->state == State::Sending;
            Json issues = Json::array();
            if (sending && feed->health != "good") {
                // The kinds of issue an ingest server reports
                // (https://developers.google.com/youtube/v3/live/docs/liveStreams#status.healthStatus.configurationIssues[].type).
                const bool bad = feed->health == "bad";
                issues.push_back({{"type", bad ? "bitrateLow" : "gopSizeLong"},
                                  {"severity", bad ? "error" : "warning"},
                                  {"reason", bad ? "Video bitrate low" : "Keyframe frequency too long"},
                                  {"description", bad ? "The stream's video bitrate is lower than recommended."
                                                      : "The stream's keyframes are further apart than recommended."}});
            }
            json["status"] = {
                {"streamStatus", sending ? "active" : feed->state == State::Stopped ? "inactive" : "ready"},
                {"healthStatus",
                 {{"status", sending ? feed->health : "noData"},
                  {"lastUpdateTimeSeconds", std::to_string(UnixTime())},
                  {"configurationIssues", issues}}}};
        }
    }
    return json;
}

// A broadcast is a video: they share id, title, description, privacy and the made-for-kids
// flags (https://developers.google.com/youtube/v3/docs/videos#resource).
Json VideoJson(const Broadcast& b, const Parts& parts, bool today) {
    const std::string state = LifeCycle(b);
    Json json = {{"kind", "youtube#video"}, {"etag", "sim-etag-" + b.id}, {"id", b.id}};
    if (parts.Has("snippet")) {
        Json snippet = {{"publishedAt", b.publishedAt},
                        {"channelId", kChannelId},
                        {"title", b.title},
                        {"description", b.description},
                        {"channelTitle", kChannelTitle}};
        if (!b.tags.empty()) snippet["tags"] = b.tags;
        snippet["categoryId"] = b.categoryId;
        snippet["liveBroadcastContent"] = state == "live" ? "live" : state == "complete" ? "none" : "upcoming";
        if (today && !b.defaultLanguage.empty()) snippet["defaultLanguage"] = b.defaultLanguage;
        if (today && !b.defaultAudioLanguage.empty()) snippet["defaultAudioLanguage"] = b.defaultAudioLanguage;
        json["snippet"] = snippet;
    }
    if (today && parts.Has("status")) {
        Json status = {{"uploadStatus", "processed"},
                       {"privacyStatus", b.privacy},
                       {"license", b.license},
                       {"embeddable", b.embeddable},
                       {"publicStatsViewable", b.publicStatsViewable},
                       {"madeForKids", b.selfDeclaredMadeForKids.value_or(false)}};
        if (b.selfDeclaredMadeForKids) status["selfDeclaredMadeForKids"] = *b.selfDeclaredMadeForKids;
        json["status"] = status;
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

// An error of the live API's own, in its domain ("youtube.liveBroadcast", "youtube.liveStream")
// as the live API's errors page lists them (https://developers.google.com/youtube/v3/live/docs/errors).
ScriptedAnswer LiveError(int status, const char* domain, const std::string& reason, const std::string& message) {
    return JsonAnswer(status, Indented(GoogleApiErrorBody(status, domain, reason, message)));
}
ScriptedAnswer BroadcastError(int status, const std::string& reason, const std::string& message) {
    return LiveError(status, "youtube.liveBroadcast", reason, message);
}
ScriptedAnswer StreamError(int status, const std::string& reason, const std::string& message) {
    return LiveError(status, "youtube.liveStream", reason, message);
}
// A value outside an enumeration, as Google's API front end refuses it (seen answered as
// {"reason": "invalid", "message": "Invalid value at 'broadcast_status' (TYPE_ENUM), ..."}).
ScriptedAnswer NotInEnum(const std::string& field, const std::string& value) {
    return BadRequest("invalid", "Invalid value at '" + field + "' (TYPE_ENUM), \"" + value + "\"");
}

// Characters, not bytes: the references count a title's and a description's length so.
std::size_t Characters(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The moment an RFC 3339 time names ("2024-05-01T12:00:00Z", with a fraction or an offset),
// or nothing when it is not such a time.
std::optional<std::time_t> MomentOf(const std::string& text) {
    int year, month, day, hour, minute, second, used = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second,
                    &used) != 6 ||
        used != 19 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
        return std::nullopt;
    }
    std::size_t at = 19;
    if (at < text.size() && text[at] == '.') {
        const std::size_t digits = text.find_first_not_of("0123456789", at + 1);
        if (digits == at + 1) return std::nullopt;
        at = digits == std::string::npos ? text.size() : digits;
    }
    long offset = 0;
    const std::string zone = text.substr(at);
    if (zone == "Z" || zone == "z") {
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':' &&
               std::isdigit(static_cast<unsigned char>(zone[1])) && std::isdigit(static_cast<unsigned char>(zone[2])) &&
               std::isdigit(static_cast<unsigned char>(zone[4])) && std::isdigit(static_cast<unsigned char>(zone[5]))) {
        offset = (std::stol(zone.substr(1, 2)) * 60 + std::stol(zone.substr(4, 2))) * 60;
        if (zone[0] == '-') offset = -offset;
    } else {
        return std::nullopt;
    }
    std::tm utc{};
    utc.tm_year = year - 1900;
    utc.tm_mon = month - 1;
    utc.tm_mday = day;
    utc.tm_hour = hour;
    utc.tm_min = minute;
    utc.tm_sec = second;
    return timegm(&utc) - offset;
}

// The simulator and its clients share one clock; this is room for the moment a request
// takes to arrive, not for clocks that differ.
constexpr std::time_t kStartTolerance = 10;

// The named part of a request body, or an empty object when the request does not name the
// part or the body leaves it out.
const Json& NamedPart(const Json& body, const Parts& parts, const char* part) {
    static const Json kNothing = Json::object();
    const Json* found = parts.Has(part) ? Member(body, part) : nullptr;
    return found && found->is_object() ? *found : kNothing;
}

ScriptedAnswer QuotaExceeded() {
    return JsonAnswer(403, Indented(GoogleApiErrorBody(
                               403, "youtube.quota", "quotaExceeded",
                               "The request cannot be completed because you have exceeded your quota.")));
}

class YoutubeData : public std::enable_shared_from_this<YoutubeData> {
public:
    YoutubeData(bool today, QuotaLedger& quota, EncoderBoard& encoders, std::function<bool(const Call&)> authorized)
        : today_(today), quota_(quota), encoders_(encoders), authorized_(std::move(authorized)) {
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

    bool HasStreamKey(const std::string& key) {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::any_of(streams_.begin(), streams_.end(),
                           [&](const auto& entry) { return entry.second.streamName == key; });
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
            if (!authorized_(call)) return GoogleApiError(401, "authError", "Invalid Credentials");
            if (!quota_.Affords(cost)) return QuotaExceeded();
            const ScriptedAnswer answer = [&] {
                if (call.request.method != "DELETE" && Parts(call.query.Items("part")).Empty()) {
                    return BadRequest("required", "Required parameter: part");
                }
                std::lock_guard<std::mutex> lock(mutex_);
                if (today_) FollowEncoders();
                return (this->*method)(call);
            }();
            quota_.Charge(name, answer.status / 100 == 2 ? cost : 1);
            return answer;
        };
    }

    Json BroadcastOut(const Broadcast& b, const Parts& parts) const { return BroadcastJson(b, parts, today_); }
    Json VideoOut(const Broadcast& b, const Parts& parts) const { return VideoJson(b, parts, today_); }
    Json StreamOut(const Stream& s, const Parts& parts) const {
        const EncoderBoard::Feed feed = encoders_.FeedOf(s.streamName);
        return StreamJson(s, parts, today_ ? &feed : nullptr);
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
        if (filter == "active") {
            return state == "live" || state == "testing" || state == "liveStarting" || state == "testStarting";
        }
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
            if (filter && !InFilter(*filter, LifeCycle(b))) continue;
            if (isDefault && !b.isDefault) continue;
            chosen.push_back(id);
        }
        const Parts parts(call.query.Items("part"));
        return Page(call, "youtube#liveBroadcastListResponse", chosen,
                    [&](const std::string& id) { return BroadcastOut(broadcasts_.at(id), parts); });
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

    // Today's service: what a request may set in each part it names, and what it must
    // (https://developers.google.com/youtube/v3/live/docs/liveBroadcasts/insert; the update
    // "will override the existing values for all of the mutable properties that are contained
    // in any parts that the parameter value specifies",
    // https://developers.google.com/youtube/v3/live/docs/liveBroadcasts/update). A start in
    // the past is refused while the broadcast is still to come.
    static std::optional<ScriptedAnswer> ReadSnippet(const Json& snippet, Broadcast& b, bool upcoming) {
        const Json* title = Member(snippet, "title");
        const Json* description = Member(snippet, "description");
        const Json* start = Member(snippet, "scheduledStartTime");
        const Json* end = Member(snippet, "scheduledEndTime");
        for (const Json* text : {title, description, start, end}) {
            if (text && !text->is_string()) return BadRequest("invalid", "Invalid value in the snippet");
        }
        if (!title) return BroadcastError(400, "titleRequired", "The liveBroadcast resource must specify the snippet.title property.");
        b.title = title->get<std::string>();
        if (b.title.empty() || Characters(b.title) > 100) {
            return BroadcastError(400, "invalidTitle",
                                  "The property's value must be between 1 and 100 characters long.");
        }
        b.description = description ? description->get<std::string>() : std::string();
        if (Characters(b.description) > 5000) {
            return BroadcastError(400, "invalidDescription", "The property's value can contain up to 5000 characters.");
        }
        if (!start) {
            return BroadcastError(400, "scheduledStartTimeRequired",
                                  "The liveBroadcast resource must specify the snippet.scheduledStartTime property.");
        }
        b.scheduledStart = start->get<std::string>();
        const std::optional<std::time_t> begins = MomentOf(b.scheduledStart);
        if (!begins || (upcoming && *begins < std::time(nullptr) - kStartTolerance)) {
            return BroadcastError(400, "invalidScheduledStartTime", "The scheduled start time must be in the future.");
        }
        b.scheduledEnd = end ? end->get<std::string>() : std::string();
        if (end) {
            const std::optional<std::time_t> ends = MomentOf(b.scheduledEnd);
            if (!ends || *ends <= *begins) {
                return BroadcastError(400, "invalidScheduledEndTime",
                                      "The scheduled end time must follow the scheduled start time.");
            }
        }
        return std::nullopt;
    }

    // The privacy, required on insert and back to its default ("private") when an update of
    // the status leaves it out; the made-for-kids choice is made on insert only
    // (https://developers.google.com/youtube/v3/live/revision_history, 21 September 2020).
    static std::optional<ScriptedAnswer> ReadStatus(const Json& status, Broadcast& b, bool insert) {
        const Json* privacy = Member(status, "privacyStatus");
        const Json* kids = Member(status, "selfDeclaredMadeForKids");
        if (kids && !insert) {
            return BroadcastError(400, "invalidValue",
                                  "status.selfDeclaredMadeForKids can be set when the broadcast is inserted only.");
        }
        if (kids && !kids->is_boolean()) return BadRequest("invalid", "Invalid value for status.selfDeclaredMadeForKids");
        if (kids) b.selfDeclaredMadeForKids = kids->get<bool>();
        if (!privacy && insert) {
            return BroadcastError(400, "privacyStatusRequired", "The liveBroadcast resource must specify a privacy status.");
        }
        b.privacy = privacy && privacy->is_string() ? privacy->get<std::string>() : privacy ? "" : "private";
        if (!OneOf(b.privacy, kPrivacies)) {
            return BroadcastError(400, "invalidPrivacyStatus",
                                  "The liveBroadcast resource contained an invalid value for the status.privacy_status property.");
        }
        return std::nullopt;
    }

    // Every member of the part, each back to its default when left out. latencyPreference is
    // one of three words; the older enableLowLatency, where both are sent, must say the same
    // (true for low, false otherwise), and ultra-low latency takes no closed captions
    // (https://developers.google.com/youtube/v3/live/docs/liveBroadcasts#contentDetails.latencyPreference).
    static std::optional<ScriptedAnswer> ReadContentDetails(const Json& details, Broadcast& b) {
        const Broadcast defaults;
        b.enableAutoStart = defaults.enableAutoStart;
        b.enableAutoStop = defaults.enableAutoStop;
        b.enableClosedCaptions = defaults.enableClosedCaptions;
        b.enableDvr = defaults.enableDvr;
        b.enableEmbed = defaults.enableEmbed;
        b.recordFromStart = defaults.recordFromStart;
        b.enableMonitor = defaults.enableMonitor;
        b.streamDelayMs = defaults.streamDelayMs;
        bool lowLatency = false;
        const bool flags = TakeFlag(details, {"enableAutoStart"}, b.enableAutoStart) &&
                           TakeFlag(details, {"enableAutoStop"}, b.enableAutoStop) &&
                           TakeFlag(details, {"enableClosedCaptions"}, b.enableClosedCaptions) &&
                           TakeFlag(details, {"enableDvr"}, b.enableDvr) &&
                           TakeFlag(details, {"enableEmbed"}, b.enableEmbed) &&
                           TakeFlag(details, {"recordFromStart"}, b.recordFromStart) &&
                           TakeFlag(details, {"monitorStream", "enableMonitorStream"}, b.enableMonitor) &&
                           TakeFlag(details, {"enableLowLatency"}, lowLatency);
        const Json* delay = Path(details, {"monitorStream", "broadcastStreamDelayMs"});
        if (!flags || (delay && !(delay->is_number_unsigned() || delay->is_number_integer()))) {
            return BadRequest("invalid", "Invalid value in contentDetails");
        }
        if (delay) b.streamDelayMs = std::max<long long>(0, delay->get<long long>());
        const Json* preference = Member(details, "latencyPreference");
        const bool lowSent = Member(details, "enableLowLatency") != nullptr;
        if (preference) {
            const std::string word = preference->is_string() ? preference->get<std::string>() : preference->dump();
            if (!preference->is_string() || !OneOf(word, {"normal", "low", "ultraLow"})) {
                return NotInEnum("resource.content_details.latency_preference", word);
            }
            if (lowSent && lowLatency != (word == "low")) {
                return BroadcastError(400, "invalidLatencyPreferenceOptions",
                                      "enableLowLatency does not match latencyPreference.");
            }
            b.latency = word;
        } else {
            b.latency = lowLatency ? "low" : "normal";
        }
        if (b.latency == "ultraLow" && b.enableClosedCaptions) {
            return BroadcastError(400, "invalidLatencyPreferenceOptions",
                                  "Not all settings are supported with this latency preference.");
        }
        return std::nullopt;
    }

    ScriptedAnswer InsertBroadcastToday(const Call& call, const Json& body) {
        const Parts parts(call.query.Items("part"));
        Broadcast b;
        b.lifeCycle = "created";
        if (auto refused = ReadSnippet(NamedPart(body, parts, "snippet"), b, true)) return *refused;
        if (auto refused = ReadStatus(NamedPart(body, parts, "status"), b, true)) return *refused;
        if (auto refused = ReadContentDetails(NamedPart(body, parts, "contentDetails"), b)) return *refused;
        b.id = NextId("simBcast", 3);
        b.publishedAt = TimeText(std::time(nullptr));
        broadcasts_[b.id] = b;
        order_.push_back(b.id);
        return JsonAnswer(200, Indented(BroadcastOut(b, parts.With("id"))));
    }

    ScriptedAnswer UpdateBroadcastToday(const Call& call, const Json& body, Broadcast& stored) {
        const Parts parts(call.query.Items("part"));
        Broadcast changed = stored;
        const std::string state = LifeCycle(stored);
        const bool upcoming = state == "created" || state == "ready";
        if (parts.Has("snippet")) {
            if (auto refused = ReadSnippet(NamedPart(body, parts, "snippet"), changed, upcoming)) return *refused;
        }
        if (parts.Has("status")) {
            if (auto refused = ReadStatus(NamedPart(body, parts, "status"), changed, false)) return *refused;
        }
        if (parts.Has("contentDetails")) {
            if (auto refused = ReadContentDetails(NamedPart(body, parts, "contentDetails"), changed)) return *refused;
        }
        stored = changed;
        return JsonAnswer(200, Indented(BroadcastOut(changed, parts)));
    }

    ScriptedAnswer InsertBroadcast(const Call& call) {
        const std::optional<Json> body = Body(call);
        if (!body) return BadRequest("parseError", "Parse Error");
        if (today_) return InsertBroadcastToday(call, *body);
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
        return JsonAnswer(200, Indented(BroadcastOut(b, Parts(call.query.Items("part")).With("id"))));
    }

    ScriptedAnswer UpdateBroadcast(const Call& call) {
        const std::optional<Json> body = Body(call);
        if (!body) return BadRequest("parseError", "Parse Error");
        std::string id;
        if (!TakeText(*body, {"id"}, id) || id.empty()) return BadRequest("required", "Required: id");
        const auto found = broadcasts_.find(id);
        if (found == broadcasts_.end()) return GoogleApiError(404, "liveBroadcastNotFound", "Broadcast not found");
        if (today_) return UpdateBroadcastToday(call, *body, found->second);
        Broadcast changed = found->second;
        if (auto refused = ReadBroadcast(*body, changed)) return *refused;
        found->second = changed;
        return JsonAnswer(200, Indented(BroadcastOut(changed, Parts(call.query.Items("part")))));
    }

    ScriptedAnswer DeleteBroadcast(const Call& call) {
        const auto found = broadcasts_.find(call.query.Value("id"));
        if (found == broadcasts_.end()) return GoogleApiError(404, "liveBroadcastNotFound", "Broadcast not found");
        // A broadcast on air stays until it is complete
        // (https://developers.google.com/youtube/v3/live/docs/errors#liveBroadcasts_youtube.liveBroadcasts.delete).
        const std::string state = found->second.lifeCycle;
        if (today_ && (state == "live" || state == "liveStarting")) {
            return BroadcastError(403, "liveBroadcastDeletionNotAllowed",
                                  "The current status of the live broadcast does not allow it to be deleted.");
        }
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
        return JsonAnswer(200, Indented(BroadcastOut(b, Parts(call.query.Items("part")))));
    }

    // testing (from ready, with a stream bound), live (from testing, or from ready when the
    // broadcast has no monitor stream), complete (from testing or live). Playing the recipes'
    // service, the bound stream is taken to receive data while the broadcast is tested or
    // live. Today's service moves to testing or live only while the bound stream is active
    // (an encoder sends to it), passing through testStarting or liveStarting; a transition
    // asked meanwhile starts from where that leads
    // (https://developers.google.com/youtube/v3/live/docs/liveBroadcasts/transition).
    ScriptedAnswer Transition(const Call& call) {
        const auto found = broadcasts_.find(call.query.Value("id"));
        if (found == broadcasts_.end()) return GoogleApiError(404, "liveBroadcastNotFound", "Broadcast not found");
        Broadcast& b = found->second;
        const std::string target = call.query.Value("broadcastStatus");
        if (!OneOf(target, {"testing", "live", "complete"})) {
            return today_ ? NotInEnum("broadcast_status", target)
                          : BadRequest("invalidValue", "Invalid value for broadcastStatus");
        }
        std::string state = b.lifeCycle;
        if (state == "testStarting") state = "testing";
        if (state == "liveStarting") state = "live";
        if (target == state) return GoogleApiError(403, "redundantTransition", "Redundant transition");
        const bool allowed = (target == "testing" && state == "ready" && b.enableMonitor) ||
                             (target == "live" && (state == "testing" || (state == "ready" && !b.enableMonitor))) ||
                             (target == "complete" && (state == "testing" || state == "live"));
        if (!allowed) return GoogleApiError(403, "invalidTransition", "Invalid transition");
        const auto stream = streams_.find(b.boundStreamId);
        if (!today_) {
            b.lifeCycle = target;
            if (stream != streams_.end()) stream->second.status = target == "complete" ? "inactive" : "active";
            return JsonAnswer(200, Indented(BroadcastOut(b, Parts(call.query.Items("part")))));
        }
        if (target != "complete" && (stream == streams_.end() || !Sending(stream->second))) {
            return BroadcastError(403, "errorStreamInactive",
                                  "The requested transition is not allowed when the stream that is bound to the "
                                  "broadcast is inactive.");
        }
        Move(b, target);
        return JsonAnswer(200, Indented(BroadcastOut(b, Parts(call.query.Items("part")))));
    }

    bool Sending(const Stream& s) const {
        return encoders_.FeedOf(s.streamName).state == EncoderBoard::Feed::State::Sending;
    }

    static void Move(Broadcast& b, const std::string& target) {
        b.lifeCycle = target == "complete" ? target : target == "testing" ? "testStarting" : "liveStarting";
        b.settles = std::chrono::steady_clock::now() + kStartingTime;
    }

    // What the encoders did since the last request: a broadcast that starts by itself goes
    // live once its stream is active, one that stops by itself completes once the stream
    // is no longer fed (https://developers.google.com/youtube/v3/live/docs/liveBroadcasts#contentDetails.enableAutoStart).
    void FollowEncoders() {
        for (auto& [id, b] : broadcasts_) {
            const auto stream = streams_.find(b.boundStreamId);
            if (stream == streams_.end()) continue;
            const EncoderBoard::Feed feed = encoders_.FeedOf(stream->second.streamName);
            const std::string state = LifeCycle(b);
            if (b.enableAutoStart && state == "ready" && feed.state == EncoderBoard::Feed::State::Sending) {
                Move(b, "live");
            } else if (b.enableAutoStop && (state == "live" || state == "liveStarting") &&
                       feed.state == EncoderBoard::Feed::State::Stopped) {
                Move(b, "complete");
            }
        }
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
                    [&](const std::string& id) { return StreamOut(streams_.at(id), parts); });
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

    // Today's service: each part the request names is replaced whole. The title, the
    // ingestion type and the resolution with its frame rate are required (the deprecated
    // cdn.format still stands for the last two); each enumeration holds only its documented
    // words, in their case (https://developers.google.com/youtube/v3/live/docs/liveStreams/insert,
    // https://developers.google.com/youtube/v3/live/docs/liveStreams#resource).
    static std::optional<ScriptedAnswer> ReadStreamToday(const Json& body, const Parts& parts, Stream& s, bool insert) {
        if (parts.Has("snippet") || insert) {
            const Json& snippet = NamedPart(body, parts, "snippet");
            const Json* title = Member(snippet, "title");
            const Json* description = Member(snippet, "description");
            if ((title && !title->is_string()) || (description && !description->is_string())) {
                return BadRequest("invalid", "Invalid value in the snippet");
            }
            if (!title) return StreamError(400, "titleRequired", "The liveStream resource must specify a value for the snippet.title property.");
            s.title = title->get<std::string>();
            if (s.title.empty() || Characters(s.title) > 128) {
                return StreamError(400, "invalidTitle", "The snippet.title property's value must be between 1 and 128 characters long.");
            }
            s.description = description ? description->get<std::string>() : std::string();
            if (Characters(s.description) > 10000) {
                return StreamError(400, "invalidDescription", "The snippet.description property's value can have up to 10000 characters.");
            }
        }
        if (parts.Has("cdn") || insert) {
            const Json* cdn = parts.Has("cdn") ? Member(body, "cdn") : nullptr;
            if (!cdn || !cdn->is_object()) return StreamError(400, "cdnRequired", "The liveStream resource must contain the cdn object.");
            std::string ingestion, resolution, frameRate, format;
            if (!TakeText(*cdn, {"ingestionType"}, ingestion) || !TakeText(*cdn, {"resolution"}, resolution) ||
                !TakeText(*cdn, {"frameRate"}, frameRate) || !TakeText(*cdn, {"format"}, format)) {
                return BadRequest("invalid", "Invalid value in the cdn");
            }
            if (!Member(*cdn, "ingestionType")) {
                return StreamError(400, "ingestionTypeRequired", "The liveStream resource must specify a value for the cdn.ingestionType property.");
            }
            if (!OneOf(ingestion, {"dash", "hls", "rtmp", "webrtc"})) {
                return StreamError(400, "invalidIngestionType", "The cdn.ingestionType property's value is invalid.");
            }
            const bool hasResolution = Member(*cdn, "resolution") != nullptr;
            const bool hasFrameRate = Member(*cdn, "frameRate") != nullptr;
            if (hasResolution && !hasFrameRate) {
                return StreamError(400, "frameRateRequired", "A cdn.resolution needs a cdn.frameRate.");
            }
            if (hasFrameRate && !hasResolution) {
                return StreamError(400, "resolutionRequired", "A cdn.frameRate needs a cdn.resolution.");
            }
            if (!hasResolution && !Member(*cdn, "format")) {
                return StreamError(400, "resolutionRequired", "The liveStream resource must specify cdn.resolution and cdn.frameRate.");
            }
            if (Member(*cdn, "format") && !OneOf(format, kFormats)) {
                return StreamError(400, "invalidFormat", "The cdn.format property value is invalid.");
            }
            if (hasResolution && !OneOf(resolution, kFormats)) {
                return StreamError(400, "invalidResolution", "The cdn.resolution property's value is invalid.");
            }
            if (hasFrameRate && !OneOf(frameRate, kFrameRates)) {
                return StreamError(400, "invalidFrameRate", "The cdn.frameRate property's value is invalid.");
            }
            s.ingestionType = ingestion;
            s.format = hasResolution ? resolution : format;
            s.frameRate = hasFrameRate ? frameRate : "30fps";
        }
        if (parts.Has("contentDetails")) {
            s.isReusable = true;
            if (!TakeFlag(NamedPart(body, parts, "contentDetails"), {"isReusable"}, s.isReusable)) {
                return BadRequest("invalid", "Invalid value for contentDetails.isReusable");
            }
        }
        return std::nullopt;
    }

    ScriptedAnswer InsertStream(const Call& call) {
        const std::optional<Json> body = Body(call);
        if (!body) return BadRequest("parseError", "Parse Error");
        Stream s;
        s.format.clear();
        if (today_) {
            if (auto refused = ReadStreamToday(*body, Parts(call.query.Items("part")), s, true)) return *refused;
        } else {
            if (auto refused = ReadStream(*body, s)) return *refused;
            if (s.title.empty()) return BadRequest("titleRequired", "Title is required");
        }
        const int serial = ++serial_;
        char id[64], name[64];
        std::snprintf(id, sizeof id, "simulatedchannel000001%lld", 1700000000000LL + serial);
        std::snprintf(name, sizeof name, "sim%d-live-strm-%04d", serial % 10, serial);
        s.id = id;
        s.streamName = name;
        s.publishedAt = TimeText(std::time(nullptr));
        streams_[s.id] = s;
        return JsonAnswer(200, Indented(StreamOut(s, Parts(call.query.Items("part")).With("id"))));
    }

    ScriptedAnswer UpdateStream(const Call& call) {
        const std::optional<Json> body = Body(call);
        if (!body) return BadRequest("parseError", "Parse Error");
        std::string id;
        if (!TakeText(*body, {"id"}, id) || id.empty()) return BadRequest("required", "Required: id");
        const auto found = streams_.find(id);
        if (found == streams_.end()) return GoogleApiError(404, "liveStreamNotFound", "Stream not found");
        Stream changed = found->second;
        if (today_) {
            if (auto refused = ReadStreamToday(*body, Parts(call.query.Items("part")), changed, false)) return *refused;
        } else if (auto refused = ReadStream(*body, changed)) {
            return *refused;
        }
        found->second = changed;
        return JsonAnswer(200, Indented(StreamOut(changed, Parts(call.query.Items("part")))));
    }

    ScriptedAnswer DeleteStream(const Call& call) {
        const auto found = streams_.find(call.query.Value("id"));
        if (found == streams_.end()) return GoogleApiError(404, "liveStreamNotFound", "Stream not found");
        // Today's service keeps a stream while a broadcast that is not complete is bound to
        // it (https://developers.google.com/youtube/v3/live/docs/liveStreams/delete); the
        // recipes' one while a bound broadcast was tested or live.
        for (const auto& entry : broadcasts_) {
            const Broadcast& b = entry.second;
            if (b.boundStreamId != found->first) continue;
            if (today_ ? LifeCycle(b) != "complete" : b.lifeCycle == "testing" || b.lifeCycle == "live") {
                return today_ ? StreamError(403, "liveStreamDeletionNotAllowed",
                                            "The stream is bound to a broadcast that is not complete.")
                              : GoogleApiError(403, "liveStreamDeletionNotAllowed", "The stream is in use");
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
                    [&](const std::string& id) { return VideoOut(broadcasts_.at(id), parts); });
    }

    // Today's videos.update replaces each part it names: a snippet without description or
    // tags clears them, and needs its title and categoryId; a status without privacy makes
    // the video private (https://developers.google.com/youtube/v3/docs/videos/update: "the
    // property's existing value will be deleted"). Titles hold 1 to 100 characters,
    // descriptions up to 5000 bytes, neither "<" nor ">"
    // (https://developers.google.com/youtube/v3/docs/videos#snippet.title).
    ScriptedAnswer UpdateVideoToday(const Call& call, const Json& body, Broadcast& stored) {
        const Parts parts(call.query.Items("part"));
        Broadcast changed = stored;
        if (parts.Has("snippet")) {
            const Json& snippet = NamedPart(body, parts, "snippet");
            std::string title, category;
            changed.description.clear();
            changed.defaultLanguage.clear();
            changed.defaultAudioLanguage.clear();
            changed.tags.clear();
            if (!TakeText(snippet, {"title"}, title) || !TakeText(snippet, {"description"}, changed.description) ||
                !TakeText(snippet, {"categoryId"}, category) ||
                !TakeText(snippet, {"defaultLanguage"}, changed.defaultLanguage) ||
                !TakeText(snippet, {"defaultAudioLanguage"}, changed.defaultAudioLanguage)) {
                return BadRequest("invalid", "Invalid value in the snippet");
            }
            if (title.empty() || Characters(title) > 100 || title.find_first_of("<>") != std::string::npos) {
                return BadRequest("invalidTitle", "The request metadata specifies an invalid video title.");
            }
            if (changed.description.size() > 5000 || changed.description.find_first_of("<>") != std::string::npos) {
                return BadRequest("invalidDescription", "The request metadata specifies an invalid video description.");
            }
            if (!Member(snippet, "categoryId")) {
                return BadRequest("invalidCategoryId", "The snippet.categoryId property must be specified with the snippet.");
            }
            changed.title = title;
            changed.categoryId = category;
            if (const Json* tags = Member(snippet, "tags")) {
                if (!tags->is_array()) return BadRequest("invalidTags", "The request metadata specifies invalid video keywords.");
                for (const Json& tag : *tags) {
                    if (!tag.is_string()) return BadRequest("invalidTags", "The request metadata specifies invalid video keywords.");
                    changed.tags.push_back(tag.get<std::string>());
                }
            }
        }
        if (parts.Has("status")) {
            const Json& status = NamedPart(body, parts, "status");
            changed.privacy = "private";
            changed.embeddable = true;
            changed.publicStatsViewable = true;
            changed.license = "youtube";
            bool kids = false;
            const bool kidsSent = Member(status, "selfDeclaredMadeForKids") != nullptr;
            if (!TakeText(status, {"privacyStatus"}, changed.privacy) || !TakeText(status, {"license"}, changed.license) ||
                !TakeFlag(status, {"embeddable"}, changed.embeddable) ||
                !TakeFlag(status, {"publicStatsViewable"}, changed.publicStatsViewable) ||
                !TakeFlag(status, {"selfDeclaredMadeForKids"}, kids)) {
                return BadRequest("invalid", "Invalid value in the status");
            }
            if (!OneOf(changed.privacy, kPrivacies)) return NotInEnum("resource.status.privacy_status", changed.privacy);
            if (!OneOf(changed.license, {"youtube", "creativeCommon"})) {
                return NotInEnum("resource.status.license", changed.license);
            }
            if (kidsSent) changed.selfDeclaredMadeForKids = kids;
        }
        if (!CategoryAssignable(changed.categoryId)) {
            return BadRequest("invalidCategoryId", "The request metadata specifies an invalid video category.");
        }
        stored = changed;
        return JsonAnswer(200, Indented(VideoOut(changed, parts)));
    }

    static bool CategoryAssignable(const std::string& id) {
        for (const Category& category : kCategories) {
            if (id == category.id) return category.assignable;
        }
        return false;
    }

    ScriptedAnswer UpdateVideo(const Call& call) {
        const std::optional<Json> body = Body(call);
        if (!body) return BadRequest("parseError", "Parse Error");
        std::string id;
        if (!TakeText(*body, {"id"}, id) || id.empty()) return BadRequest("required", "Required: id");
        const auto found = broadcasts_.find(id);
        if (found == broadcasts_.end()) return GoogleApiError(404, "videoNotFound", "Video not found");
        if (today_) return UpdateVideoToday(call, *body, found->second);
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
        return JsonAnswer(200, Indented(VideoOut(changed, Parts(call.query.Items("part")))));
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
    EncoderBoard& encoders_;  // the hub's too
    const std::function<bool(const Call&)> authorized_;
    std::mutex mutex_;
    std::map<std::string, Broadcast> broadcasts_;
    std::vector<std::string> order_;  // broadcasts in the order they were made
    std::map<std::string, Stream> streams_;
    int serial_ = 0;
};

}  // namespace

void AddYoutubeRoutes(Router& router, Hub& hub, std::function<bool(const Call&)> authorized) {
    const auto data =
        std::make_shared<YoutubeData>(hub.SpeaksCurrent(), hub.Quota(), hub.Encoders(), std::move(authorized));
    data->Routes(router);
    // The encoders may push to the keys of this channel's streams.
    hub.Encoders().SetKeyCheck([weak = std::weak_ptr<YoutubeData>(data)](const std::string& key) {
        const auto live = weak.lock();
        return live && live->HasStreamKey(key);
    });
}

}  // namespace vendrel::sim
