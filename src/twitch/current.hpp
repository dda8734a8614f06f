#pragma once
// The entries of today's face (twitch/face.hpp) written outside current.cpp: the calls that
// only today's Twitch has, in current_lookups.cpp.
#include "vendrel.h"

namespace vendrel::twitch::current {

int RevokeToken(const char* clientId, const char* token);
int SearchCategories(const char* accessToken, const char* query, TwitchCategory* results, int* count);
int StreamStatus(const char* accessToken, const char* channel, TwitchStreamStatus* status);

}  // namespace vendrel::twitch::current
