#pragma once
// Twitch's two faces: the API as the calls were first written (v3/kraken, the legacy
// stream-key page) and the API Twitch answers today (Helix, the ingest host, the identity
// service). Each face is one table of the steps that differ between them; an export checks
// its arguments, asks for the face once and runs that face's entry, so neither face ever
// tests which one it is. The original face's recipes are frozen byte for byte
// (original.cpp); today's face follows Twitch's reference (current*.cpp).
#include <string_view>

#include "core/exchange.hpp"
#include "core/ingest_cache.hpp"
#include "parse/json_error.hpp"
#include "vendrel.h"

namespace vendrel::twitch {

// How a fetch of the ingest list ended: `result` is the call's code; `answered` says whether
// an answer was read into the list (then the list is published, even beside a failure that
// came from a fault part-way through the answer).
struct IngestRead {
    int result;
    bool answered;
};

struct Face {
    // The channel: the stream key and the title and game of the token's own channel, and
    // the update of a named channel. The pointers are checked by the export.
    int (*streamKey)(const char* accessToken, char* streamKey, unsigned int* streamKeySize);
    int (*channelInfo)(const char* accessToken, char* displayName, unsigned int* displayNameSize,
                       char* status, unsigned int* statusSize, char* game, unsigned int* gameSize);
    int (*setChannelInfo)(const char* accessToken, const char* channel, const char* status,
                          const char* game);
    // The stream key from the legacy page, by login and password.
    int (*legacyStreamKey)(const char* login, const char* password, char* streamKey,
                           unsigned int* streamKeySize);
    // Fetches the ingest list and fills `list` in the order the face hands it out.
    IngestRead (*readIngestList)(IngestCache& list);
    // Where a refusal's reason and message stand in the face's error answers.
    JsonErrorText (*refusalText)(std::string_view body);
    // Today's alone: sign-out, the category search and a channel's stream. The arguments are
    // checked by the export; the original face refuses before any request.
    int (*revokeToken)(const char* clientId, const char* token);
    int (*searchCategories)(const char* accessToken, const char* query, TwitchCategory* results, int* count);
    int (*streamStatus)(const char* accessToken, const char* channel, TwitchStreamStatus* status);
};

extern const Face kOriginalFace;
extern const Face kCurrentFace;

// The face this call speaks, as the ServiceApi setting the call pinned says.
const Face& CallFace();

}  // namespace vendrel::twitch
