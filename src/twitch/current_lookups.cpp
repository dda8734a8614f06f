// The calls only today's Twitch has: sign-out at the identity service, and the category
// search and a channel's stream in Helix. Answers as Twitch's references show them:
// https://dev.twitch.tv/docs/authentication/revoke-tokens,
// https://dev.twitch.tv/docs/api/reference/#search-categories,
// https://dev.twitch.tv/docs/api/reference/#get-streams.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/call_frame.hpp"
#include "core/exchange.hpp"
#include "core/record_fields.hpp"
#include "core/text.hpp"
#include "parse/json_list.hpp"
#include "twitch/api.hpp"
#include "twitch/current.hpp"
#include "vendrel.h"

namespace vendrel::twitch::current {
namespace {

// Twitch's largest page.
constexpr int kMostPerPage = 100;

// The objects of a Helix answer's "data" list; false when the answer is not one Twitch
// would send whole (a page cut off, a proxy's error page), which is a failure, not an empty
// list.
bool ReadData(const Answer& answer, std::vector<JsonListItem>& items) {
    return JsonListItems(answer.body(), "data", items) == JsonResult::Accepted;
}

}  // namespace

int RevokeToken(const char* clientId, const char* token) {
    report::Secret(token);
    const Answer answer = PostToId("/oauth2/revoke", Form().Add("client_id", clientId).Add("token", token));
    // 400: the client is known but the token is not (Twitch's "Invalid token"); 404: no such
    // client, which is the host's to fix.
    return NoteRefusal(answer, MapStatus(answer,
                                         {{200, ResultOk}, {400, ResultUnauthorized}, {429, ResultRateLimited}},
                                         ResultFailed));
}

int SearchCategories(const char* accessToken, const char* query, TwitchCategory* results, int* count) {
    if (const int refused = RequireClientId()) return refused;
    const int first = std::min(*count, kMostPerPage);
    const HelixAnswer found = HelixGet(
        "/search/categories?query=" + UrlEscaped(query) + "&first=" + std::to_string(first), accessToken);
    if (found.result != ResultOk) return found.result;
    std::vector<JsonListItem> items;
    if (!ReadData(found.answer, items)) return ResultFailed;
    std::vector<TwitchCategory> categories;
    for (const JsonListItem& item : items) {
        if (static_cast<int>(categories.size()) == first) break;
        if (!item.Has("id") || !item.Has("name")) continue;
        TwitchCategory category{};
        // An ID cut short would name another category, or none.
        if (!CopyWhole(category.id, item.Get("id"))) return ResultBufferTooSmall;
        CopyCutAtCharacter(category.name, item.Get("name"));
        categories.push_back(category);
    }
    std::copy(categories.begin(), categories.end(), results);
    *count = static_cast<int>(categories.size());
    return ResultOk;
}

int StreamStatus(const char* accessToken, const char* channel, TwitchStreamStatus* status) {
    if (const int refused = RequireClientId()) return refused;
    const HelixAnswer streams = HelixGet("/streams?user_login=" + UrlEscaped(channel), accessToken);
    if (streams.result != ResultOk) return streams.result;
    std::vector<JsonListItem> items;
    if (!ReadData(streams.answer, items)) return ResultFailed;
    // Twitch lists a stream only while it is live.
    TwitchStreamStatus filled{};
    if (!items.empty()) {
        const JsonListItem& stream = items.front();
        filled.live = 1;
        filled.viewerCount = LeadingInteger(std::string(stream.Get("viewer_count")).c_str());
        if (!CopyWhole(filled.startedAt, stream.Get("started_at"))) return ResultBufferTooSmall;
        CopyCutAtCharacter(filled.title, stream.Get("title"));
        CopyCutAtCharacter(filled.gameName, stream.Get("game_name"));
    }
    *status = filled;
    return ResultOk;
}

}  // namespace vendrel::twitch::current
