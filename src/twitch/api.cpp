// The Twitch client identity and the request head shared by the Twitch API calls.
#include "core/call_frame.hpp"
#include "twitch/api.hpp"

#include "core/call_report.hpp"
#include "core/settings.hpp"
#include "parse/json_error.hpp"
#include "vendrel.h"

namespace vendrel::twitch {

Request WithApiHead(Request request, const char* accessToken, bool jsonBody) {
    request.Header("Accept: application/vnd.twitchtv.v3+json");
    if (jsonBody) request.Header("Content-Type: application/json");
    request.Header("Client-ID: " + GetTwitchClientId());
    if (accessToken) request.Header(std::string("Authorization: OAuth ") + accessToken);
    return request;
}

int ApiStatusResult(const Answer& answer) {
    return NoteRefusal(answer,
                       MapStatus(answer, {{200, ResultOk}, {401, ResultUnauthorized}}, ResultFailed));
}

int NoteRefusal(const Answer& answer, int result) {
    if (result == ResultOk || !answer.Completed()) return result;
    // Today's Twitch names its refusal in a sentence ("Invalid OAuth token") beside the
    // status's word ("Unauthorized"): the sentence is the reason a host shows, the word the
    // message. The original API's answers keep the reading they always had.
    const JsonErrorText error = SpeaksCurrentApi() ? JsonErrorMembers(answer.body(), "message", "error")
                                                   : JsonErrorMembers(answer.body(), "error", "message");
    report::ServiceError(error.reason, error.message);
    return result;
}

std::string HelixUrl(std::string_view pathAndQuery) {
    std::string path = "/helix";
    path += pathAndQuery;
    return HttpsUrl(Setting::TwitchApiHost, path);
}

Request WithHelixHead(Request request, const char* accessToken) {
    request.Header(std::string("Authorization: Bearer ") + accessToken);
    request.Header("Client-Id: " + GetTwitchClientId());
    return request;
}

int RequireClientId() {
    if (!GetTwitchClientId().empty()) return ResultOk;
    report::Step("client ID (none set: SetTwitchClientId)");
    return ResultInvalidArgument;
}

int HelixStatusResult(const Answer& answer, bool noContentIsSuccess) {
    const int noContent = noContentIsSuccess ? ResultOk : ResultFailed;
    return NoteRefusal(answer, MapStatus(answer, {{200, ResultOk}, {204, noContent}, {401, ResultUnauthorized}},
                                         ResultFailed));
}

}  // namespace vendrel::twitch

extern "C" VENDREL_API int VENDREL_CALL SetTwitchClientId(const char* clientId) {
    return vendrel::ReportedCall("SetTwitchClientId", [&]() -> int {
        return vendrel::ChangeTwitchClientId(clientId);
    });
}
