#pragma once
// The calendar time in UTC, through the thread-safe form of gmtime the system has.
#include <ctime>

namespace vendrel::platform {

// Fills `utc` with `time` as UTC calendar fields; false, `utc` as it was, when the system
// cannot express the time.
bool UtcTime(std::time_t time, std::tm& utc);

}  // namespace vendrel::platform
