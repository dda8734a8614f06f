#pragma once
// The broadcast settings write in its plain form (no schedule), a step of the go-live chain.
#include <string>

#include "vendrel.h"

namespace vendrel::youtube {

// Writes title, description, privacy and content settings of info's broadcast, sending the
// body once more when the service asks for another scheduled start. 400 gives -1 here.
int PlainBroadcastUpdate(const char* accessToken, const YoutubeBroadcastInfo& info);

// Sends a broadcast update body, once more when the service asks for another scheduled
// start. 400 gives -1 here.
int PutBroadcastSettings(const char* accessToken, const std::string& body);

}  // namespace vendrel::youtube
