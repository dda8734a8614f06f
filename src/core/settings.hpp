#pragma once
// Library-wide configuration: the service hosts, the NicoNico ports, the device-flow grant
// type, the built-in service credentials and the CA bundle. Defaults come from the build;
// SetVendrelSetting changes them for the requests that follow.
#include <cstddef>
#include <string>

namespace vendrel {

enum class Setting {
    GoogleAccountsHost,
    GoogleApisHost,
    TwitchApiHost,
    TwitchWebHost,
    HitboxApiHost,
    UStreamWebHost,
    UStreamApiHost,
    UStreamGatewayHost,
    NicoSecureHost,
    NicoLiveHost,
    NicoSecurePort,
    NicoLivePort,
    DeviceGrantType,
    UStreamClientId,
    UStreamClientCredential,
    HitboxAppToken,
    HitboxAppHash,
    CaBundle,
    Count
};

// The current value (a copy, so a caller never holds a pointer into changing storage).
std::string GetSetting(Setting setting);

// 0, or ResultInvalidArgument for a null name or value, an unknown name, a value over
// 1023 characters or a port outside 1..65535. An empty value restores the default.
int ChangeSetting(const char* name, const char* value);

// Restores every setting to its build default (tests use it between cases).
void ResetSettings();

// The proxy the requests go through; empty when none. At most 255 characters.
inline constexpr std::size_t kProxyCapacity = 256;
std::string GetProxy();

// 0, or ResultInvalidArgument (the old value kept) for a null text or one of 256 characters
// or more. An empty text means no proxy.
int ChangeProxy(const char* proxy);

// A count that moves on with every change of a setting or the proxy (also a failed or
// same-value change): the exchange drops connections and caches made under an older count.
unsigned SettingsGeneration();

}  // namespace vendrel
