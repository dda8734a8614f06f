// Twitch as it answers today: the Helix API at TwitchApiHost (by the broadcaster's numeric
// ID, with a user access token and the application's client ID) and the ingest list at
// TwitchIngestHost. The answers are those of Twitch's API reference
// (https://dev.twitch.tv/docs/api/reference) and video broadcast reference
// (https://dev.twitch.tv/docs/video-broadcast/reference/ingest).
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/buffer_forms.hpp"
#include "core/call_frame.hpp"
#include "core/exchange.hpp"
#include "core/ingest_cache.hpp"
#include "core/json_writer.hpp"
#include "core/record_fields.hpp"
#include "core/settings.hpp"
#include "core/text.hpp"
#include "parse/json_error.hpp"
#include "parse/json_list.hpp"
#include "twitch/api.hpp"
#include "twitch/current.hpp"
#include "twitch/face.hpp"
#include "vendrel.h"

namespace vendrel::twitch {
namespace {


// The user a users lookup names first: the token's own user without a query, the user of a
// login with "?login=". `id` is empty when the answer lists nobody.
struct HelixUser {
    int result = ResultOk;
    std::string id;
    std::string displayName;
    bool displayNameFound = false;
};
HelixUser LookUpUser(const char* accessToken, const std::string& query = {}) {
    report::Step("user");
    HelixAnswer users = HelixGet("/users" + query, accessToken);
    HelixUser user;
    user.result = users.result;
    if (user.result != ResultOk) return user;
    StringFound(users.answer, "id", user.id);
    user.displayNameFound = StringFound(users.answer, "display_name", user.displayName);
    return user;
}

int StreamKey(const char* accessToken, char* streamKey, unsigned int* streamKeySize) {
    if (const int refused = RequireClientId()) return refused;
    const HelixUser user = LookUpUser(accessToken);
    if (user.result != ResultOk) return user.result;
    if (user.id.empty()) return MissingOrTooSmall("", *streamKeySize);
    report::Step("stream key");
    const HelixAnswer keys = HelixGet("/streams/key?broadcaster_id=" + UrlEscaped(user.id), accessToken);
    if (keys.result != ResultOk) return keys.result;
    std::string key;
    if (!StringFound(keys.answer, "stream_key", key)) return MissingOrTooSmall("", *streamKeySize);
    report::Secret(key);
    return WriteLengthOnSuccess(key, streamKey, streamKeySize);
}

int ChannelInfo(const char* accessToken, char* displayName, unsigned int* displayNameSize,
                       char* status, unsigned int* statusSize, char* game, unsigned int* gameSize) {
    if (const int refused = RequireClientId()) return refused;
    const HelixUser user = LookUpUser(accessToken);
    if (user.result != ResultOk) return user.result;
    if (user.id.empty()) return ResultValueMissing;
    report::Step("channel");
    const HelixAnswer channel = HelixGet("/channels?broadcaster_id=" + UrlEscaped(user.id), accessToken);
    if (channel.result != ResultOk) return channel.result;
    std::string titleText, gameText;
    const bool titleFound = StringFound(channel.answer, "title", titleText);
    const bool gameFound = StringFound(channel.answer, "game_name", gameText);
    const OutValue<unsigned int> values[] = {
        {user.displayName, user.displayNameFound, displayName, displayNameSize},
        {gameText, gameFound, game, gameSize},
        {titleText, titleFound, status, statusSize},
    };
    if (!AllFit(values)) return ResultBufferTooSmall;
    if (!AnyFound(values)) return ResultValueMissing;
    return CopyAll(values, true);
}

// Names, as the failing step, the user or game that a lookup found nothing for. (The
// report masks the values of a request's query, so the name is kept here.)
void NoteUnknown(const char* what, const char* name) {
    report::Step(Format("%s \"%s\" unknown to Twitch", what, name).c_str());
}

// The update names the game by Twitch's ID for it; an empty game clears it.
int SetChannelInfo(const char* accessToken, const char* channel, const char* status,
                          const char* game) {
    if (const int refused = RequireClientId()) return refused;
    // The title goes into a JSON body: refused before the lookups, not after them.
    if (*status) RequireUtf8("status", status);
    const HelixUser user = LookUpUser(accessToken, "?login=" + UrlEscaped(channel));
    if (user.result != ResultOk) return user.result;
    if (user.id.empty()) {
        NoteUnknown("user", channel);
        return ResultFailed;
    }
    std::string gameId;
    if (*game) {
        report::Step("game");
        const HelixAnswer games = HelixGet("/games?name=" + UrlEscaped(game), accessToken);
        if (games.result != ResultOk) return games.result;
        if (!StringFound(games.answer, "id", gameId)) {
            // Nothing is changed: a title without its game would be half the update asked for.
            NoteUnknown("game", game);
            return ResultValueMissing;
        }
    }
    // Twitch refuses an empty title, so an empty status leaves the title as it is.
    JsonObject body;
    if (*status) body.Add("title", status);
    body.Add("game_id", gameId);
    report::Step("channel update");
    const Answer answer = Exchange(
        WithHelixHead(Request::Custom(Method::Patch,
                                              HelixUrl("/channels?broadcaster_id=" + UrlEscaped(user.id)),
                                              body.Text()),
                              accessToken)
            .Header("Content-Type: application/json"));
    return HelixStatusResult(answer, true);
}

// The stream-key page closed in 2014, and it would carry the password in clear over plain
// HTTP: today's face sends nothing.
int LegacyStreamKey(const char*, const char*, char*, unsigned int*) {
    report::Refusal("the legacy stream-key page closed in 2014 and would carry the password in clear over "
                    "plain HTTP: nothing was sent (use GetTwitchStreamKeybyImplicitGrant)");
    return ResultInvalidArgument;
}

// Where a server stands in the order the list is handed out in: Twitch's reference marks
// `default` and `priority` as reserved for its own use, and Amazon IVS, which serves Twitch's
// ingest, says what they mean: the one server with `default` true is the one to pick
// automatically, and servers with the lowest priority are to be used first
// (https://dev.twitch.tv/docs/video-broadcast/reference/ingest,
// https://docs.aws.amazon.com/ivs/latest/BroadcastSWIntegAPIReference/structures-Ingest.html).
// A server without a priority goes after those with one.
struct IngestRank {
    bool notDefault;
    long long priority;
    bool operator<(const IngestRank& other) const {
        return notDefault != other.notDefault ? !notDefault : priority < other.priority;
    }
};
IngestRank RankOf(const JsonListItem& server) {
    const std::string priority(server.Get("priority"));
    char* end = nullptr;
    const long long value = std::strtoll(priority.c_str(), &end, 10);
    const bool read = !priority.empty() && end && *end == '\0';
    return {!server.IsTrue("default"), read ? value : std::numeric_limits<long long>::max()};
}

// The list needs no credentials. Each server's base URL is its template's text before the
// stream-key placeholder: the RTMPS template's when the IngestProtocol setting asks for it.
// Ordered before the cache's 32 are taken, so that those kept are the ones to try first.
IngestRead ReadIngestList(IngestCache& list) {
    const Answer answer = Exchange(Request::Get(HttpsUrl(Setting::TwitchIngestHost, "/ingests")));
    if (const int failed = HelixStatusResult(answer)) return {failed, false};
    std::vector<JsonListItem> servers;
    const JsonResult walk = JsonListItems(answer.body(), "ingests", servers);
    const char* const templateName = GetSetting(Setting::IngestProtocol) == "rtmps" ? "url_template_secure"
                                                                                     : "url_template";
    std::stable_sort(servers.begin(), servers.end(),
                     [](const JsonListItem& a, const JsonListItem& b) { return RankOf(a) < RankOf(b); });
    for (const JsonListItem& server : servers) {
        if (list.Full()) break;
        if (!server.Has("name") || !server.Has(templateName)) continue;
        IngestServerEntry entry = {};
        const std::string_view url = server.Get(templateName);
        CopyCut(entry.name, server.Get("name"));
        CopyCut(entry.url, url.substr(0, url.find('{')));
        list.Add(entry);
    }
    return {walk == JsonResult::Accepted ? ResultOk : ResultFailed, true};
}

// Today's Twitch names its refusal in a sentence ("Invalid OAuth token") beside the status's
// word ("Unauthorized"): the sentence is the reason a host shows, the word the message.
JsonErrorText RefusalText(std::string_view body) { return JsonErrorMembers(body, "message", "error"); }

}  // namespace

const Face kCurrentFace = {
    StreamKey,          ChannelInfo,      SetChannelInfo, LegacyStreamKey, ReadIngestList, RefusalText,
    current::RevokeToken, current::SearchCategories, current::StreamStatus,
};

}  // namespace vendrel::twitch
