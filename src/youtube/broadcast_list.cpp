// The account's YouTube live broadcasts that are not complete, read page by page into a
// list the host releases with FreeYoutubeBroadcastList.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/call_frame.hpp"
#include "core/exchange.hpp"
#include "core/text.hpp"
#include "parse/json_extract.hpp"
#include "vendrel.h"
#include "youtube/api.hpp"
#include "youtube/face.hpp"

using namespace vendrel;
using namespace vendrel::youtube;

namespace {

constexpr const char* kListPath =
    "/youtube/v3/liveBroadcasts?part=id%2Csnippet%2CcontentDetails%2Cstatus"
    "&broadcastStatus=all&maxResults=50";

Answer GetPage(const char* accessToken, const std::string& pageToken) {
    std::string path = kListPath;
    if (!pageToken.empty()) path += "&pageToken=" + UrlEscaped(pageToken);
    return ApiGet(accessToken, path);
}

// However many broadcasts a server announces or keeps offering, the list reads at most
// this many pages (1,000 broadcasts at 50 a page) and keeps at most this many records.
constexpr int kMaxPages = 20;
constexpr std::size_t kPageSize = 50;
constexpr std::size_t kMaxRecords = kMaxPages * kPageSize;

// The records kept so far; room for as many as the first page announced, and no more.
struct Records {
    std::vector<YoutubeBroadcastInfo> items;
    std::size_t kept = 0;
    std::size_t room = 0;

    YoutubeBroadcastInfo& Current() {
        if (items.size() <= kept) items.push_back(YoutubeBroadcastInfo{});
        return items[kept];
    }
    bool Full() const { return kept >= room; }
};

// What one page held: every broadcast it closed, and those of them that were kept.
struct PageCount {
    std::size_t seen = 0;
    std::size_t kept = 0;
};

// One page, in a single pass over its strings (the walk's result; `page` counts what it held): a key names the field that the next string
// fills; "recordFromStart" closes a broadcast, which is kept unless its life cycle was
// "complete" (then the next broadcast overwrites the same record).
JsonResult WalkPage(std::string_view body, Records& records, PageCount& page) {
    enum class Next { Nothing, Id, BoundStreamId, Title, Description, LifeCycle, Privacy };
    Next next = Next::Nothing;
    bool finished = false;

    return JsonWalkStrings(body, [&](std::string_view text, std::size_t quote) {
        if (records.Full()) return;
        YoutubeBroadcastInfo& record = records.Current();
        if (next != Next::Nothing) {
            switch (next) {
                case Next::Id: CopyCut(record.id, text); break;
                case Next::BoundStreamId: CopyCut(record.boundStreamId, text); break;
                case Next::Title: CopyCut(record.title, text); break;
                case Next::Description: CopyCut(record.description, text); break;
                case Next::LifeCycle: finished = text == "complete"; break;
                case Next::Privacy: CopyCut(record.privacyStatus, text); break;
                case Next::Nothing: break;
            }
            next = Next::Nothing;
            return;
        }
        if (text == "id") next = Next::Id;
        else if (text == "boundStreamId") next = Next::BoundStreamId;
        else if (text == "title") next = Next::Title;
        else if (text == "description") next = Next::Description;
        else if (text == "lifeCycleStatus") next = Next::LifeCycle;
        else if (text == "privacyStatus") next = Next::Privacy;
        else if (text == "enableEmbed") record.enableEmbed = FlagTrueNear(body, quote);
        else if (text == "enableDvr") record.enableDvr = FlagTrueNear(body, quote);
        else if (text == "recordFromStart") {
            record.recordFromStart = FlagTrueNear(body, quote);
            ++page.seen;
            if (!finished) {
                ++records.kept;
                ++page.kept;
            } else {
                // The next broadcast fills this record afresh: nothing of the skipped one
                // (its stream, title or description) may show through.
                record = YoutubeBroadcastInfo{};
            }
        }
    });
}

YoutubeBroadcastList* NewList(Records& records) {
    auto list = std::make_unique<YoutubeBroadcastList>();
    list->count = static_cast<int>(records.kept);
    list->items = nullptr;
    if (records.kept > 0) {
        list->items = new YoutubeBroadcastInfo[records.kept];
        std::memcpy(list->items, records.items.data(), records.kept * sizeof(YoutubeBroadcastInfo));
    }
    return list.release();
}

// Reads the list into `list`: 0, or why there is none. A step that runs out of memory gives
// -11 and no list, never a list shorter than the answers (which the host could not tell from
// a complete one); any other failure gives -1.
int ReadBroadcastList(const Face& face, const char* accessToken, int* count, YoutubeBroadcastList*& list) {
    // One page is held at a time, in the answer it came in: it is let go before the next
    // one is asked for, so the call holds little more than its largest page.
    Answer page = GetPage(accessToken, {});
    if (page.code() == ResultOutOfMemory) return ResultOutOfMemory;
    if (ApiStatusResult(page) != ResultOk) return ResultFailed;
    if (const int unreadable = face.checkListPage(page.body())) return unreadable;
    std::string totalText;
    const JsonResult totalFound = JsonIntegerAfterKey(page.body(), "totalResults", totalText);
    if (totalFound == JsonResult::OutOfMemory) return ResultOutOfMemory;
    if (totalFound != JsonResult::Found) return ResultFailed;
    const int total = LeadingInteger(totalText.c_str());

    Records records;
    if (total <= 0) {
        list = NewList(records);
        *count = 0;
        return ResultOk;
    }
    records.room = std::min(static_cast<std::size_t>(total), kMaxRecords);

    // A page that holds broadcasts leads on to the next one, also when all of them are
    // complete (newer finished broadcasts come first). The paging ends at a page without
    // broadcasts or without a next page, once every announced broadcast was seen or the
    // room is full, and after kMaxPages pages in all, so that a server naming a next page
    // forever can neither hold the host nor grow it. Later pages are read as they come: a
    // failed or refused one holds no broadcast, which ends the paging with the records
    // gathered so far.
    std::size_t seen = 0;
    for (int pages = 1;; ++pages) {
        PageCount counted;
        const JsonResult walked = WalkPage(page.body(), records, counted);
        if (walked == JsonResult::OutOfMemory || walked == JsonResult::NoTokenizer) {
            return ResultOutOfMemory;
        }
        seen += counted.seen;
        if (counted.seen == 0 || seen >= static_cast<std::size_t>(total) || records.Full() ||
            pages >= kMaxPages) {
            break;
        }
        std::string pageToken;
        const JsonResult next = JsonStringAfterKey(page.body(), "nextPageToken", pageToken);
        if (next == JsonResult::OutOfMemory) return ResultOutOfMemory;
        if (next != JsonResult::Found || pageToken.empty()) break;
        page = Answer{};
        page = GetPage(accessToken, pageToken);
        if (page.code() == ResultOutOfMemory) return ResultOutOfMemory;
        // A page that came but cannot be read is no end of the list: nothing is handed out.
        if (page.Completed() && page.status() == 200) {
            if (const int unreadable = face.checkListPage(page.body())) return unreadable;
        }
    }
    if (records.kept == 0) return ResultFailed;
    list = NewList(records);
    *count = list->count;
    return ResultOk;
}

}  // namespace

extern "C" {

VENDREL_API YoutubeBroadcastList* VENDREL_CALL GetYoutubeBroadcastList(
    const YoutubeOauth2Client* client, const char* accessToken, int* count) {
    // The report's result tells why a null came back: -2 for a null argument, -11 when the
    // library ran out of memory, else -1.
    YoutubeBroadcastList* list = nullptr;
    YoutubeCall("GetYoutubeBroadcastList", [&](const Face& face) -> int {
        if (!client || !accessToken || !count) return ResultInvalidArgument;
        return ReadBroadcastList(face, accessToken, count, list);
    });
    return list;
}

VENDREL_API int VENDREL_CALL GetYoutubeBroadcastInfo(const YoutubeBroadcastList* list,
                                                     unsigned int index,
                                                     YoutubeBroadcastInfo* info) {
    return ReportedCall("GetYoutubeBroadcastInfo", [&]() -> int {
        if (!list || !info) return ResultInvalidArgument;
        if (list->count <= 0 || index >= static_cast<unsigned int>(list->count)) {
            return ResultTransportFailed;
        }
        const YoutubeBroadcastInfo& record = list->items[index];
        // Each text up to and including its terminator; the bytes behind it stay the caller's.
        CopyWhole(info->id, FieldText(record.id));
        CopyWhole(info->boundStreamId, FieldText(record.boundStreamId));
        CopyWhole(info->title, FieldText(record.title));
        CopyWhole(info->description, FieldText(record.description));
        CopyWhole(info->privacyStatus, FieldText(record.privacyStatus));
        info->enableEmbed = record.enableEmbed;
        info->enableDvr = record.enableDvr;
        info->recordFromStart = record.recordFromStart;
        return ResultOk;
    });
}

VENDREL_API int VENDREL_CALL FreeYoutubeBroadcastList(YoutubeBroadcastList* list) {
    // Releasing leaves the report of the call that handed the list out: a host frees it
    // first and reads why that call failed after.
    return GuardedCall([&]() -> int {
        if (!list) return ResultInvalidArgument;
        delete[] list->items;
        delete list;
        return ResultOk;
    });
}

}  // extern "C"
