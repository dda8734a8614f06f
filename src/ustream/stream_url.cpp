// Where and under which name the encoder pushes its stream to a UStream channel chosen by
// title: the channel's RTMP base address and key from the user's channel list, then the
// channel's broadcasting authorization, whose streaming key goes onto the address.
#include <optional>
#include <string>

#include "core/buffer_forms.hpp"
#include "core/call_frame.hpp"
#include "core/exchange.hpp"
#include "core/text.hpp"
#include "parse/xml_reader.hpp"
#include "ustream/api.hpp"
#include "vendrel.h"

using namespace vendrel;
using namespace vendrel::ustream;

namespace {

// The RTMP base address and the key of the channel titled `title`. When several channels
// carry the title, the last one with an address gives the address and the last one with a
// key gives the key. Each stays unset when no such channel has one.
void FindChannel(const XmlDocument* document, const char* title,
                 std::optional<std::string>& baseAddress, std::optional<std::string>& key) {
    for (const XmlElement* channel = FirstChannel(document); channel; channel = channel->next) {
        const XmlElement* titleElement = XmlChild(channel, "title");
        if (!titleElement || std::string_view(titleElement->text) != title) continue;
        for (const XmlElement* urls = XmlChild(channel, "broadcast_urls"); urls; urls = urls->next) {
            if (const XmlElement* first = XmlChild(urls, "array")) baseAddress = first->text;
        }
        if (const char* channelKey = XmlAttribute(channel, "key")) key = channelKey;
    }
}

// The streaming key of the channel's broadcasting authorization; false when none is had.
// ResultOk with the key; ResultOutOfMemory when the exchange ran out of memory; otherwise
// ResultValueMissing, whatever kept the key from coming.
int FetchStreamingKey(const char* accessToken, const std::string& channelKey,
                      std::string& streamingKey) {
    // The key comes from the service's answer; one that would change the path is no key.
    if (!IsPathSegment(channelKey)) return ResultValueMissing;
    Answer answer = Exchange(ProtectedGet(
        "/channels/" + UrlEscaped(channelKey) + "/authorizations/broadcasting.xml", accessToken));
    if (answer.code() == ResultOutOfMemory) return ResultOutOfMemory;
    if (NoteRefusal(answer, MapStatus(answer, {{200, ResultOk}}, ResultValueMissing)) != ResultOk ||
        answer.PastCap()) {
        return ResultValueMissing;
    }
    const XmlAnswer authorization = XmlAnswer::InPlace(answer.data(), answer.size());
    const XmlElement* element = XmlChild(authorization.document(), "streaming_key");
    if (!element) return ResultValueMissing;
    streamingKey = element->text;
    report::Secret(streamingKey);
    return ResultOk;
}

}  // namespace

extern "C" {

VENDREL_API int VENDREL_CALL GetUStreamUrlStream(const char* accessToken,
                                                 const char* channelTitle,
                                                 const char* streamNameSuffix, char* url,
                                                 unsigned int* urlSize, char* streamName,
                                                 unsigned int* streamNameSize) {
    return ReportedCall("GetUStreamUrlStream", [&]() -> int {
        if (!accessToken || !channelTitle || !streamNameSuffix || !url || !urlSize || !streamName ||
            !streamNameSize) {
            return ResultInvalidArgument;
        }
        report::Step("channel list");
        Answer answer;
        if (const int failed = FetchChannelList(accessToken, answer)) {
            return WithNoClientAsFailure(failed);
        }
        std::optional<std::string> baseAddress, channelKey;
        {
            const XmlAnswer channels = XmlAnswer::InPlace(answer.data(), answer.size());
            FindChannel(channels.document(), channelTitle, baseAddress, channelKey);
        }
        if (!baseAddress || !channelKey) return ResultValueMissing;

        report::Step("broadcasting authorization");
        std::string streamingKey;
        if (const int failed = FetchStreamingKey(accessToken, *channelKey, streamingKey)) return failed;

        // The address is handed to the encoder as the service gives its parts.
        const std::string address = *baseAddress + "?streamingKey=" + streamingKey;
        if (const int written = WriteNeededOnShortfall(address, url, urlSize)) return written;
        return WriteNeededOnShortfall("broadcaster/live" + std::string(streamNameSuffix),
                                      streamName, streamNameSize);
    });
}

}  // extern "C"
