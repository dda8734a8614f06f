// The storage of the settings and the proxy; their exports are in core/library.cpp.
#include "core/settings.hpp"

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/record_fields.hpp"
#include "vendrel.h"

namespace vendrel {
namespace {

struct SettingInfo {
    const char* name;
    const char* defaultValue;
    bool isPort;
};

// Defaults are passed in by the build (cmake/VendrelDefaults.cmake).
constexpr std::array<SettingInfo, static_cast<std::size_t>(Setting::Count)> kSettings{{
    {"GoogleAccountsHost", VENDREL_DEFAULT_GoogleAccountsHost, false},
    {"GoogleApisHost", VENDREL_DEFAULT_GoogleApisHost, false},
    {"TwitchApiHost", VENDREL_DEFAULT_TwitchApiHost, false},
    {"TwitchWebHost", VENDREL_DEFAULT_TwitchWebHost, false},
    {"HitboxApiHost", VENDREL_DEFAULT_HitboxApiHost, false},
    {"UStreamWebHost", VENDREL_DEFAULT_UStreamWebHost, false},
    {"UStreamApiHost", VENDREL_DEFAULT_UStreamApiHost, false},
    {"UStreamGatewayHost", VENDREL_DEFAULT_UStreamGatewayHost, false},
    {"NicoSecureHost", VENDREL_DEFAULT_NicoSecureHost, false},
    {"NicoLiveHost", VENDREL_DEFAULT_NicoLiveHost, false},
    {"NicoSecurePort", VENDREL_DEFAULT_NicoSecurePort, true},
    {"NicoLivePort", VENDREL_DEFAULT_NicoLivePort, true},
    {"DeviceGrantType", VENDREL_DEFAULT_DeviceGrantType, false},
    {"UStreamClientId", VENDREL_DEFAULT_UStreamClientId, false},
    {"UStreamClientCredential", VENDREL_DEFAULT_UStreamClientCredential, false},
    {"HitboxAppToken", VENDREL_DEFAULT_HitboxAppToken, false},
    {"HitboxAppHash", VENDREL_DEFAULT_HitboxAppHash, false},
    {"CaBundle", VENDREL_DEFAULT_CaBundle, false},
}};

constexpr std::size_t kMaxValueLength = 1023;

// Plain storage, set before requests run (like the proxy): no lock, no allocation at load.
std::array<std::array<char, kMaxValueLength + 1>, static_cast<std::size_t>(Setting::Count)> gValues{};
std::array<bool, static_cast<std::size_t>(Setting::Count)> gOverridden{};
char gProxy[kProxyCapacity] = {};
std::atomic<unsigned> gGeneration{0};

// Moves the generation on when the change is over (whatever its outcome), so that a request
// that read the old count before the new value was written is dropped afterwards.
struct GenerationStep {
    ~GenerationStep() { gGeneration.fetch_add(1); }
};

bool IsPort(const char* value) {
    if (*value == '\0') return false;
    long port = 0;
    for (const char* p = value; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        port = port * 10 + (*p - '0');
        if (port > 65535) return false;
    }
    return port >= 1;
}

}  // namespace

std::string GetSetting(Setting setting) {
    const auto i = static_cast<std::size_t>(setting);
    return gOverridden[i] ? std::string(gValues[i].data()) : std::string(kSettings[i].defaultValue);
}

int ChangeSetting(const char* name, const char* value) {
    const GenerationStep step;
    if (!name || !value) return ResultInvalidArgument;
    const std::size_t length = std::strlen(value);
    if (length > kMaxValueLength) return ResultInvalidArgument;
    for (std::size_t i = 0; i < kSettings.size(); ++i) {
        if (std::strcmp(kSettings[i].name, name) != 0) continue;
        if (length == 0) {
            gOverridden[i] = false;
            gValues[i].fill('\0');
            return ResultOk;
        }
        if (kSettings[i].isPort && !IsPort(value)) return ResultInvalidArgument;
        gValues[i].fill('\0');
        std::memcpy(gValues[i].data(), value, length);
        gOverridden[i] = true;
        return ResultOk;
    }
    return ResultInvalidArgument;
}

void ResetSettings() {
    const GenerationStep step;
    for (auto& value : gValues) value.fill('\0');
    gOverridden.fill(false);
}

std::string GetProxy() { return std::string(gProxy); }

int ChangeProxy(const char* proxy) {
    const GenerationStep step;
    return ReplaceWhole(gProxy, proxy) ? ResultOk : ResultInvalidArgument;
}

unsigned SettingsGeneration() { return gGeneration.load(); }

}  // namespace vendrel
