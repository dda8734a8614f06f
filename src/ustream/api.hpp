#pragma once
// What the OAuth-protected UStream calls share: the request head, the user's channel list
// as one capped answer, and the walk over its channels.
#include <cstddef>
#include <string>

#include "core/exchange.hpp"
#include "parse/xml_reader.hpp"

namespace vendrel::ustream {

// The largest channel list or broadcasting authorization answer taken.
inline constexpr std::size_t kChannelAnswerCap = 10240;

// A capped GET to the API host with the head every protected resource is asked with.
Request ProtectedGet(const std::string& pathAndQuery, const char* accessToken);

// Fetches the user's channel list into `answer`. 0, or the outcome of the capped exchange:
// -4 a status other than 200, -6 an answer above the cap, or the exchange's own code
// (-2 a token with a line break, -3, -10, -11).
int FetchChannelList(const char* accessToken, std::string& answer);

// The same outcome as the list export and the stream address report it: a missing handle
// and an oversized answer both become -1.
int ChannelListFailure(int outcome);

// The first channel of a parsed channel list (the array elements under channels, chained
// through `next`), or null when the answer holds no channel.
const XmlElement* FirstChannel(const XmlDocument* document);

// A channel's title and key; empty when the element or attribute is missing.
std::string ChannelTitle(const XmlElement* channel);
std::string ChannelKey(const XmlElement* channel);

}  // namespace vendrel::ustream
