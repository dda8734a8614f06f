#pragma once
// Library-wide configuration: the service hosts, the NicoNico ports, the device-flow grant
// type, the built-in service credentials and the CA bundle, with the proxy and the Twitch
// client ID beside them. Defaults come from the build; SetVendrelSetting, SetVendrelProxy
// and SetTwitchClientId change them for the calls that follow.
//
// Hosts change them while calls run on other threads (a settings dialog during a status
// poll). So the values are kept as one immutable set that a change replaces as a whole: a
// reader holds the set it took, and a call takes one at its first read (SettingsPin, from
// the call frame), so that its URLs, proxy, CA bundle and client ID all come from one moment.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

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
    TwitchIngestHost,
    TwitchIdHost,
    GoogleOAuthHost,
    NicoSecurePort,
    NicoLivePort,
    DeviceGrantType,
    UStreamClientId,
    UStreamClientCredential,
    HitboxAppToken,
    HitboxAppHash,
    CaBundle,
    ServiceApi,
    TlsRevocation,
    IngestProtocol,
    YoutubeLatency,
    YoutubeMadeForKids,
    Count
};

// Which face of the services the calls speak to: "current" (the default) as they answer
// today, "original" every request exactly as it was first written, for hosts and test
// servers that expect that.
bool SpeaksCurrentApi();

// The proxy holds at most 255 characters (so does the Twitch client ID).
inline constexpr std::size_t kProxyCapacity = 256;

struct SettingsValues;
struct ProxyRoute;
ProxyRoute GetProxyRoute();

// The library-wide values at one moment. Cheap to copy; what it shows never changes, and it
// stays valid however the settings change after it was taken.
class SettingsSnapshot {
public:
    std::string_view Get(Setting setting) const;
    std::string_view Proxy() const;
    std::string_view TwitchClientId() const;
    unsigned Generation() const;

private:
    static SettingsSnapshot Now();
    friend SettingsSnapshot LatestSettings();
    friend const SettingsSnapshot& ReadingSnapshot(SettingsSnapshot& unpinned);
    friend ProxyRoute GetProxyRoute();
    std::shared_ptr<const SettingsValues> values_;  // null: every value at its default
};

// The values as they are now, ignoring any pin (the pool follows them to close handles whose
// settings changed).
SettingsSnapshot LatestSettings();

// The frame of one call on the calling thread: the first read of a setting while it is
// alive takes a snapshot, and every later read on this thread sees that same snapshot, until
// the frame ends. An inner frame leaves the outer one in place, so a call made from within a
// call reads what the outer call took. Kept free of the storage, so that a module that never
// reads a setting can run in the frame without linking it.
class SettingsPin {
public:
    SettingsPin() noexcept {
        if (!current_) current_ = this;
    }
    ~SettingsPin() {
        if (current_ == this) current_ = nullptr;
    }
    SettingsPin(const SettingsPin&) = delete;
    SettingsPin& operator=(const SettingsPin&) = delete;

private:
    friend const SettingsSnapshot& ReadingSnapshot(SettingsSnapshot& unpinned);
    SettingsSnapshot snapshot_;
    bool taken_ = false;
    static inline thread_local SettingsPin* current_ = nullptr;
};

// The snapshot a read on the calling thread uses without copying it: the pin's (taken now
// when the call has not read yet), or `unpinned` filled with the current values.
const SettingsSnapshot& ReadingSnapshot(SettingsSnapshot& unpinned);

// A value of the calling thread's snapshot, copied.
std::string GetSetting(Setting setting);

// 0, or ResultInvalidArgument for a null name or value, an unknown name, a value over
// 1023 characters or one its setting's rule refuses (a port outside 1..65535, a host that
// is not host[:port], a choice not among its words). An empty value restores the default.
// `why`, when given, receives what was wrong (a static text), or null on success.
int ChangeSetting(const char* name, const char* value, const char** why = nullptr);

// The setting named `name`, or Setting::Count when there is none.
Setting SettingNamed(const char* name);
// The setting name nearest to `name` (fewest letters to change, ignoring case), for telling
// a host which one it may have meant.
const char* ClosestSettingName(const char* name);
// The name of a setting as SetVendrelSetting takes it.
const char* SettingName(Setting setting);
// Whether a setting holds a credential, which is never read back.
bool IsCredentialSetting(Setting setting);

// Restores every setting to its build default (tests use it between cases). The proxy and
// the client ID keep their values.
void ResetSettings();

// The proxy text as the host set it (credentials included); empty when none.
std::string GetProxy();

// The proxy as the requests use it: its address without credentials, for libcurl's proxy
// option, and the user and password apart from it, percent-decoded once as libcurl would
// decode them from the text: what the proxy is to receive (the exchange hands them to
// libcurl's proxy user and password options in the form that libcurl passes on as that).
// So libcurl never holds the credentials in a text it may quote in an error.
struct ProxyRoute {
    std::string address;          // [scheme://]host[:port][/...]; empty: no proxy
    std::string user;             // decoded
    std::string password;         // decoded
    std::string userAsGiven;      // as the text spelt them, for masking
    std::string passwordAsGiven;
    bool HasCredentials() const { return !user.empty() || !password.empty(); }
};
ProxyRoute GetProxyRoute();

// 0, or ResultInvalidArgument (the old value kept) for a null text, one of 256 characters
// or more, one with a control character, or one whose credentials cannot be split off (no
// host after them, or a user or password that decodes to a control character). An empty
// text means no proxy.
int ChangeProxy(const char* proxy);

// The client ID sent with every Twitch request (empty until the host sets one).
std::string GetTwitchClientId();

// 0, or ResultInvalidArgument (the old value kept) for a null text or one of 256 characters
// or more.
int ChangeTwitchClientId(const char* clientId);

// A count that moves on with every published change of the settings, the proxy or the
// client ID, read from the same snapshot as the values: the exchange drops connections and
// caches made under another count.
unsigned SettingsGeneration();

}  // namespace vendrel
