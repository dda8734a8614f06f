#include "ustream/channel_list.hpp"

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
    if (reply.PastCap()) return ResultBufferTooSmall;
    answer.assign(reply.body());
    return ResultOk;
}

int ChannelListFailure(int outcome) {
    if (outcome == ResultClientUnavailable || outcome == ResultBufferTooSmall) return ResultFailed;
    return outcome;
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
