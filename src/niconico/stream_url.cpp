// NicoNico Live: a ticket login with mail address and password, then the publish status of
// the user's current program, which names the RTMP address, stream name and bitrate the
// encoder pushes to. Both answers are XML; the chain stops at the first failing step.
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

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

int LogIn(const char* mail, const char* password, std::string& ticket) {
    Answer answer = Exchange(
        Request::Post(UrlWithPort("https", Setting::NicoSecureHost, Setting::NicoSecurePort,
                                  "/secure/login?site=nicolive_antenna"),
                      "mail=" + UrlEscaped(mail) + "&password=" + UrlEscaped(password))
            .Header("Content-Type: application/x-www-form-urlencoded"));
    if (const int failed = MapStatus(answer, {{200, ResultOk}}, ResultFailed)) {
        return niconico::NoteRefusal(answer, failed);
    }
    if (!niconico::BlankAnswer(answer)) return ResultLoginTicketMissing;
    const XmlAnswer login = XmlAnswer::InPlace(answer.data(), answer.size());
    const XmlElement* element = XmlChild(login.document(), "ticket");
    if (!element) {
        niconico::NoteRefusal(login.document());
        return ResultLoginTicketMissing;
    }
    // A ticket too long to send on goes nowhere, so it is refused before it is copied or
    // kept for masking: a hostile answer's one value costs no more than the answer.
    const std::string_view text = element->text;
    if (text.size() + 1 > kTicketCapacity) return ResultBufferTooSmall;
    ticket = text;
    report::Secret(ticket);
    return ResultOk;
}

// The length-always form over the address the encoder pushes to: the URL, and the RTMP
// ticket behind a "?" when the answer names one. The two are joined only once the address
// is known to fit, so that a URL as long as a hostile answer is not copied to be refused.
int WriteAddress(std::string_view base, const char* rtmpTicket, char* url, unsigned int* urlSize) {
    if (!rtmpTicket) return WriteLengthAlways(base, url, urlSize);
    const std::size_t length = base.size() + 1 + std::strlen(rtmpTicket);
    if (static_cast<unsigned long long>(*urlSize) < length + 1) {
        *urlSize = static_cast<unsigned int>(length);
        return ResultBufferTooSmall;
    }
    return WriteLengthAlways(std::string(base) + '?' + rtmpTicket, url, urlSize);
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
    if (!niconico::BlankAnswer(answer)) return ResultValueMissing;
    const XmlAnswer status = XmlAnswer::InPlace(answer.data(), answer.size());
    const XmlElement* rtmp = XmlChild(status.document(), "rtmp");
    const XmlElement* rtmpTicket = XmlChild(rtmp, "ticket");
    if (rtmpTicket) report::Secret(rtmpTicket->text);
    const XmlElement* urlElement = XmlChild(rtmp, "url");
    if (!urlElement) {
        niconico::NoteRefusal(status.document());
        return ResultValueMissing;
    }
    const XmlElement* streamElement = XmlChild(rtmp, "stream");
    if (!streamElement) return ResultValueMissing;
    // The bitrate is optional for the caller as it is in the answer.
    if (bitrate) {
        const XmlElement* rate = XmlChild(rtmp, "bitrate");
        *bitrate = rate ? LeadingInteger(rate->text) : 0;
    }

    const int urlResult =
        WriteAddress(urlElement->text, rtmpTicket ? rtmpTicket->text : nullptr, url, urlSize);
    if (urlResult != ResultOk) return urlResult;
    return WriteLengthAlways(streamElement->text, stream, streamSize);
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
