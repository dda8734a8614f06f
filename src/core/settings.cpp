// The storage of the settings, the proxy and the Twitch client ID; the exports of the first
// two are in core/library.cpp, the client ID's in twitch/api.cpp.
#include "core/settings.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <vector>

#include "core/record_fields.hpp"
#include "core/text.hpp"
#include "vendrel.h"

namespace vendrel {
namespace {

// The Twitch client ID holds at most 255 characters.
constexpr std::size_t kClientIdCapacity = 256;

// What a setting's value must be; each rule names itself for the refusal.
// Text takes any value; Credential one without control characters (it goes into a request
// body or header as it is), within the room its setting's request leaves (kRoom below).
enum class Rule {
    Host, Port, ServiceApi, TlsRevocation, IngestProtocol, YoutubeLatency, YoutubeMadeForKids,
    Text, Credential, HexKey, AbsoluteUri
};

struct SettingInfo {
    Setting setting;  // the row's own value, so that its place can be checked
    const char* name;
    const char* defaultValue;
    Rule rule;
    bool credential;  // never read back
};

// A row names its setting once: the enumerator, the name SetVendrelSetting takes and the
// build's default all come from that one word.
#define VENDREL_SETTING_ROW(setting, rule, credential) \
    {Setting::setting, #setting, VENDREL_DEFAULT_##setting, Rule::rule, credential}

// Defaults are passed in by the build (cmake/VendrelDefaults.cmake). Row i holds Setting i
// (checked below); what a value may be is the row's rule, never its place.
constexpr std::array<SettingInfo, static_cast<std::size_t>(Setting::Count)> kSettings{{
    VENDREL_SETTING_ROW(GoogleAccountsHost, Host, false),
    VENDREL_SETTING_ROW(GoogleApisHost, Host, false),
    VENDREL_SETTING_ROW(TwitchApiHost, Host, false),
    VENDREL_SETTING_ROW(TwitchWebHost, Host, false),
    VENDREL_SETTING_ROW(HitboxApiHost, Host, false),
    VENDREL_SETTING_ROW(UStreamWebHost, Host, false),
    VENDREL_SETTING_ROW(UStreamApiHost, Host, false),
    VENDREL_SETTING_ROW(UStreamGatewayHost, Host, false),
    VENDREL_SETTING_ROW(NicoSecureHost, Host, false),
    VENDREL_SETTING_ROW(NicoLiveHost, Host, false),
    VENDREL_SETTING_ROW(TwitchIngestHost, Host, false),
    VENDREL_SETTING_ROW(TwitchIdHost, Host, false),
    VENDREL_SETTING_ROW(GoogleOAuthHost, Host, false),
    VENDREL_SETTING_ROW(NicoSecurePort, Port, false),
    VENDREL_SETTING_ROW(NicoLivePort, Port, false),
    VENDREL_SETTING_ROW(DeviceGrantType, AbsoluteUri, false),
    VENDREL_SETTING_ROW(UStreamClientId, Credential, true),
    VENDREL_SETTING_ROW(UStreamClientCredential, HexKey, true),
    VENDREL_SETTING_ROW(HitboxAppToken, Credential, true),
    VENDREL_SETTING_ROW(HitboxAppHash, Credential, true),
    VENDREL_SETTING_ROW(CaBundle, Text, false),
    VENDREL_SETTING_ROW(ServiceApi, ServiceApi, false),
    VENDREL_SETTING_ROW(TlsRevocation, TlsRevocation, false),
    VENDREL_SETTING_ROW(IngestProtocol, IngestProtocol, false),
    VENDREL_SETTING_ROW(YoutubeLatency, YoutubeLatency, false),
    VENDREL_SETTING_ROW(YoutubeMadeForKids, YoutubeMadeForKids, false),
}};
#undef VENDREL_SETTING_ROW

// Every row in its enumerator's place: a row moved, left out or added twice stops the build.
// (std::array fills missing rows with Setting 0, which fails here too.)
constexpr bool RowsFollowTheEnumeration() {
    for (std::size_t i = 0; i < kSettings.size(); ++i) {
        if (kSettings[i].setting != static_cast<Setting>(i) || kSettings[i].name == nullptr) return false;
    }
    return true;
}
static_assert(RowsFollowTheEnumeration(), "row i of kSettings holds Setting i");

constexpr std::size_t kMaxValueLength = 1023;
constexpr std::size_t kSettingCount = static_cast<std::size_t>(Setting::Count);

// The credentials that go into a request body as they are may not take more of it than the
// body was ever given (1024 bytes with its terminator) with every other value empty: the
// UStream sign-in "grant_type=password&client_id=&username=&password=&scope=broadcaster+offline"
// (76 characters) and the Hitbox exchange "request_token=&app_token=&hash=" (31).
struct Room {
    Setting setting;
    std::size_t longest;
    const char* refusal;
};
constexpr Room kRoom[] = {
    {Setting::UStreamClientId, 947, "at most 947 characters, no control characters"},
    {Setting::HitboxAppToken, 992, "at most 992 characters, no control characters"},
    {Setting::HitboxAppHash, 992, "at most 992 characters, no control characters"},
};

// The refusal when a value is longer than its setting's room, else null.
const char* RoomRefusal(Setting setting, std::size_t length) {
    for (const Room& room : kRoom) {
        if (room.setting == setting && length > room.longest) return room.refusal;
    }
    return nullptr;
}

bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

bool HasControl(const char* value) {
    for (const char* p = value; *p; ++p) {
        if (IsControl(*p)) return true;
    }
    return false;
}

// The device grant's URI goes into the token request's form body as written: an absolute
// URI (a scheme, ":" and more) of visible characters, without the "&" and "=" that would
// add parameters to the form, and without a fragment.
bool IsGrantUri(const char* value) {
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const char* p = value;
    if (!isLetter(*p)) return false;
    while (isLetter(*p) || (*p >= '0' && *p <= '9') || *p == '+' || *p == '-' || *p == '.') ++p;
    if (*p != ':' || p[1] == '\0') return false;
    for (++p; *p; ++p) {
        if (IsControl(*p) || *p == ' ' || *p == '&' || *p == '=' || *p == '#' ||
            static_cast<unsigned char>(*p) >= 0x80) {
            return false;
        }
    }
    return true;
}

bool IsHexKey(const char* value) {
    std::size_t n = 0;
    for (const char* p = value; *p; ++p, ++n) {
        const bool hex = (*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'f') || (*p >= 'A' && *p <= 'F');
        if (!hex) return false;
    }
    return n == 40;
}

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

// A host value as it goes between "scheme://" and the path: a DNS name or IPv4 literal
// (ASCII letters, digits, "-" and "."), or a bracketed IPv6 literal, with an optional
// ":port". Anything else could change what the URL names (a "/", "@", "?" or "#" moves
// the host, the user part or the path), or fails every later request with no hint why.
// Null when the value is host[:port], else what is wrong with it: a scheme, a port, or the
// host itself.
const char* HostRefusal(const char* value) {
    if (std::strstr(value, "://")) return "host[:port], no scheme";
    constexpr const char* kBadHost =
        "host[:port] with a DNS name, an IPv4 address or a bracketed IPv6 address";
    const auto isNameChar = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '.';
    };
    const auto isIpv6Char = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
               c == ':' || c == '.';
    };
    const char* p = value;
    if (*p == '[') {
        const char* start = ++p;
        bool colon = false;
        for (; *p && *p != ']'; ++p) {
            if (!isIpv6Char(*p)) return kBadHost;
            colon = colon || *p == ':';
        }
        if (*p != ']' || p == start || !colon) return kBadHost;
        ++p;
    } else {
        const char* start = p;
        while (isNameChar(*p)) ++p;
        if (p == start) return kBadHost;
    }
    if (*p == '\0') return nullptr;
    if (*p != ':') return kBadHost;
    return IsPort(p + 1) ? nullptr : "host[:port] with a port from 1 to 65535";
}

// Null when the rule takes the (non-empty) value, else what the rule asks for.
const char* Refusal(Rule rule, const char* value) {
    switch (rule) {
        case Rule::Host:
            return HostRefusal(value);
        case Rule::Port:
            return IsPort(value) ? nullptr : "a port from 1 to 65535";
        case Rule::ServiceApi:
            return std::strcmp(value, "current") == 0 || std::strcmp(value, "original") == 0
                       ? nullptr
                       : "current or original";
        case Rule::TlsRevocation:
            return std::strcmp(value, "best-effort") == 0 || std::strcmp(value, "strict") == 0
                       ? nullptr
                       : "best-effort or strict";
        case Rule::IngestProtocol:
            return std::strcmp(value, "rtmp") == 0 || std::strcmp(value, "rtmps") == 0 ? nullptr : "rtmp or rtmps";
        case Rule::YoutubeLatency:
            return std::strcmp(value, "normal") == 0 || std::strcmp(value, "low") == 0 ||
                           std::strcmp(value, "ultraLow") == 0
                       ? nullptr
                       : "normal, low or ultraLow";
        case Rule::YoutubeMadeForKids:
            return std::strcmp(value, "unset") == 0 || std::strcmp(value, "yes") == 0 ||
                           std::strcmp(value, "no") == 0
                       ? nullptr
                       : "unset, yes or no";
        case Rule::Text:
            return nullptr;
        case Rule::Credential:
            return HasControl(value) ? "no control characters" : nullptr;
        case Rule::HexKey:
            return IsHexKey(value) ? nullptr : "40 hexadecimal digits";
        case Rule::AbsoluteUri:
            return IsGrantUri(value) ? nullptr : "an absolute URI without blanks, \"&\", \"=\" or \"#\"";
    }
    return nullptr;
}

}  // namespace

// One published set of values; never changed once published.
struct SettingsValues {
    std::array<std::string, kSettingCount> values;  // each the override or the default
    std::string proxy;  // as the host set it
    ProxyRoute proxyRoute;
    std::string twitchClientId;
    unsigned generation = 0;  // 0 is the unchanged defaults
};

namespace {

// The current set: null until the first change (so loading the library allocates nothing),
// and replaced as a whole by every change. Readers take the pointer under the shared lock
// and read the set without any; writers take turns on gWriting, build the new set aside and
// hold the exclusive lock only to swap the pointer, so a reader never waits on an allocation.
std::shared_mutex gLock;
std::mutex gWriting;
std::shared_ptr<const SettingsValues> gCurrent;

// Publishes a copy of the current set with one change made by `edit`. A set that cannot be
// allocated leaves the old one in place.
template <class Edit>
int Publish(Edit&& edit) noexcept {
    try {
        std::lock_guard<std::mutex> writing(gWriting);
        auto next = std::make_shared<SettingsValues>();
        if (gCurrent) {  // only writers change the pointer, and they take turns
            *next = *gCurrent;
        } else {
            for (std::size_t i = 0; i < kSettingCount; ++i) next->values[i] = kSettings[i].defaultValue;
        }
        edit(*next);
        next->generation = gCurrent ? gCurrent->generation + 1 : 1;
        std::shared_ptr<const SettingsValues> old = std::move(next);
        {
            std::unique_lock<std::shared_mutex> swapping(gLock);
            gCurrent.swap(old);
        }
        return ResultOk;  // the old set goes when its last reader lets it go
    } catch (const std::bad_alloc&) {
        return ResultOutOfMemory;
    }
}

// A stored text replaced as a whole: a null text or one that does not fit its capacity with
// its terminator is refused and the old value kept, as cutting it would leave a value cut
// at an arbitrary byte.
int ReplaceText(std::string SettingsValues::*field, const char* text, std::size_t capacity) {
    if (!text || !Fits(text, capacity)) return ResultInvalidArgument;
    return Publish([&](SettingsValues& values) { values.*field = text; });
}

}  // namespace

std::string_view SettingsSnapshot::Get(Setting setting) const {
    const auto i = static_cast<std::size_t>(setting);
    return values_ ? std::string_view(values_->values[i]) : kSettings[i].defaultValue;
}

std::string_view SettingsSnapshot::Proxy() const {
    return values_ ? std::string_view(values_->proxy) : std::string_view();
}

unsigned SettingsSnapshot::Generation() const { return values_ ? values_->generation : 0; }

unsigned SettingsGeneration() {
    SettingsSnapshot unpinned;
    return ReadingSnapshot(unpinned).Generation();
}

std::string_view SettingsSnapshot::TwitchClientId() const {
    return values_ ? std::string_view(values_->twitchClientId) : std::string_view();
}

SettingsSnapshot LatestSettings() { return SettingsSnapshot::Now(); }

SettingsSnapshot SettingsSnapshot::Now() {
    SettingsSnapshot snapshot;
    std::shared_lock<std::shared_mutex> lock(gLock);
    snapshot.values_ = gCurrent;
    return snapshot;
}

const SettingsSnapshot& ReadingSnapshot(SettingsSnapshot& unpinned) {
    SettingsPin* pin = SettingsPin::current_;
    if (!pin) {
        unpinned = SettingsSnapshot::Now();
        return unpinned;
    }
    if (!pin->taken_) {
        pin->snapshot_ = SettingsSnapshot::Now();
        pin->taken_ = true;
    }
    return pin->snapshot_;
}

std::string GetSetting(Setting setting) {
    SettingsSnapshot unpinned;
    return std::string(ReadingSnapshot(unpinned).Get(setting));
}

Setting SettingNamed(const char* name) {
    if (!name) return Setting::Count;
    for (std::size_t i = 0; i < kSettings.size(); ++i) {
        if (std::strcmp(kSettings[i].name, name) == 0) return static_cast<Setting>(i);
    }
    return Setting::Count;
}

const char* ClosestSettingName(const char* name) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // Names are short; a long text is compared by its start.
    const std::string_view given = std::string_view(name ? name : "").substr(0, 64);
    const char* closest = kSettings[0].name;
    std::size_t best = static_cast<std::size_t>(-1);
    std::vector<std::size_t> row(given.size() + 1);
    for (const SettingInfo& info : kSettings) {
        // Edit distance, one row at a time.
        const std::string_view candidate = info.name;
        for (std::size_t j = 0; j <= given.size(); ++j) row[j] = j;
        for (std::size_t i = 1; i <= candidate.size(); ++i) {
            std::size_t diagonal = row[0];
            row[0] = i;
            for (std::size_t j = 1; j <= given.size(); ++j) {
                const std::size_t above = row[j];
                const std::size_t change = lower(candidate[i - 1]) == lower(given[j - 1]) ? 0 : 1;
                row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + change});
                diagonal = above;
            }
        }
        if (row[given.size()] < best) {
            best = row[given.size()];
            closest = info.name;
        }
    }
    return closest;
}

const char* SettingName(Setting setting) {
    return setting < Setting::Count ? kSettings[static_cast<std::size_t>(setting)].name : "";
}

bool IsCredentialSetting(Setting setting) {
    return setting < Setting::Count && kSettings[static_cast<std::size_t>(setting)].credential;
}

bool SpeaksCurrentApi() {
    SettingsSnapshot unpinned;
    return ReadingSnapshot(unpinned).Get(Setting::ServiceApi) != "original";
}

int ChangeSetting(const char* name, const char* value, const char** why) {
    const char* unused = nullptr;
    const char*& reason = why ? *why : unused;
    reason = nullptr;
    if (!name || !value) {
        reason = "a null name or value";
        return ResultInvalidArgument;
    }
    const Setting setting = SettingNamed(name);
    if (setting == Setting::Count) {
        reason = "unknown setting";
        return ResultInvalidArgument;
    }
    const auto i = static_cast<std::size_t>(setting);
    const std::size_t length = std::strlen(value);
    if (length > kMaxValueLength) {
        reason = "at most 1023 characters";
        return ResultInvalidArgument;
    }
    if (length == 0) {
        return Publish([&](SettingsValues& values) { values.values[i] = kSettings[i].defaultValue; });
    }
    if ((reason = Refusal(kSettings[i].rule, value)) != nullptr) return ResultInvalidArgument;
    if ((reason = RoomRefusal(setting, length)) != nullptr) return ResultInvalidArgument;
    return Publish([&](SettingsValues& values) { values.values[i] = value; });
}

void ResetSettings() {
    Publish([](SettingsValues& values) {
        for (std::size_t i = 0; i < kSettingCount; ++i) values.values[i] = kSettings[i].defaultValue;
    });
}

std::string GetProxy() {
    SettingsSnapshot unpinned;
    return std::string(ReadingSnapshot(unpinned).Proxy());
}

ProxyRoute GetProxyRoute() {
    SettingsSnapshot unpinned;
    const SettingsSnapshot& snapshot = ReadingSnapshot(unpinned);
    return snapshot.values_ ? snapshot.values_->proxyRoute : ProxyRoute{};
}

namespace {

bool HasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
}

// A URL scheme: a letter, then letters, digits, "+", "-" or ".".
bool IsScheme(std::string_view text) {
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (text.empty() || !isLetter(text[0])) return false;
    return std::all_of(text.begin(), text.end(), [&](char c) {
        return isLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    });
}

// The proxy text [scheme://][user[:password]@]host[:port][/...] taken apart. The credentials
// run to the last "@", so that a password typed with "@", "/" or "?" in it stays whole; the
// user ends at the first ":", as libcurl reads it. False when the text holds a control
// character, names no host after its credentials, or spells a control character in them.
bool SplitProxy(std::string_view text, ProxyRoute& route) {
    route = ProxyRoute{};
    if (HasControlCharacter(text)) return false;
    const std::size_t mark = text.find("://");
    const std::size_t authority =
        mark != std::string_view::npos && IsScheme(text.substr(0, mark)) ? mark + 3 : 0;
    const std::size_t at = text.rfind('@');
    if (at == std::string_view::npos || at < authority) {
        route.address = std::string(text);
        return true;
    }
    const std::string_view host = text.substr(at + 1);
    if (host.empty() || host.front() == ':' || host.front() == '/') return false;
    const std::string_view login = text.substr(authority, at - authority);
    const std::size_t colon = login.find(':');
    route.userAsGiven = std::string(login.substr(0, colon));
    route.passwordAsGiven =
        colon == std::string_view::npos ? std::string() : std::string(login.substr(colon + 1));
    route.user = PercentDecoded(route.userAsGiven);
    route.password = PercentDecoded(route.passwordAsGiven);
    if (HasControlCharacter(route.user) || HasControlCharacter(route.password)) return false;
    route.address = std::string(text.substr(0, authority));
    route.address.append(host);
    return true;
}

}  // namespace

int ChangeProxy(const char* proxy) {
    if (!proxy || !Fits(proxy, kProxyCapacity)) return ResultInvalidArgument;
    try {
        ProxyRoute route;
        if (!SplitProxy(proxy, route)) return ResultInvalidArgument;
        return Publish([&](SettingsValues& values) {
            values.proxy = proxy;
            values.proxyRoute = route;
        });
    } catch (const std::bad_alloc&) {
        return ResultOutOfMemory;
    }
}

std::string GetTwitchClientId() {
    SettingsSnapshot unpinned;
    return std::string(ReadingSnapshot(unpinned).TwitchClientId());
}

int ChangeTwitchClientId(const char* clientId) {
    return ReplaceText(&SettingsValues::twitchClientId, clientId, kClientIdCapacity);
}

}  // namespace vendrel
