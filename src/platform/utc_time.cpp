/*
 * Converts a time into a scratch calendar value and copies it out only once the conversion has
 * succeeded.
 */
#include "platform/utc_time.hpp"

namespace vendrel::platform {

bool UtcTime(std::time_t time, std::tm& utc) {
    std::tm converted{};
#if defined(_WIN32)
    if (gmtime_s(&converted, &time) != 0) return false;
#else
    if (gmtime_r(&time, &converted) == nullptr) return false;
#endif
    utc = converted;
    return true;
}

}  // namespace vendrel::platform
