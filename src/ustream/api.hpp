#pragma once
// What the UStream calls share: the request head of the OAuth-protected resources, the
// user's channel list as one capped answer and the walk over its channels, and the outcome
// the by-position lookups give past the end of a list.
#include <cstddef>
#include <string>
#include <string_view>

#include "core/exchange.hpp"
#include "parse/json_error.hpp"
#include "parse/xml_reader.hpp"

namespace vendrel::ustream {

// What a by-position lookup gives for a position past the end of a non-empty list.
inline constexpr int kIndexPastEnd = -5;

// A capped GET to the API host with the head every protected resource is asked with.
Request ProtectedGet(const std::string& pathAndQuery, const char* accessToken);

// Fetches the user's channel list into `answer`. 0, or why there is none: -4 a status
// other than 200, -1 an answer above the cap, or the exchange's own code (-2 a token with
// a line break, -3, -10, -11).
int FetchChannelList(const char* accessToken, Answer& answer);

// The list export and the stream address report a client that could not be set up (-10)
// as a plain failure (-1); every other outcome of FetchChannelList as it is.
int WithNoClientAsFailure(int outcome);

// Notes in the call report why UStream refused, when `result` is a failure and an answer
// came: an XML answer's <error> and <msg>, a JSON answer's "error" with its
// "error_description" (the OAuth sign-in) or its "msg" (the gateway). Returns `result`.
// An XML answer is read in place: its bytes are not the answer's any more.
int NoteRefusal(Answer& answer, int result);
// The same for an answer that came with 200 but carries no value.
void NoteRefusal(Answer& answer);

// An answer of the XML API read in place, which may turn out to carry no value but a
// refusal: what the refusal says is what NoteRefusal would have noted of the answer as it
// came (an answer that is not XML at all is read for a JSON refusal before the XML reading
// cuts it).
class XmlApiAnswer {
public:
    explicit XmlApiAnswer(Answer& answer);
    // Never null.
    const XmlDocument* document() const { return xml_.document(); }
    void NoteRefusal() const;

private:
    bool xmlLooking_;
    JsonErrorText json_;  // what an answer that is not XML names; empty for an XML one
    XmlAnswer xml_;
};

// The first channel of a parsed channel list (the array elements under channels, chained
// through `next`), or null when the answer holds no channel.
const XmlElement* FirstChannel(const XmlDocument* document);

// A channel's title and key; empty when the element or attribute is missing.
std::string ChannelTitle(const XmlElement* channel);
std::string ChannelKey(const XmlElement* channel);

}  // namespace vendrel::ustream
