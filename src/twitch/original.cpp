// Twitch as the calls were first written: the v3 API at TwitchApiHost (/kraken/...) with its
// head, and the legacy stream-key page at TwitchWebHost. Every request here goes out byte
// for byte as it always has; the services behind them are gone (kraken answers 410 Gone, the
// page closed in 2014), and hosts and test servers that speak them rely on these bytes.
#include <string>
#include <string_view>

#include "core/buffer_forms.hpp"
#include "core/call_frame.hpp"
#include "core/exchange.hpp"
#include "core/ingest_cache.hpp"
#include "core/record_fields.hpp"
#include "core/text.hpp"
#include "parse/json_error.hpp"
#include "parse/json_extract.hpp"
#include "twitch/api.hpp"
#include "twitch/face.hpp"
#include "vendrel.h"

namespace vendrel::twitch {
namespace {

// The v3 head, in this order: the v3 Accept line, the JSON content type when the request
// carries a JSON body, the client ID, and the OAuth authorization when a token is given.
Request WithApiHead(Request request, const char* accessToken = nullptr, bool jsonBody = false) {
    request.Header("Accept: application/vnd.twitchtv.v3+json");
    if (jsonBody) request.Header("Content-Type: application/json");
    request.Header("Client-ID: " + GetTwitchClientId());
    if (accessToken) request.Header(std::string("Authorization: OAuth ") + accessToken);
    return request;
}

Answer GetOwnChannel(const char* accessToken) {
    return Exchange(WithApiHead(Request::Get(HttpsUrl(Setting::TwitchApiHost, "/kraken/channel")), accessToken));
}

int StreamKey(const char* accessToken, char* streamKey, unsigned int* streamKeySize) {
    const Answer answer = GetOwnChannel(accessToken);
    if (const int failed = ApiStatusResult(answer)) return failed;
    // The channel answer names "stream_key" once before the key itself.
    std::string key;
    if (JsonStringAfterSecondKey(answer.body(), "stream_key", key) == JsonResult::Found) {
        report::Secret(key);
        return WriteLengthOnSuccess(key, streamKey, streamKeySize);
    }
    return MissingOrTooSmall("", *streamKeySize);
}

int ChannelInfo(const char* accessToken, char* displayName, unsigned int* displayNameSize, char* status,
                unsigned int* statusSize, char* game, unsigned int* gameSize) {
    const Answer answer = GetOwnChannel(accessToken);
    if (const int failed = ApiStatusResult(answer)) return failed;

    std::string displayNameText, gameText, statusText;  // each empty when not found
    const bool displayNameFound = StringFound(answer, "display_name", displayNameText);
    const bool gameFound = StringFound(answer, "game", gameText);
    const bool statusFound = StringFound(answer, "status", statusText);
    const OutValue<unsigned int> values[] = {
        {displayNameText, displayNameFound, displayName, displayNameSize},
        {gameText, gameFound, game, gameSize},
        {statusText, statusFound, status, statusSize},
    };
    // All three are tested before any is copied: the caller gets all or nothing.
    if (!AllFit(values)) return ResultBufferTooSmall;
    if (!AnyFound(values)) return ResultValueMissing;
    return CopyAll(values, true);
}

int SetChannelInfo(const char* accessToken, const char* channel, const char* status, const char* game) {
    if (const int refused = CheckPathArguments({{"channel", channel}})) return refused;
    const std::string url = HttpsUrl(Setting::TwitchApiHost, "/kraken/channels/" + UrlEscaped(channel));
    const std::string body = Format("{ \"channel\": {  \"status\": \"%s\",  \"game\": \"%s\" } }",
                                    JsonEscaped(status).c_str(), JsonEscaped(game).c_str());
    const Answer answer = Exchange(WithApiHead(Request::Custom(Method::Put, url, body), accessToken, true));
    // The answer is not read: the status alone tells.
    return ApiStatusResult(answer);
}

int LegacyStreamKey(const char* login, const char* password, char* streamKey, unsigned int* streamKeySize) {
    report::Secret(password);
    const Answer answer = Exchange(Request::PlainGet(HttpUrl(
        Setting::TwitchWebHost, "/live/stream_key?login=" + UrlEscaped(login) + "&password=" + UrlEscaped(password))));
    if (const int failed = MapStatus(answer, {{200, ResultOk}, {404, ResultValueMissing}}, ResultFailed)) {
        return NoteRefusal(answer, failed);
    }
    // The page's whole body is the key.
    report::Secret(answer.body());
    return WriteNeededOnShortfall(answer.body(), streamKey, streamKeySize);
}

// Reads the list from the sequence of completed strings, keys and values alike: a "name"
// string names the entry being filled, a "url_template" string completes it with the
// template's text before its first "{" (the stream-key placeholder) and lists it. The entry
// being filled stays aside until then, so a half-read object leaves no trace in the list.
// Entries past the cache's 32 are not stored.
class IngestListReader {
public:
    explicit IngestListReader(IngestCache& list) : list_(list) {}

    void OnString(std::string_view text) {
        if (list_.Full()) return;
        // The text is read up to its first zero byte, as a C string.
        const std::string_view s = text.substr(0, text.find('\0'));
        if (!expectName_ && s == "name") {
            expectName_ = true;
        } else if (expectName_) {
            CopyCut(filling_.name, s);
            expectName_ = false;
        } else if (s == "url_template") {
            expectUrl_ = true;
        } else if (expectUrl_) {
            CopyCut(filling_.url, s.substr(0, s.find('{')));
            expectUrl_ = false;
            list_.Add(filling_);
            filling_ = {};
        }
    }

private:
    IngestCache& list_;
    IngestServerEntry filling_ = {};
    bool expectName_ = false;
    bool expectUrl_ = false;
};

IngestRead ReadIngestList(IngestCache& list) {
    const Answer answer = Exchange(WithApiHead(Request::Get(HttpsUrl(Setting::TwitchApiHost, "/kraken/ingests"))));
    if (const int failed = ApiStatusResult(answer)) return {failed, false};
    IngestListReader reader(list);
    const JsonResult walk =
        JsonWalkStrings(answer.body(), [&](std::string_view text, std::size_t) { reader.OnString(text); });
    list.SwapFirstAndLast();
    // Entries completed before a rejected byte stay listed; the document may end early.
    return {walk == JsonResult::Accepted ? ResultOk : ResultFailed, true};
}

// The v3 API's error answers: "error" the reason, "message" the message.
JsonErrorText RefusalText(std::string_view body) { return JsonErrorMembers(body, "error", "message"); }

// The original API had no such calls; today's face has them.
int TodayOnly() {
    report::Refusal("a call of today's Twitch API only: nothing was sent (ServiceApi is original)");
    return ResultInvalidArgument;
}
int RevokeToken(const char*, const char*) { return TodayOnly(); }
int SearchCategories(const char*, const char*, TwitchCategory*, int*) { return TodayOnly(); }
int StreamStatus(const char*, const char*, TwitchStreamStatus*) { return TodayOnly(); }

}  // namespace

const Face kOriginalFace = {
    StreamKey,       ChannelInfo, SetChannelInfo, LegacyStreamKey, ReadIngestList, RefusalText,
    RevokeToken,     SearchCategories, StreamStatus,
};

}  // namespace vendrel::twitch
