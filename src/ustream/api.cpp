// The UStream request head, the channel list fetch and the walk over its channels.
#include "ustream/api.hpp"

#include "core/call_report.hpp"
#include "parse/json_error.hpp"
#include "vendrel.h"

namespace vendrel::ustream {
namespace {

// The largest channel list or broadcasting authorization answer taken.
constexpr std::size_t kChannelAnswerCap = 10240;

}  // namespace

Request ProtectedGet(const std::string& pathAndQuery, const char* accessToken) {
    // The first line is the service's documented request head, sent as an ordinary header.
    return Request::Capped(HttpsUrl(Setting::UStreamApiHost, pathAndQuery), kChannelAnswerCap)
        .Header("GET: /protected-resource-example HTTP/1.1")
        .Header(std::string("Authorization: Bearer ") + accessToken);
}

int FetchChannelList(const char* accessToken, std::string& answer) {
    const Answer reply = Exchange(ProtectedGet("/users/self/channels.xml", accessToken));
    if (const int failed = MapStatus(reply, {{200, ResultOk}}, ResultValueMissing)) {
        return NoteRefusal(reply, failed);
    }
    if (reply.PastCap()) return ResultFailed;
    answer.assign(reply.body());
    return ResultOk;
}

int NoteRefusal(const Answer& answer, int result) {
    if (result != ResultOk && answer.Completed()) NoteRefusal(answer.body());
    return result;
}

void NoteRefusal(std::string_view body) {
    const std::size_t first = body.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && body[first] == '<') {
        const XmlAnswer answer(body);
        const XmlElement* error = XmlChild(answer.document(), "error");
        const XmlElement* message = XmlChild(answer.document(), "msg");
        report::ServiceError(error ? error->text : "", message ? message->text : "");
        return;
    }
    JsonErrorText error = JsonErrorMembers(body, "error", "error_description");
    if (error.message.empty()) error.message = JsonErrorMembers(body, nullptr, "msg").message;
    report::ServiceError(error.reason, error.message);
}

int WithNoClientAsFailure(int outcome) {
    return outcome == ResultClientUnavailable ? ResultFailed : outcome;
}

const XmlElement* FirstChannel(const XmlDocument* document) {
    return XmlChild(XmlChild(document, "channels"), "array");
}

std::string ChannelTitle(const XmlElement* channel) {
    const XmlElement* title = XmlChild(channel, "title");
    return title ? title->text : "";
}

std::string ChannelKey(const XmlElement* channel) {
    const char* key = XmlAttribute(channel, "key");
    return key ? key : "";
}

}  // namespace vendrel::ustream
