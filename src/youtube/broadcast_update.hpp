#pragma once
// The broadcast settings write in its plain form (no schedule), a step of the go-live chain.
#include "vendrel.h"

namespace vendrel::youtube {

// Writes title, description, privacy and content settings of info's broadcast, sending the
// body once more when the service asks for another scheduled start. 400 gives -1 here.
int PlainBroadcastUpdate(const char* accessToken, const YoutubeBroadcastInfo& info);

}  // namespace vendrel::youtube
