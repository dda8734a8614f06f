// Where and under which name the encoder pushes its stream to Hitbox: the default ingest
// list, fetched into a library-wide cache by the count call and handed out one entry
// (location name, RTMP URL) at a time by index, and the stream name of a channel, built
// from its lower-case name and its stream key.
#include <algorithm>
#include <string>
#include <string_view>

#include "core/buffer_forms.hpp"
#include "core/call_frame.hpp"
#include "core/exchange.hpp"
#include "core/ingest_cache.hpp"
#include "core/record_fields.hpp"
#include "core/text.hpp"
#include "hitbox/api.hpp"
#include "parse/json_extract.hpp"
#include "vendrel.h"

using namespace vendrel;

namespace {

// Written only by the count call, read only by the entry call. Nothing to do with the
// Twitch list.
SharedIngestList gIngestList;

// The pieces of a text between its double quotes, in order: each a maximal run of bytes
// holding no double quote, so that runs of several quotes give no empty pieces.
class QuotedPieces {
public:
    explicit QuotedPieces(std::string_view text) : rest_(text) {}

    // The next piece; false when none is left.
    bool Next(std::string_view& piece) {
        const std::size_t start = rest_.find_first_not_of('"');
        if (start == std::string_view::npos) return false;
        rest_.remove_prefix(start);
        const std::size_t end = std::min(rest_.find('"'), rest_.size());
        piece = rest_.substr(0, end);
        rest_.remove_prefix(end);
        return true;
    }

private:
    std::string_view rest_;
};

// Moves from a key's piece to its value's: the next piece, or the one after it when the next
// is exactly ":" (a colon written with a blank is a piece of its own and taken as the value).
// False when the pieces run out first.
bool MoveToValue(QuotedPieces& pieces, std::string_view& piece) {
    if (!pieces.Next(piece)) return false;
    if (piece == ":" && !pieces.Next(piece)) return false;
    return true;
}

// Reads the ingest answer as text, not as JSON grammar: an "ingest_location" piece names the
// entry being filled, an "ingest_url" piece completes it with the URL, its escaping
// backslashes dropped (rtmp:\/\/host becomes rtmp://host), and lists it. A location without
// a URL after it is replaced by the next location; a URL without a location lists an entry
// with an empty name. The whole answer is read, up to the cache's 32 entries.
IngestCache ScanIngestAnswer(std::string_view text) {
    IngestCache list;
    IngestServerEntry filling = {};
    QuotedPieces pieces(text);
    std::string_view piece;
    bool more = pieces.Next(piece);
    while (more && !list.Full()) {
        if (piece == "ingest_location") {
            if (!MoveToValue(pieces, piece)) break;
            CopyCut(filling.name, piece);
        }
        if (piece == "ingest_url") {
            if (!MoveToValue(pieces, piece)) break;
            CopyCut(filling.url, WithoutBackslashes(piece));
            list.Add(filling);
            filling = {};
        }
        more = pieces.Next(piece);
    }
    list.SwapFirstAndLast();
    return list;
}

// The channel name with A to Z made lower case; every other byte stays.
std::string LowerCaseAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

}  // namespace

extern "C" {

VENDREL_API int VENDREL_CALL GetHITBOXIngestServerCount(int* count) {
    return ReportedCall("GetHITBOXIngestServerCount", [&]() -> int {
        // The list stays in place until the answer is read; a call that fails leaves it empty.
        SharedIngestList::Refresh refresh(gIngestList);
        if (!count) return ResultInvalidArgument;
        const Answer answer =
            Exchange(Request::Get(HttpsUrl(Setting::HitboxApiHost, "/ingests/default_list")));
        if (const int failed = MapStatus(answer, {{200, ResultOk}, {401, ResultUnauthorized}}, ResultFailed)) {
            return hitbox::NoteRefusal(answer, failed);
        }
        // The answer is read as text, up to its first zero byte.
        std::string_view text = answer.body();
        text = text.substr(0, text.find('\0'));
        if (text.empty()) {
            *count = 0;
            return ResultFailed;
        }
        const IngestCache list = ScanIngestAnswer(text);
        refresh.Publish(list);
        *count = static_cast<int>(list.count);
        return ResultOk;
    });
}

VENDREL_API int VENDREL_CALL GetHITBOXIngestServer(int index, char* name, unsigned int* nameSize,
                                                   char* url, unsigned int* urlSize) {
    return ReportedCall("GetHITBOXIngestServer", [&]() -> int {
        // A negative index, taken as unsigned, is past any list.
        return gIngestList.Read(static_cast<unsigned>(index), name, nameSize, url, urlSize);
    });
}

VENDREL_API int VENDREL_CALL GetHitBoxStreamKey(const char* authToken, const char* channel,
                                                char* streamKey, unsigned int* streamKeySize) {
    return ReportedCall("GetHitBoxStreamKey", [&]() -> int {
        if (!authToken || !channel || !streamKey || !streamKeySize) return ResultInvalidArgument;
        report::Secret(authToken);
        if (const int refused = CheckPathArguments({{"channel", channel}})) return refused;
        const Answer answer = Exchange(Request::Get(HttpsUrl(
            Setting::HitboxApiHost,
            "/mediakey/" + UrlEscaped(channel) + "?authToken=" + UrlEscaped(authToken))));
        if (const int failed = MapStatus(
                answer, {{200, ResultOk}, {401, ResultUnauthorized}, {403, ResultUnauthorized}},
                ResultFailed)) {
            return hitbox::NoteRefusal(answer, failed);
        }
        std::string key;
        if (JsonStringAfterKey(answer.body(), "streamKey", key) != JsonResult::Found) {
            return ResultStreamKeyMissing;
        }
        report::Secret(key);
        // An empty key is still a key: the name then ends in "?key=".
        return WriteLengthOnSuccess(LowerCaseAscii(channel) + "?key=" + key, streamKey,
                                    streamKeySize);
    });
}

}  // extern "C"
