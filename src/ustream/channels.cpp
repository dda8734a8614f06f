// UStream's OAuth 2.0 password grant and the user's channels from its XML API: their
// number, one channel's title and key by position, a channel's page address by its key,
// and the whole list as records the caller releases.
#include <cstdlib>
#include <string>

#include "core/buffer_forms.hpp"
#include "core/call_frame.hpp"
#include "core/exchange.hpp"
#include "core/settings.hpp"
#include "core/text.hpp"
#include "parse/json_extract.hpp"
#include "parse/xml_reader.hpp"
#include "ustream/api.hpp"
#include "vendrel.h"

using namespace vendrel;
using namespace vendrel::ustream;

namespace {

// Empties a caller's buffer before a lookup, when it has room for the terminator at all.
void Empty(char* buffer, unsigned int capacity) {
    if (capacity > 0) buffer[0] = '\0';
}

int CountChannels(const XmlDocument* document) {
    int count = 0;
    for (const XmlElement* channel = FirstChannel(document); channel; channel = channel->next) {
        ++count;
    }
    return count;
}

// Copies a channel's title and key, each on its own: a value that does not fit leaves its
// buffer as it was and its needed size written. 0 only when both were copied and neither
// is empty.
int CopyChannel(const XmlElement* channel, char* title, unsigned int* titleSize, char* key,
                unsigned int* keySize) {
    const std::string titleText = ChannelTitle(channel);
    const std::string keyText = ChannelKey(channel);
    const bool titleCopied = WriteNeededOnShortfall(titleText, title, titleSize) == ResultOk;
    const bool keyCopied = WriteNeededOnShortfall(keyText, key, keySize) == ResultOk;
    if (titleCopied && keyCopied && !titleText.empty() && !keyText.empty()) return ResultOk;
    return ResultBufferTooSmall;
}

}  // namespace

extern "C" {

VENDREL_API int VENDREL_CALL GetUStreamAccessToken(const char* userName, const char* password,
                                                   char* accessToken,
                                                   unsigned int* accessTokenSize) {
    return ReportedCall("GetUStreamAccessToken", [&]() -> int {
        if (!userName || !password || !accessToken || !accessTokenSize) return ResultInvalidArgument;
        report::Secret(password);
        const std::string body = "grant_type=password&client_id=" +
                                 UrlEscaped(GetSetting(Setting::UStreamClientId)) +
                                 "&username=" + UrlEscaped(userName) +
                                 "&password=" + UrlEscaped(password) +
                                 "&scope=broadcaster+offline";
        // The first line is the service's documented request head, sent as an ordinary header.
        Answer answer = Exchange(
            Request::Capped(HttpsUrl(Setting::UStreamWebHost, "/oauth2/token"), kTokenAnswerCap,
                            body)
                .Header("POST: /oauth2/token HTTP/1.1")
                .Header("Authorization: Basic " + GetSetting(Setting::UStreamClientCredential))
                .Header("Content-Type: application/x-www-form-urlencoded"));
        if (const int failed = MapStatus(answer, {{200, ResultOk}}, ResultValueMissing)) {
            return NoteRefusal(answer, failed);
        }
        if (answer.PastCap()) return ResultFailed;
        std::string token;
        if (JsonStringAfterKey(answer.body(), "access_token", token) != JsonResult::Found) {
            return ResultValueMissing;
        }
        report::Secret(token);
        return WriteNeededOnShortfall(token, accessToken, accessTokenSize);
    });
}

VENDREL_API int VENDREL_CALL GetUStreamChannelCount(const char* accessToken, int* count) {
    return ReportedCall("GetUStreamChannelCount", [&]() -> int {
        if (!accessToken || !count) return ResultInvalidArgument;
        Answer answer;
        if (const int failed = FetchChannelList(accessToken, answer)) return failed;
        const XmlAnswer channels = XmlAnswer::InPlace(answer.data(), answer.size());
        *count = CountChannels(channels.document());
        return *count > 0 ? ResultOk : ResultValueMissing;
    });
}

VENDREL_API int VENDREL_CALL GetUStreamChannelInfo(const char* accessToken, int index,
                                                   char* title, unsigned int* titleSize,
                                                   char* channelKey,
                                                   unsigned int* channelKeySize) {
    return ReportedCall("GetUStreamChannelInfo", [&]() -> int {
        if (!accessToken || !title || !titleSize || !channelKey || !channelKeySize || index < 0) {
            return ResultInvalidArgument;
        }
        Answer answer;
        if (const int failed = FetchChannelList(accessToken, answer)) return failed;
        Empty(title, *titleSize);
        Empty(channelKey, *channelKeySize);
        const XmlAnswer channels = XmlAnswer::InPlace(answer.data(), answer.size());
        int position = 0;
        for (const XmlElement* channel = FirstChannel(channels.document()); channel;
             channel = channel->next, ++position) {
            if (position == index) {
                return CopyChannel(channel, title, titleSize, channelKey, channelKeySize);
            }
        }
        // Past the end of a list, or no list at all.
        return position > 0 ? kIndexPastEnd : ResultBufferTooSmall;
    });
}

VENDREL_API int VENDREL_CALL GetUStreamChannelUrl(const char* accessToken,
                                                  const char* channelKey, char* url,
                                                  unsigned int* urlSize) {
    return ReportedCall("GetUStreamChannelUrl", [&]() -> int {
        if (!accessToken || !channelKey || !url || !urlSize) return ResultInvalidArgument;
        Answer answer;
        if (const int failed = FetchChannelList(accessToken, answer)) return failed;
        Empty(url, *urlSize);
        const XmlAnswer channels = XmlAnswer::InPlace(answer.data(), answer.size());
        for (const XmlElement* channel = FirstChannel(channels.document()); channel;
             channel = channel->next) {
            // A channel without a key ends the search: the channels after it are not looked at.
            const char* key = XmlAttribute(channel, "key");
            if (!key) break;
            if (std::string_view(key) != channelKey) continue;
            const XmlElement* page = XmlChild(channel, "url");
            const std::string_view address = page ? page->text : "";
            if (WriteNeededOnShortfall(address, url, urlSize) == ResultOk && !address.empty()) {
                return ResultOk;
            }
            return ResultValueMissing;
        }
        return ResultValueMissing;
    });
}

VENDREL_API int VENDREL_CALL GetUStreamChannelList(const char* accessToken, int* count,
                                                   UStreamChannelEntry** list) {
    return ReportedCall("GetUStreamChannelList", [&]() -> int {
        if (!accessToken || !count || !list) return ResultInvalidArgument;
        Answer answer;
        if (const int failed = FetchChannelList(accessToken, answer)) {
            return WithNoClientAsFailure(failed);
        }
        const XmlAnswer channels = XmlAnswer::InPlace(answer.data(), answer.size());
        *count = CountChannels(channels.document());
        if (*count == 0) return ResultValueMissing;

        // Zero-filled, and released by FreeUStreamChannelList with free().
        auto* entries = static_cast<UStreamChannelEntry*>(
            std::calloc(static_cast<std::size_t>(*count), sizeof(UStreamChannelEntry)));
        *list = entries;
        if (!entries) return ResultOutOfMemory;
        UStreamChannelEntry* entry = entries;
        for (const XmlElement* channel = FirstChannel(channels.document()); channel;
             channel = channel->next, ++entry) {
            // The record's fields keep their sizes: a title or key that does not fit them
            // stops the filling, and the caller keeps what was filled so far.
            unsigned int titleSize = sizeof entry->title;
            unsigned int keySize = sizeof entry->key;
            if (CopyChannel(channel, entry->title, &titleSize, entry->key, &keySize) != ResultOk) {
                return ResultValueMissing;
            }
        }
        return ResultOk;
    });
}

VENDREL_API int VENDREL_CALL FreeUStreamChannelList(UStreamChannelEntry** list) {
    // Releasing leaves the report of the call that handed the list out: a host frees it
    // first and reads why that call failed after.
    return GuardedCall([&]() -> int {
        if (!list) return ResultOk;
        std::free(*list);
        *list = nullptr;
        return ResultOk;
    });
}

}  // extern "C"
