#pragma once
// The broadcast update that both faces send, and the export that writes a broadcast's
// settings back.
#include <string>

#include "core/exchange.hpp"
#include "vendrel.h"

namespace vendrel::youtube {

// PUT liveBroadcasts (id, snippet, status, contentDetails) with the body as given.
Answer PutBroadcast(const char* accessToken, const std::string& body);

// True when a completed answer is a 400 whose first reason is invalidScheduledStartTime.
bool AsksForAnotherStart(const Answer& answer);

// Sends a broadcast update body, once more when the service asks for another scheduled
// start. 400 gives -1 here.
int PutBroadcastSettings(const char* accessToken, const std::string& body);

}  // namespace vendrel::youtube
