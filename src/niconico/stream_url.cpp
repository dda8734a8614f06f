// NicoNico Live: a ticket login with mail address and password, then the publish status of
// the user's current program, which names the RTMP address, stream name and bitrate the
// encoder pushes to. Both answers are XML; the chain stops at the first failing step.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <string>

#include "core/buffer_forms.hpp"
#include "core/call_frame.hpp"
#include "core/exchange.hpp"
#include "core/text.hpp"
#include "niconico/api.hpp"
#include "parse/xml_reader.hpp"
#include "vendrel.h"

using namespace vendrel;

namespace {

// The longest ticket the service is expected to hand out; a longer one is refused rather
// than sent on.
constexpr std::size_t kTicketCapacity = 1024;

// The reader takes 8-bit text unchecked, so every byte of the answer with its high bit set
// is blanked first, in place. False for an empty body, which cannot be parsed.
bool BlankAnswer(Answer& answer) {
    if (answer.size() == 0) return false;
    // The blanking routine counts in int: a body is blanked piece by piece so that none of
    // it is skipped, whatever its size.
    char* piece = answer.data();
    for (std::size_t left = answer.size(); left > 0;) {
        const int length = static_cast<int>(std::min<std::size_t>(left, INT_MAX));
        BlankHighBytes(piece, length);
        piece += length;
        left -= static_cast<std::size_t>(length);
    }
    return true;
}

int LogIn(const char* mail, const char* password, std::string& ticket) {
    Answer answer = Exchange(
        Request::Post(UrlWithPort("https", Setting::NicoSecureHost, Setting::NicoSecurePort,
                                  "/secure/login?site=nicolive_antenna"),
                      "mail=" + UrlEscaped(mail) + "&password=" + UrlEscaped(password))
            .Header("Content-Type: application/x-www-form-urlencoded"));
    if (const int failed = MapStatus(answer, {{200, ResultOk}}, ResultFailed)) {
        return niconico::NoteRefusal(answer, failed);
    }
    if (!BlankAnswer(answer)) return ResultLoginTicketMissing;
    const XmlAnswer login(answer.body());
    const XmlElement* element = XmlChild(login.document(), "ticket");
    if (!element) {
        niconico::NoteRefusal(answer.body());
        return ResultLoginTicketMissing;
    }
    ticket = element->text;
    report::Secret(ticket);
    if (ticket.size() + 1 > kTicketCapacity) return ResultBufferTooSmall;
    return ResultOk;
}

int ReadPublishStatus(const std::string& ticket, char* url, unsigned int* urlSize, char* stream,
                      unsigned int* streamSize, int* bitrate) {
    Answer answer = Exchange(Request::Get(UrlWithPort("http", Setting::NicoLiveHost,
                                                      Setting::NicoLivePort,
                                                      "/api/getpublishstatus?ticket=" +
                                                          UrlEscaped(ticket))));
    if (const int failed = MapStatus(answer, {{200, ResultOk}}, ResultFailed)) {
        return niconico::NoteRefusal(answer, failed);
    }
    if (!BlankAnswer(answer)) return ResultValueMissing;
    const XmlAnswer status(answer.body());
    const XmlElement* rtmp = XmlChild(status.document(), "rtmp");
    if (const XmlElement* rtmpTicket = XmlChild(rtmp, "ticket")) report::Secret(rtmpTicket->text);
    const XmlElement* urlElement = XmlChild(rtmp, "url");
    if (!urlElement) {
        niconico::NoteRefusal(answer.body());
        return ResultValueMissing;
    }
    std::string address = urlElement->text;
    const XmlElement* streamElement = XmlChild(rtmp, "stream");
    if (!streamElement) return ResultValueMissing;
    const std::string streamName = streamElement->text;
    if (const XmlElement* rtmpTicket = XmlChild(rtmp, "ticket")) {
        address += '?';
        address += rtmpTicket->text;
    }
    // The bitrate is optional for the caller as it is in the answer.
    if (bitrate) {
        const XmlElement* rate = XmlChild(rtmp, "bitrate");
        *bitrate = rate ? LeadingInteger(rate->text) : 0;
    }

    const int urlResult = WriteLengthAlways(address, url, urlSize);
    if (urlResult != ResultOk) return urlResult;
    return WriteLengthAlways(streamName, stream, streamSize);
}

}  // namespace

extern "C" {

VENDREL_API int VENDREL_CALL GetNicoNicoStreamURLandURL(const char* mail, const char* password,
                                                        char* url, unsigned int* urlSize,
                                                        char* stream, unsigned int* streamSize,
                                                        int* bitrate) {
    return ReportedCall("GetNicoNicoStreamURLandURL", [&]() -> int {
        if (!mail || !password || !url || !urlSize || !stream || !streamSize) {
            return ResultInvalidArgument;
        }
        const int result = GuardedCall([&] {
            report::Secret(password);
            report::Step("login");
            std::string ticket;
            const int login = LogIn(mail, password, ticket);
            if (login != ResultOk) return login;
            report::Step("publish status");
            return ReadPublishStatus(ticket, url, urlSize, stream, streamSize, bitrate);
        });
        // A failed call reports no lengths, so the caller never reads a stale one.
        if (result != ResultOk) {
            *urlSize = 0;
            *streamSize = 0;
        }
        return result;
    });
}

}  // extern "C"
