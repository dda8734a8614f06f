// The library's own exports: the greeting, the settings and the proxy (their storage is in
// core/settings.cpp).
#include <cstdio>
#include <cstring>
#include <string>

#include "core/buffer_forms.hpp"
#include "core/call_frame.hpp"
#include "core/call_report.hpp"
#include "core/settings.hpp"
#include "core/transfer_pool.hpp"
#include "vendrel.h"

using namespace vendrel;

VENDREL_API int VENDREL_CALL HelloWorld(void) {
    return ReportedCall("HelloWorld", [&]() -> int {
        const int written = std::printf("Hello World from DLL!\n");
        std::fflush(stdout);
        return written;
    });
}

namespace {

// The report's words for a name that is no setting; the value is never quoted, as it may be a
// credential.
int UnknownSetting(const char* name) {
    report::Refusal(std::string("unknown setting ") + name + " (the closest is " +
                    ClosestSettingName(name) + ")");
    return ResultInvalidArgument;
}

}  // namespace

extern "C" {

VENDREL_API int VENDREL_CALL SetVendrelSetting(const char* name, const char* value) {
    return ReportedCall("SetVendrelSetting", [&]() -> int {
        const char* why = nullptr;
        const int result = ChangeSetting(name, value, &why);
        if (result == ResultOk) CloseHandlesOfChangedSettings();
        if (result == ResultInvalidArgument && name && value && SettingNamed(name) == Setting::Count) {
            return UnknownSetting(name);
        }
        if (result != ResultOk && why) {
            report::Refusal(name ? std::string(name) + ": " + why : std::string(why));
        }
        return result;
    });
}

VENDREL_API int VENDREL_CALL GetVendrelSetting(const char* name, char* value,
                                               unsigned int* valueSize) {
    return ReportedCall("GetVendrelSetting", [&]() -> int {
        if (!name || !value || !valueSize) return ResultInvalidArgument;
        const Setting setting = SettingNamed(name);
        if (setting == Setting::Count) return UnknownSetting(name);
        std::string shown = GetSetting(setting);
        if (IsCredentialSetting(setting) && !shown.empty()) shown = "***";
        return WriteNeededOnShortfall(shown, value, valueSize);
    });
}

VENDREL_API int VENDREL_CALL GetVendrelSettingInfo(int index, char* name, int nameSize,
                                                   int* isCredential) {
    return ReportedCall("GetVendrelSettingInfo", [&]() -> int {
        if (!name || !isCredential || nameSize < 1) return ResultInvalidArgument;
        if (index < 0 || index >= static_cast<int>(Setting::Count)) {
            report::Refusal("no setting at index " + std::to_string(index) + " (there are " +
                            std::to_string(static_cast<int>(Setting::Count)) + ")");
            return ResultInvalidArgument;
        }
        const auto setting = static_cast<Setting>(index);
        const int written = WriteFixedCapacity(SettingName(setting), name, &nameSize,
                                               static_cast<long long>(std::strlen(SettingName(setting))) + 1);
        if (written == ResultOk) *isCredential = IsCredentialSetting(setting) ? 1 : 0;
        return written;
    });
}

VENDREL_API int VENDREL_CALL SetVendrelProxy(const char* proxy) {
    return ReportedCall("SetVendrelProxy", [&]() -> int {
        const int result = ChangeProxy(proxy);
        if (result == ResultOk) CloseHandlesOfChangedSettings();
        if (result == ResultInvalidArgument) {
            report::Refusal(proxy ? "a proxy is [scheme://][user[:password]@]host[:port], at most "
                                    "255 characters, without control characters"
                                  : "a null proxy");
        }
        return result;
    });
}

VENDREL_API int VENDREL_CALL GetVendrelProxy(char* proxy, int* proxySize) {
    return ReportedCall("GetVendrelProxy", [&]() -> int {
        if (!proxy || !proxySize) return ResultInvalidArgument;
        return WriteFixedCapacity(GetProxy(), proxy, proxySize, kProxyCapacity);
    });
}

}  // extern "C"
