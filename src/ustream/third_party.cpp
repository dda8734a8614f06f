// UStream's sign-in path that needs no token: a user's channels by user name from the XML
// API, and the streaming server's RTMP address and channel token from the JSON gateway, by
// user name, password digest and channel URL name. The service offers both over plain HTTP
// only.
#include <string>
#include <string_view>

#include "core/buffer_forms.hpp"
#include "core/call_frame.hpp"
#include "core/exchange.hpp"
#include "core/record_fields.hpp"
#include "core/text.hpp"
#include "core/sha1.hpp"
#include "parse/xml_reader.hpp"
#include "ustream/api.hpp"
#include "vendrel.h"

using namespace vendrel;
using vendrel::ustream::kIndexPastEnd;

namespace {

// The gateway answer is read by its fixed member sequence, not parsed: the address runs
// from behind `"serverRtmpUrl":"` to the `","channelToken` that follows it, and the token
// from behind `","channelToken":"` to `","success`.
constexpr std::string_view kAddressMarker = "serverRtmpUrl";
constexpr std::string_view kTokenMarker = "\",\"channelToken";
constexpr std::string_view kEndMarker = "\",\"success";
constexpr std::size_t kAfterMarker = 3;  // the `":"` between a member's name and its value

// The user's channel list: 0 with the answer, else the exchange's code, or -4 for a status
// other than 200 or an empty answer.
int FetchUserChannels(const char* userName, Answer& answer) {
    if (const int refused = CheckPathArguments({{"userName", userName}})) return refused;
    answer = Exchange(Request::PlainGet(HttpUrl(
        Setting::UStreamApiHost, "/xml/user/" + UrlEscaped(userName) + "/listAllChannels?")));
    if (const int failed = MapStatus(answer, {{200, ResultOk}}, ResultValueMissing)) {
        return ustream::NoteRefusal(answer, failed);
    }
    if (answer.size() == 0) return ResultValueMissing;
    return ResultOk;
}

const XmlElement* FirstUserChannel(const XmlDocument* document) {
    return XmlChild(XmlChild(document, "results"), "array");
}

// One member of the JSON object that the gateway's path carries: the punctuation as written,
// the value JSON-escaped and then percent-encoded for the URL.
std::string GatewayMember(const char* name, std::string_view value) {
    return std::string("\"") + name + "\":\"" + UrlEscaped(JsonEscaped(value)) + "\"";
}

}  // namespace

extern "C" {

VENDREL_API int VENDREL_CALL GetUStreamChannelCountBy3rdParty(const char* userName, int* count) {
    return ReportedCall("GetUStreamChannelCountBy3rdParty", [&]() -> int {
        if (!userName || !count) return ResultInvalidArgument;
        Answer answer;
        if (const int failed = FetchUserChannels(userName, answer)) return failed;
        const ustream::XmlApiAnswer channels(answer);
        *count = 0;
        for (const XmlElement* c = FirstUserChannel(channels.document()); c; c = c->next) ++*count;
        if (*count > 0) return ResultOk;
        // An unknown user is answered with 200 and an <error>.
        channels.NoteRefusal();
        return ResultValueMissing;
    });
}

VENDREL_API int VENDREL_CALL GetUStreamChannelNameBy3rdParty(const char* userName, int index,
                                                             char* channelUrlName,
                                                             unsigned int* channelUrlNameSize) {
    return ReportedCall("GetUStreamChannelNameBy3rdParty", [&]() -> int {
        if (!userName || !channelUrlName || !channelUrlNameSize) return ResultInvalidArgument;
        Answer answer;
        if (const int failed = FetchUserChannels(userName, answer)) return failed;
        const ustream::XmlApiAnswer channels(answer);
        int position = 0;
        for (const XmlElement* channel = FirstUserChannel(channels.document()); channel;
             channel = channel->next, ++position) {
            if (position != index) continue;
            const XmlElement* element = XmlChild(channel, "urlTitleName");
            const std::string_view name = element ? element->text : "";
            const unsigned int capacity = *channelUrlNameSize;
            if (WriteNeededOnShortfall(name, channelUrlName, channelUrlNameSize) != ResultOk) {
                // Emptied, when the buffer has room for the terminator at all.
                if (capacity > 0) channelUrlName[0] = '\0';
                return ResultBufferTooSmall;
            }
            return name.empty() ? ResultBufferTooSmall : ResultOk;
        }
        if (position == 0) channels.NoteRefusal();  // an unknown user's <error>
        // A negative index is no channel either; only a position past a list is told apart.
        return position > 0 && index >= position ? kIndexPastEnd : ResultValueMissing;
    });
}

VENDREL_API int VENDREL_CALL GetUStreamUrlStreamBy3rdParty(const char* userName,
                                                           const char* password,
                                                           const char* channelUrlName,
                                                           char* rtmpUrl, int* rtmpUrlSize,
                                                           char* channelToken,
                                                           int* channelTokenSize) {
    return ReportedCall("GetUStreamUrlStreamBy3rdParty", [&]() -> int {
        if (!userName || !password || !channelUrlName || !rtmpUrl || !rtmpUrlSize || !channelToken ||
            !channelTokenSize) {
            return ResultInvalidArgument;
        }
        // The password's digest travels in the path, which the exchange does not take apart.
        const std::string digest = Sha1HexDigest(password);
        report::Secret(password);
        report::Secret(digest);
        const std::string login = "{" + GatewayMember("channelUrl", channelUrlName) + "," +
                                  GatewayMember("userName", userName) + "," +
                                  GatewayMember("sha1Password", digest) + "}";
        Answer answer = Exchange(Request::PlainGet(HttpUrl(
            Setting::UStreamGatewayHost, "/json.php/Ustream.getStreamingServerByLogin/" + login)));
        if (const int failed = MapStatus(answer, {{200, ResultOk}}, ResultValueMissing)) {
            return ustream::NoteRefusal(answer, failed);
        }
        if (answer.size() == 0) return ResultValueMissing;

        const std::string_view body = answer.body();
        const std::size_t address = body.find(kAddressMarker);
        const std::size_t token = body.find(kTokenMarker);
        const std::size_t end = body.find(kEndMarker);
        if (address == std::string_view::npos || token == std::string_view::npos ||
            end == std::string_view::npos) {
            // A refused login is answered with 200, an "error" and a "msg".
            ustream::NoteRefusal(answer);
            return ResultValueMissing;
        }
        const std::size_t addressStart = address + kAddressMarker.size() + kAfterMarker;
        const std::size_t tokenStart = token + kTokenMarker.size() + kAfterMarker;
        if (token < addressStart || end < tokenStart) return ResultValueMissing;
        const std::string_view rawAddress = body.substr(addressStart, token - addressStart);
        const std::string_view tokenValue = body.substr(tokenStart, end - tokenStart);
        report::Secret(tokenValue);

        // The address arrives with its slashes escaped; the needed size counts it as it
        // arrives, so it may ask for a few bytes more than the plain address takes.
        const OutValue<int> asArrived[] = {
            {rawAddress, true, rtmpUrl, rtmpUrlSize},
            {tokenValue, true, channelToken, channelTokenSize},
        };
        if (!AllFit(asArrived)) return WriteAllNeeded(asArrived);
        const std::string plainAddress = WithoutBackslashes(rawAddress);
        const OutValue<int> plain[] = {
            {plainAddress, true, rtmpUrl, rtmpUrlSize},
            {tokenValue, true, channelToken, channelTokenSize},
        };
        return CopyAll(plain, false);
    });
}

}  // extern "C"
