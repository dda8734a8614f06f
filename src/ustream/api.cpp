// The UStream request head, the channel list fetch and the walk over its channels.
#include "ustream/api.hpp"

#include "vendrel.h"

namespace vendrel::ustream {

Request ProtectedGet(const std::string& pathAndQuery, const char* accessToken) {
    // The first line is the service's documented request head, sent as an ordinary header.
    return Request::Capped(HttpsUrl(Setting::UStreamApiHost, pathAndQuery), kChannelAnswerCap)
        .Header("GET: /protected-resource-example HTTP/1.1")
        .Header(std::string("Authorization: Bearer ") + accessToken);
}

int FetchChannelList(const char* accessToken, std::string& answer) {
    const Answer reply = Exchange(ProtectedGet("/users/self/channels.xml", accessToken));
    if (const int failed = MapStatus(reply, {{200, ResultOk}}, ResultValueMissing)) return failed;
    if (reply.PastCap()) return ResultFailed;
    answer.assign(reply.body());
    return ResultOk;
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
