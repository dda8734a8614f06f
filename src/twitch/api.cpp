// The Twitch client identity, and what the requests of both faces share.
#include "core/call_frame.hpp"
#include "twitch/api.hpp"

#include "core/call_report.hpp"
#include "core/settings.hpp"
#include "core/text.hpp"
#include "parse/json_error.hpp"
#include "parse/json_extract.hpp"
#include "twitch/face.hpp"
#include "vendrel.h"
#include <utility>

namespace vendrel::twitch {

int ApiStatusResult(const Answer& answer) {
    return NoteRefusal(answer,
                       MapStatus(answer, {{200, ResultOk}, {401, ResultUnauthorized}}, ResultFailed));
}

int NoteRefusal(const Answer& answer, int result) {
    if (result == ResultOk || !answer.Completed()) return result;
    const JsonErrorText error = CallFace().refusalText(answer.body());
    report::ServiceError(error.reason, error.message);
    return result;
}

bool StringFound(const Answer& answer, const char* key, std::string& text) {
    return JsonStringAfterKey(answer.body(), key, text) == JsonResult::Found;
}

Form& Form::Add(const char* name, std::string_view value) {
    if (!text_.empty()) text_ += '&';
    text_ += name;
    text_ += '=';
    text_ += UrlEscaped(value);
    return *this;
}

Answer PostToId(const char* path, const Form& form) {
    return Exchange(Request::Post(HttpsUrl(Setting::TwitchIdHost, path), form.Text()));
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

bool HasControlCharacter(const char* text) {
    for (; *text; ++text) {
        const unsigned char c = static_cast<unsigned char>(*text);
        if (c < 0x20 || c == 0x7F) return true;
    }
    return false;
}

int RefuseControlCharacters(const char* argument, const char* value) {
    if (!HasControlCharacter(value)) return ResultOk;
    report::Refusal(Format("%s holds a line break or another control character (a trailing newline?): nothing "
                           "was sent",
                           argument));
    return ResultInvalidArgument;
}

int RequireClientId() {
    if (!GetTwitchClientId().empty()) return ResultOk;
    report::Step("client ID (none set: SetTwitchClientId)");
    return ResultInvalidArgument;
}

int HelixStatusResult(const Answer& answer, bool noContentIsSuccess) {
    const int noContent = noContentIsSuccess ? ResultOk : ResultFailed;
    return NoteRefusal(answer, MapStatus(answer,
                                         {{200, ResultOk},
                                          {204, noContent},
                                          {401, ResultUnauthorized},
                                          {429, ResultRateLimited}},
                                         ResultFailed));
}

HelixAnswer HelixGet(const std::string& pathAndQuery, const char* accessToken) {
    Answer answer = Exchange(WithHelixHead(Request::Get(HelixUrl(pathAndQuery)), accessToken));
    const int result = HelixStatusResult(answer);
    return {std::move(answer), result};
}

}  // namespace vendrel::twitch

extern "C" VENDREL_API int VENDREL_CALL SetTwitchClientId(const char* clientId) {
    return vendrel::ReportedCall("SetTwitchClientId", [&]() -> int {
        // It goes into the Client-Id header of every Helix request, as the settings' values go
        // into theirs: refused when it is set, not at each call.
        if (clientId && vendrel::twitch::HasControlCharacter(clientId)) {
            vendrel::report::Refusal("the client ID holds a control character; the old value is kept");
            return ResultInvalidArgument;
        }
        return vendrel::ChangeTwitchClientId(clientId);
    });
}
