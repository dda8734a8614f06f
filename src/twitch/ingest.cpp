// Twitch's ingest servers: the list is fetched into a library-wide cache by the count call
// and handed out one entry (display name, RTMP base URL) at a time by index. Where the list
// comes from and in which order it is kept is the call's face's (twitch/face.hpp).
#include "core/call_frame.hpp"
#include "core/ingest_cache.hpp"
#include "twitch/face.hpp"
#include "vendrel.h"

using namespace vendrel;

namespace {

// Written only by the count call, read only by the entry call.
SharedIngestList gIngestList;

}  // namespace

extern "C" {

VENDREL_API int VENDREL_CALL GetTwitchIngestServerCount(int* count) {
    return ReportedCall("GetTwitchIngestServerCount", [&]() -> int {
        // The list stays in place until the answer is read; a call that fails leaves it empty.
        SharedIngestList::Refresh refresh(gIngestList);
        if (!count) return ResultInvalidArgument;
        IngestCache working;
        const twitch::IngestRead read = twitch::CallFace().readIngestList(working);
        if (!read.answered) return read.result;
        refresh.Publish(working);
        *count = static_cast<int>(working.count);
        return read.result;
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
