// Twitch's ingest servers: the list is fetched into a library-wide cache by the count call
// and handed out one entry (display name, RTMP base URL) at a time by index.
#include <string_view>

#include "core/call_frame.hpp"
#include "core/exchange.hpp"
#include "core/ingest_cache.hpp"
#include "core/record_fields.hpp"
#include "parse/json_extract.hpp"
#include "twitch/api.hpp"
#include "vendrel.h"

using namespace vendrel;

namespace {

// Written only by the count call, read only by the entry call.
SharedIngestList gIngestList;

// Reads the list from the sequence of completed strings, keys and values alike: a "name"
// string names the entry being filled, a "url_template" string completes it with the
// template's text before its first "{" (the stream-key placeholder) and lists it. The entry
// being filled stays aside until then, so a half-read object leaves no trace in the list.
// Entries past the cache's 32 are not stored.
class IngestListReader {
public:
    explicit IngestListReader(IngestCache& list) : list_(list) {}

    void OnString(std::string_view text) {
        if (list_.Full()) return;
        // The text is read up to its first zero byte, as a C string.
        const std::string_view s = text.substr(0, text.find('\0'));
        if (!expectName_ && s == "name") {
            expectName_ = true;
        } else if (expectName_) {
            CopyCut(filling_.name, s);
            expectName_ = false;
        } else if (s == "url_template") {
            expectUrl_ = true;
        } else if (expectUrl_) {
            CopyCut(filling_.url, s.substr(0, s.find('{')));
            expectUrl_ = false;
            list_.Add(filling_);
            filling_ = {};
        }
    }

private:
    IngestCache& list_;
    IngestServerEntry filling_ = {};
    bool expectName_ = false;
    bool expectUrl_ = false;
};

// Today the list lives on its own host and needs no credentials; its objects carry more
// members (url_template_secure, priority) that the reader passes over.
Answer FetchIngestList() {
    if (SpeaksCurrentApi()) return Exchange(Request::Get(HttpsUrl(Setting::TwitchIngestHost, "/ingests")));
    return Exchange(twitch::WithApiHead(Request::Get(HttpsUrl(Setting::TwitchApiHost, "/kraken/ingests"))));
}

}  // namespace

extern "C" {

VENDREL_API int VENDREL_CALL GetTwitchIngestServerCount(int* count) {
    return ReportedCall("GetTwitchIngestServerCount", [&]() -> int {
        // The list stays in place until the answer is read; a call that fails leaves it empty.
        SharedIngestList::Refresh refresh(gIngestList);
        if (!count) return ResultInvalidArgument;
        return GuardedCall([&]() -> int {
            const Answer answer = FetchIngestList();
            if (const int failed = twitch::ApiStatusResult(answer)) return failed;

            IngestCache working;
            IngestListReader reader(working);
            const JsonResult walk = JsonWalkStrings(
                answer.body(), [&](std::string_view text, std::size_t) { reader.OnString(text); });
            working.SwapFirstAndLast();
            refresh.Publish(working);
            *count = static_cast<int>(working.count);
            // Entries completed before a rejected byte stay listed; the document may end early.
            return walk == JsonResult::Accepted ? ResultOk : ResultFailed;
        });
    });
}

VENDREL_API int VENDREL_CALL GetTwitchIngestServer(unsigned int index, char* name,
                                                   unsigned int* nameSize, char* url,
                                                   unsigned int* urlSize) {
    return ReportedCall("GetTwitchIngestServer", [&]() -> int {
        return gIngestList.Read(index, name, nameSize, url, urlSize);
    });
}

}  // extern "C"
