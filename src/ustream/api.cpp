// The UStream request head, the channel list fetch and the walk over its channels.
#include "ustream/api.hpp"

#include "core/call_report.hpp"
#include "parse/json_error.hpp"
#include "vendrel.h"

namespace vendrel::ustream {
namespace {

// The largest channel list or broadcasting authorization answer taken.
constexpr std::size_t kChannelAnswerCap = 10240;

// Whether a refusal is read as XML: its first byte past white space is "<".
bool LooksLikeXml(std::string_view body) {
    const std::size_t first = body.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && body[first] == '<';
}

// What a JSON refusal names: the OAuth sign-in's "error" and "error_description", else the
// gateway's "msg".
JsonErrorText JsonRefusal(std::string_view body) {
    JsonErrorText error = JsonErrorMembers(body, "error", "error_description");
    if (error.message.empty()) error.message = JsonErrorMembers(body, nullptr, "msg").message;
    return error;
}

void NoteJsonRefusal(const JsonErrorText& error) { report::ServiceError(error.reason, error.message); }

void NoteXmlRefusal(const XmlDocument* document) {
    const XmlElement* error = XmlChild(document, "error");
    const XmlElement* message = XmlChild(document, "msg");
    report::ServiceError(error ? error->text : "", message ? message->text : "");
}

}  // namespace

// `accessToken` must not be null, as it is appended to a std::string. The answer is capped, so
// callers have to test PastCap before relying on the body.
Request ProtectedGet(const std::string& pathAndQuery, const char* accessToken) {
    // The first line is the service's documented request head, sent as an ordinary header.
    return Request::Capped(HttpsUrl(Setting::UStreamApiHost, pathAndQuery), kChannelAnswerCap)
        .Header("GET: /protected-resource-example HTTP/1.1")
        .Header(std::string("Authorization: Bearer ") + accessToken);
}

int FetchChannelList(const char* accessToken, Answer& answer) {
    answer = Exchange(ProtectedGet("/users/self/channels.xml", accessToken));
    if (const int failed = MapStatus(answer, {{200, ResultOk}}, ResultValueMissing)) {
        return NoteRefusal(answer, failed);
    }
    if (answer.PastCap()) return ResultFailed;
    return ResultOk;
}

int NoteRefusal(Answer& answer, int result) {
    if (result != ResultOk && answer.Completed()) NoteRefusal(answer);
    return result;
}

void NoteRefusal(Answer& answer) {
    if (!LooksLikeXml(answer.body())) {
        NoteJsonRefusal(JsonRefusal(answer.body()));
        return;
    }
    NoteXmlRefusal(XmlAnswer::InPlace(answer.data(), answer.size()).document());
}

XmlApiAnswer::XmlApiAnswer(Answer& answer)
    : xmlLooking_(LooksLikeXml(answer.body())),
      json_(xmlLooking_ ? JsonErrorText{} : JsonRefusal(answer.body())),
      xml_(XmlAnswer::InPlace(answer.data(), answer.size())) {}

void XmlApiAnswer::NoteRefusal() const {
    if (xmlLooking_) {
        NoteXmlRefusal(document());
    } else {
        NoteJsonRefusal(json_);
    }
}

int WithNoClientAsFailure(int outcome) {
    return outcome == ResultClientUnavailable ? ResultFailed : outcome;
}

const XmlElement* FirstChannel(const XmlDocument* document) {
    return XmlChild(XmlChild(document, "channels"), "array");
}

// A missing title and an empty one both come back as "", so the caller cannot tell them apart.
std::string ChannelTitle(const XmlElement* channel) {
    const XmlElement* title = XmlChild(channel, "title");
    return title ? title->text : "";
}

std::string ChannelKey(const XmlElement* channel) {
    const char* key = XmlAttribute(channel, "key");
    return key ? key : "";
}

}  // namespace vendrel::ustream
