// The library frame: proxy accessors, settings, the greeting, the text routines, the
// escapers and the caller-buffer forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/buffer_forms.hpp"
#include "core/call_frame.hpp"
#include "core/record_fields.hpp"
#include "core/settings.hpp"
#include "core/text.hpp"
#include "support/stdout_capture.hpp"
#include "vendrel.h"

using namespace vendrel;

namespace {

// Reads the stored proxy back through the public accessor and returns all 300 bytes of the buffer,
// including the zero byte and the filler after it. Callers therefore compare through c_str();
// comparing the returned string itself would take in the tail as well.
std::string StoredProxy() {
    char buffer[300];
    std::memset(buffer, 'x', sizeof buffer);
    int size = 256;
    // EXPECT is needed here: an ASSERT macro returns without a value on failure, which does not
    // compile in a function that returns a string.
    EXPECT_EQ(GetVendrelProxy(buffer, &size), 0);
    return std::string(buffer, sizeof buffer);
}

// The accessor asks for a fixed capacity of 256 bytes, whatever the value's length: this
// 25-character address would fit in 26 bytes, yet 255 is refused.
TEST(Proxy, AccessorCapacityRuleAndSizeNeverWritten) {
    ASSERT_EQ(SetVendrelProxy("http://proxy.example:3128"), 0);
    char buffer[300];
    std::memset(buffer, 'x', sizeof buffer);
    int size = 255;
    EXPECT_EQ(GetVendrelProxy(buffer, &size), ResultBufferTooSmall);
    EXPECT_EQ(size, 255);
    EXPECT_EQ(buffer[0], 'x');
    size = 256;
    EXPECT_EQ(GetVendrelProxy(buffer, &size), 0);
    // The size stays 256 after a success too. A caller gets the length from the text itself,
    // unlike with most of the buffer forms tested further down.
    EXPECT_EQ(size, 256);
    EXPECT_STREQ(buffer, "http://proxy.example:3128");
    EXPECT_EQ(GetVendrelProxy(nullptr, &size), ResultInvalidArgument);
    EXPECT_EQ(GetVendrelProxy(buffer, nullptr), ResultInvalidArgument);
    // The proxy outlives the test that sets it, so each proxy test ends by emptying it for
    // whatever runs next.
    SetVendrelProxy("");
}

TEST(Proxy, ShorterValueLeavesNoTraceOfLongerOne) {
    ASSERT_EQ(SetVendrelProxy("http://a-rather-long-proxy-name.example:8080"), 0);
    ASSERT_EQ(SetVendrelProxy("p:1"), 0);
    EXPECT_STREQ(StoredProxy().c_str(), "p:1");
    SetVendrelProxy("");
}

// The limit is 255 characters, which with the zero byte exactly fills the 256 bytes the accessor
// demands. 256 characters are refused, and both refusals leave "keep:1" in place.
TEST(Proxy, NullOrOverlongTextIsRefusedAndOldValueKept) {
    ASSERT_EQ(SetVendrelProxy("keep:1"), 0);
    EXPECT_EQ(SetVendrelProxy(nullptr), ResultInvalidArgument);
    EXPECT_EQ(SetVendrelProxy(std::string(256, 'a').c_str()), ResultInvalidArgument);
    EXPECT_STREQ(StoredProxy().c_str(), "keep:1");
    const std::string longest(255, 'b');
    EXPECT_EQ(SetVendrelProxy(longest.c_str()), 0);
    EXPECT_EQ(std::string(StoredProxy().c_str()), longest);
    SetVendrelProxy("");
}

TEST(HelloWorld, PrintsOneLineAndReturnsItsLength) {
    // The capture has to exist before HelloWorld prints, and the returned 22 counts the 21 visible
    // characters plus the line feed.
    test::StdoutCapture capture;
    const int written = HelloWorld();
    EXPECT_EQ(capture.Finish(), "Hello World from DLL!\n");
    EXPECT_EQ(written, 22);
}

// Settings are shared by the whole process, so the test resets them before reading defaults and
// again at the end. Otherwise the result would depend on which tests ran earlier.
TEST(Settings, ChangesValidatesAndRestoresDefaults) {
    ResetSettings();
    const std::string original = GetSetting(Setting::HitboxApiHost);
    EXPECT_FALSE(original.empty());
    EXPECT_EQ(SetVendrelSetting("HitboxApiHost", "localhost:8443"), 0);
    EXPECT_EQ(GetSetting(Setting::HitboxApiHost), "localhost:8443");
    // An empty value is not stored as a host; it brings back the default that was read at the
    // start.
    EXPECT_EQ(SetVendrelSetting("HitboxApiHost", ""), 0);
    EXPECT_EQ(GetSetting(Setting::HitboxApiHost), original);

    EXPECT_EQ(GetSetting(Setting::NicoSecurePort), "443");
    EXPECT_EQ(GetSetting(Setting::NicoLivePort), "80");
    EXPECT_EQ(GetSetting(Setting::UStreamClientCredential), "");  // no credential in the build

    // Names match case-sensitively. A port must be all digits from 1 to 65535, so 0, 65536, a
    // trailing letter and a minus sign all fail. A CaBundle of 1024 characters is one too long, as
    // the accepted 1023 below shows.
    struct Refused {
        const char* name;
        std::string value;
    } refused[] = {
        {"NoSuchSetting", "x"},       {"hitboxapihost", "x"},      {"NicoLivePort", "0"},
        {"NicoLivePort", "65536"},    {"NicoLivePort", "80a"},     {"NicoLivePort", "-1"},
        {"CaBundle", std::string(1024, 'c')},
    };
    for (const auto& r : refused) {
        EXPECT_EQ(SetVendrelSetting(r.name, r.value.c_str()), ResultInvalidArgument) << r.name;
    }
    EXPECT_EQ(SetVendrelSetting(nullptr, "x"), ResultInvalidArgument);
    EXPECT_EQ(SetVendrelSetting("CaBundle", nullptr), ResultInvalidArgument);
    // None of the refused ports may have replaced the default.
    EXPECT_EQ(GetSetting(Setting::NicoLivePort), "80");
    EXPECT_EQ(SetVendrelSetting("NicoLivePort", "65535"), 0);
    EXPECT_EQ(SetVendrelSetting("CaBundle", std::string(1023, 'c').c_str()), 0);
    ResetSettings();
}

// The settings that go into requests as they are checked when they are set: a refused value
// gives -2 and the one before stays.
TEST(Settings, RequestValuesAreCheckedWhenSet) {
    ResetSettings();
    const std::string hex40 = "0123456789abcdef0123456789ABCDEF01234567";
    const struct {
        const char* name;
        std::vector<std::string> accepted;
        std::vector<std::string> refused;
    } rules[] = {
        {"UStreamClientCredential", {hex40, std::string(40, 'f')},
         {hex40.substr(1), hex40 + "0", std::string(39, 'a') + "g", "cred-secret",
          std::string(39, 'a') + "\n"}},
        {"UStreamClientId", {"cli-client", hex40, std::string(947, 'i')},
         {std::string(948, 'i'), "id\r\nX: y", "id\tx", std::string("id\x7f")}},
        {"HitboxAppToken", {"sim-app-token", std::string(992, 't')},
         {std::string(993, 't'), "tok\n", std::string("tok\x01")}},
        {"HitboxAppHash", {"a+b/c==", std::string(992, 'h')}, {std::string(993, 'h'), "h\r"}},
        {"DeviceGrantType",
         {"urn:ietf:params:oauth:grant-type:device_code", "http://oauth.net/grant_type/device/1.0",
          "x-vendor.v2+a:b"},
         {"device_code", ":no-scheme", "1urn:x", "urn:", "urn:a&scope=all", "urn:a=b", "urn:a b",
          "urn:a\r\nX: y", "urn:a#frag", "urn:\xc3\xa9"}},
        {"IngestProtocol", {"rtmps", "rtmp"}, {"RTMPS", "srt", "rtmps ", "https"}},
    };
    for (const auto& rule : rules) {
        for (const std::string& value : rule.accepted) {
            EXPECT_EQ(SetVendrelSetting(rule.name, value.c_str()), 0) << rule.name << " " << value;
        }
        const std::string kept = rule.accepted.front();
        ASSERT_EQ(SetVendrelSetting(rule.name, kept.c_str()), 0);
        for (const std::string& value : rule.refused) {
            EXPECT_EQ(SetVendrelSetting(rule.name, value.c_str()), ResultInvalidArgument)
                << rule.name << " " << value;
            EXPECT_EQ(GetSetting(SettingNamed(rule.name)), kept) << rule.name << " " << value;
        }
    }
    ResetSettings();
}

VendrelCallReport LastReport() {
    VendrelCallReport r;
    EXPECT_EQ(GetVendrelLastCallReport(&r), 0);
    return r;
}

// A refused setting says why in the report: the closest name for an unknown one, the rule for
// a value it broke, and never the value itself (it may be a credential).
TEST(Settings, ARefusalSaysWhyInTheReport) {
    ResetSettings();
    const struct {
        const char* name;
        const char* value;
        const char* message;
    } cases[] = {
        {"TwitchApiHots", "x", "unknown setting TwitchApiHots (the closest is TwitchApiHost)"},
        {"cabundle", "x", "unknown setting cabundle (the closest is CaBundle)"},
        {"TwitchApiHost", "https://api.example", "TwitchApiHost: host[:port], no scheme"},
        {"TwitchApiHost", "localhost:99999", "TwitchApiHost: host[:port] with a port from 1 to 65535"},
        {"TwitchApiHost", "api_example", "TwitchApiHost: host[:port] with a DNS name, an IPv4 address or a bracketed IPv6 address"},
        {"NicoLivePort", "0", "NicoLivePort: a port from 1 to 65535"},
        {"UStreamClientCredential", "hunter2-not-hex", "UStreamClientCredential: 40 hexadecimal digits"},
        {"HitboxAppToken", "tok\r\nX: 1", "HitboxAppToken: no control characters"},
        {"ServiceApi", "newest", "ServiceApi: current or original"},
        {"IngestProtocol", "srt", "IngestProtocol: rtmp or rtmps"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SetVendrelSetting(c.name, c.value), ResultInvalidArgument) << c.name;
        const VendrelCallReport r = LastReport();
        EXPECT_STREQ(r.exportName, "SetVendrelSetting");
        EXPECT_EQ(r.result, ResultInvalidArgument);
        EXPECT_STREQ(r.serviceMessage, c.message);
    }
    char value[64];
    unsigned size = sizeof value;
    EXPECT_EQ(GetVendrelSetting("GoogleApiHost", value, &size), ResultInvalidArgument);
    EXPECT_STREQ(LastReport().serviceMessage, "unknown setting GoogleApiHost (the closest is GoogleApisHost)");
    EXPECT_STREQ(LastReport().exportName, "GetVendrelSetting");

    // A success leaves no reason behind.
    EXPECT_EQ(SetVendrelSetting("TwitchApiHost", "api.example"), 0);
    EXPECT_STREQ(LastReport().serviceMessage, "");
    EXPECT_EQ(LastReport().result, 0);
    ResetSettings();
}

// The settings as a host lists them: every name SetVendrelSetting and GetVendrelSetting take,
// in order, with the credentials marked as GetVendrelSetting masks them; past the end a
// refusal that says how many there are.
TEST(Settings, InfoListsEveryNameAndItsCredentialMark) {
    ResetSettings();
    std::vector<std::string> names;
    int index = 0;
    for (;; ++index) {
        char name[64];
        int credential = -1;
        const int code = GetVendrelSettingInfo(index, name, static_cast<int>(sizeof name), &credential);
        if (code == ResultInvalidArgument) break;
        ASSERT_EQ(code, ResultOk) << index;
        ASSERT_TRUE(credential == 0 || credential == 1) << name;
        names.emplace_back(name);
        // A credential reads back masked once set; any other setting reads back as it is.
        char value[1024];
        unsigned size = sizeof value;
        ASSERT_EQ(GetVendrelSetting(name, value, &size), ResultOk) << name;
        if (credential) {
            EXPECT_TRUE(std::string(value).empty() || std::string(value) == "***") << name;
        }
    }
    EXPECT_GT(index, 20);
    EXPECT_STREQ(LastReport().serviceMessage,
                 ("no setting at index " + std::to_string(index) + " (there are " +
                  std::to_string(index) + ")").c_str());
    EXPECT_NE(std::find(names.begin(), names.end(), "ServiceApi"), names.end());
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());

    const auto credentialOf = [](const char* wanted) {
        char name[64];
        int credential = -1;
        for (int i = 0; GetVendrelSettingInfo(i, name, static_cast<int>(sizeof name), &credential) == ResultOk; ++i) {
            if (std::string(name) == wanted) return credential;
        }
        return -1;
    };
    for (const char* credential : {"UStreamClientId", "UStreamClientCredential", "HitboxAppToken", "HitboxAppHash"}) {
        EXPECT_EQ(credentialOf(credential), 1) << credential;
    }
    EXPECT_EQ(credentialOf("CaBundle"), 0);

    char small[4];
    int credential = 7;
    EXPECT_EQ(GetVendrelSettingInfo(0, small, static_cast<int>(sizeof small), &credential), ResultBufferTooSmall);
    EXPECT_EQ(credential, 7);
    for (int bad : {-1, index, 1 << 30}) {
        char name[64];
        EXPECT_EQ(GetVendrelSettingInfo(bad, name, static_cast<int>(sizeof name), &credential), ResultInvalidArgument);
    }
    char name[64];
    EXPECT_EQ(GetVendrelSettingInfo(0, nullptr, 64, &credential), ResultInvalidArgument);
    EXPECT_EQ(GetVendrelSettingInfo(0, name, 64, nullptr), ResultInvalidArgument);
    EXPECT_EQ(GetVendrelSettingInfo(0, name, 0, &credential), ResultInvalidArgument);
}

// A host value goes between "https://" and the path; only a plain host with an optional
// port may stand there, and a refused one keeps the host that worked before.
TEST(Settings, HostValuesAcceptedAndRefused) {
    ResetSettings();
    const char* const accepted[] = {
        "api.twitch.tv", "localhost", "127.0.0.1:8443", "my-host.example.com:1",
        "HOST-9.Example:65535", "[::1]", "[::1]:8443", "[2001:db8::ff00:42:8329]:443",
        "[::ffff:192.0.2.1]",
    };
    // These cover names with digits, hyphens and capitals, IPv4, and bracketed IPv6 with or
    // without a port. Each value must read back unchanged, with no case folding or trimming.
    for (const char* value : accepted) {
        EXPECT_EQ(SetVendrelSetting("TwitchApiHost", value), 0) << value;
        EXPECT_EQ(GetSetting(Setting::TwitchApiHost), value);
    }
    // A known value goes in first, so that after each refusal the loop can tell "kept" from
    // "overwritten" or "reset to default".
    ASSERT_EQ(SetVendrelSetting("TwitchApiHost", "kept.example:443"), 0);
    const char* const refused[] = {
        "not a host!!", "host/path", "user@host", "host?x=1", "host#frag", "host:",
        "host:0", "host:65536", "host:80a", "host:80:81", ":443", "[::1", "[]", "[::1]x",
        "[::1]:", "[fe80::1%25eth0]", "[1.2.3.4]", "h\xc3\xa9te.example", "host\r\nX: y",
        "host\tname", "http://host",
    };
    // Ports follow the same 1 to 65535 rule. Brackets must close, hold an IPv6 address without a
    // zone, and be followed by nothing or by a colon and a port. Schemes, paths, user parts, white
    // space, line breaks and non-ASCII bytes are refused.
    for (const char* value : refused) {
        EXPECT_EQ(SetVendrelSetting("TwitchApiHost", value), ResultInvalidArgument) << value;
        EXPECT_EQ(GetSetting(Setting::TwitchApiHost), "kept.example:443") << value;
    }
    // Every host setting follows the rule; the other settings take any text.
    for (const char* name : {"GoogleAccountsHost", "GoogleApisHost", "TwitchApiHost",
                             "TwitchWebHost", "HitboxApiHost", "UStreamWebHost",
                             "UStreamApiHost", "UStreamGatewayHost", "NicoSecureHost",
                             "NicoLiveHost"}) {
        EXPECT_EQ(SetVendrelSetting(name, "a b"), ResultInvalidArgument) << name;
        EXPECT_EQ(SetVendrelSetting(name, "ok.example:80"), 0) << name;
    }
    // Each of these three would break the host rule, through its extra colons, its slashes and
    // space, or its plus and equals signs.
    EXPECT_EQ(SetVendrelSetting("DeviceGrantType", "urn:ietf:params:oauth:grant-type:device_code"), 0);
    EXPECT_EQ(SetVendrelSetting("CaBundle", "/etc/ssl/certs/my bundle.pem"), 0);
    EXPECT_EQ(SetVendrelSetting("HitboxAppHash", "a+b/c=="), 0);
    ResetSettings();
}

// A call reads the settings of one moment, whatever changes while it runs; the next call
// reads the new values. A call made from within a call reads what the outer one took.
TEST(Settings, ACallReadsOneSnapshot) {
    ResetSettings();
    ASSERT_EQ(SetVendrelSetting("HitboxApiHost", "old.example"), 0);
    ASSERT_EQ(SetVendrelProxy("http://old.example:3128"), 0);
    ASSERT_EQ(ChangeTwitchClientId("old-id"), 0);
    std::vector<std::string> seen;
    // Joins a setting, the proxy and the client id into one string per read, so a snapshot that
    // covered only some of the three would show as a mix of old and new.
    const auto read = [&] {
        seen.push_back(GetSetting(Setting::HitboxApiHost) + " " + GetProxy() + " " +
                       GetTwitchClientId());
    };
    const int result = GuardedCall([&] {
        read();
        // Changes made during a call succeed at once, but the running call goes on reading its own
        // snapshot.
        EXPECT_EQ(SetVendrelSetting("HitboxApiHost", "new.example"), 0);
        EXPECT_EQ(SetVendrelProxy("http://new.example:3128"), 0);
        EXPECT_EQ(ChangeTwitchClientId("new-id"), 0);
        read();
        // The nested call starts after the changes and must still read the old values.
        return GuardedCall([&] {
            read();
            return 0;
        });
    });
    EXPECT_EQ(result, 0);
    read();  // outside any call: the current values
    GuardedCall([&] {
        read();
        return 0;
    });
    const std::string before = "old.example http://old.example:3128 old-id";
    const std::string after = "new.example http://new.example:3128 new-id";
    // Three reads inside the outer call give the old values; the read outside and the one in the
    // fresh call give the new ones.
    EXPECT_EQ(seen, (std::vector<std::string>{before, before, before, after, after}));
    ResetSettings();
    SetVendrelProxy("");
    ChangeTwitchClientId("");
}

// Each byte from 0x80 up becomes one space, so the two-byte letter leaves two spaces and the text
// keeps its length. A negative length succeeds without touching anything, while a length of zero
// reports a missing value.
TEST(TextRoutines, BlankHighBytes) {
    char text[] = "A\xC3\xA9z\x80";
    EXPECT_EQ(BlankHighBytes(text, 5), 0);
    EXPECT_STREQ(text, "A  z ");
    char untouched[] = "\xC3\xA9";
    EXPECT_EQ(BlankHighBytes(untouched, -3), 0);
    EXPECT_STREQ(untouched, "\xC3\xA9");
    EXPECT_EQ(BlankHighBytes(untouched, 0), ResultValueMissing);
    EXPECT_EQ(BlankHighBytes(nullptr, 3), ResultValueMissing);
}

// The text is escaped in place, and the capacity includes the zero byte. "a\nb" grows from three
// characters to four, and the rest of its 8 bytes is zeroed. An escape pair that does not fit is
// dropped whole, never cut to a lone backslash.
TEST(TextRoutines, EscapeLineBreaksTable) {
    struct Case {
        std::string input;
        int capacity;
        std::string expected;  // all `capacity` bytes
    } cases[] = {
        {"a\nb", 8, std::string("a\\nb\0\0\0\0", 8)},
        {"abcdef", 4, std::string("abc\0", 4)},
        {"ab\n", 4, std::string("ab\0\0", 4)},  // the pair would need the last byte
        {"\r\t", 5, std::string("\\r\\t\0", 5)},
        {"q\"\\", 4, std::string("q\"\\\0", 4)},  // quotes and backslashes pass unchanged
        {"", 2, std::string("\0\0", 2)},
    };
    for (const auto& c : cases) {
        // The text is terminated in its own buffer, which may be longer than the capacity.
        std::vector<char> buffer(std::max(c.input.size() + 1, static_cast<std::size_t>(c.capacity)), 'x');
        // The copy includes the terminator. Bytes beyond it stay 'x', so a tail that was not
        // zeroed within the capacity fails the comparison.
        std::memcpy(buffer.data(), c.input.c_str(), c.input.size() + 1);
        EXPECT_EQ(EscapeLineBreaks(buffer.data(), c.capacity), 0) << c.input;
        EXPECT_EQ(std::string(buffer.data(), static_cast<std::size_t>(c.capacity)), c.expected) << c.input;
    }
    char text[] = "a\nb";
    EXPECT_EQ(EscapeLineBreaks(text, 0), ResultFailed);
    EXPECT_STREQ(text, "a\nb");
    EXPECT_EQ(EscapeLineBreaks(nullptr, 8), ResultFailed);
}

TEST(Escapers, UrlAndJson) {
    EXPECT_EQ(UrlEscaped("AZaz09-._~"), "AZaz09-._~");
    // Escaping works byte by byte with capital hex digits, and a space becomes %20, not a plus
    // sign.
    EXPECT_EQ(UrlEscaped("p&ss+w/rd?=# \xE9"), "p%26ss%2Bw%2Frd%3F%3D%23%20%E9");
    EXPECT_EQ(JsonEscaped("say \"hi\"\\\n\r\t\x01"), "say \\\"hi\\\"\\\\\\n\\r\\t\\u0001");
    EXPECT_EQ(JsonEscaped("Let's \"go\"", '\''), "Let\\u0027s \"go\"");
    EXPECT_TRUE(HasLineBreak("a\r"));
    EXPECT_TRUE(HasLineBreak("a\nb"));
    EXPECT_FALSE(HasLineBreak("a b"));
}

TEST(BufferForms, EachFormWritesBackAsAgreed) {
    char out[16];
    unsigned size = 0;

    // Length on success.
    std::memset(out, 'x', sizeof out);
    // Going in, the size is a capacity with room for the zero byte, so "abcd" needs 5. Coming out,
    // it is the length without that byte, 4.
    size = 4;
    EXPECT_EQ(WriteLengthOnSuccess("abcd", out, &size), ResultBufferTooSmall);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(out[0], 'x');
    size = 5;
    EXPECT_EQ(WriteLengthOnSuccess("abcd", out, &size), 0);
    EXPECT_EQ(size, 4u);
    EXPECT_STREQ(out, "abcd");

    // Needed size on shortfall.
    std::memset(out, 'x', sizeof out);
    size = 4;
    EXPECT_EQ(WriteNeededOnShortfall("abcd", out, &size), ResultBufferTooSmall);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(out[0], 'x');
    // The shortfall left the needed 5 in size, so the same variable serves for the retry. Success
    // keeps 5 here, not the length 4.
    EXPECT_EQ(WriteNeededOnShortfall("abcd", out, &size), 0);
    EXPECT_EQ(size, 5u);
    EXPECT_STREQ(out, "abcd");

    // Two values: either short gives both needed sizes and copies neither.
    char second[16];
    std::memset(out, 'x', sizeof out);
    std::memset(second, 'x', sizeof second);
    // The first buffer is large enough and only the second falls short: "de" needs 3 bytes and has
    // 2. The first size still changes from 16 to 4.
    unsigned sizeA = 16, sizeB = 2;
    EXPECT_EQ(WriteTwoValues("abc", out, &sizeA, "de", second, &sizeB), ResultBufferTooSmall);
    EXPECT_EQ(sizeA, 4u);
    EXPECT_EQ(sizeB, 3u);
    EXPECT_EQ(out[0], 'x');
    EXPECT_EQ(WriteTwoValues("abc", out, &sizeA, "de", second, &sizeB), 0);
    EXPECT_STREQ(out, "abc");
    EXPECT_STREQ(second, "de");
    EXPECT_EQ(sizeA, 4u);

    // Length always: written even when the value does not fit.
    size = 3;
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(WriteLengthAlways("abc", out, &size), ResultBufferTooSmall);
    // Shortfall and success both leave 3 in size, so only the return code tells them apart.
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(out[0], 'x');
    size = 4;
    EXPECT_EQ(WriteLengthAlways("abc", out, &size), 0);
    EXPECT_EQ(size, 3u);
    EXPECT_STREQ(out, "abc");

    // A signed capacity below zero never fits.
    int signedSize = -1;
    // Even an empty value must fail. Read as unsigned, -1 would look like a huge capacity.
    EXPECT_EQ(WriteLengthOnSuccess("", out, &signedSize), ResultBufferTooSmall);

    // Verdict.
    int verdictSize = 99;
    char verdict[8];
    std::memset(verdict, 'x', sizeof verdict);
    EXPECT_EQ(WriteVerdict(false, verdict, &verdictSize), 0);
    EXPECT_STREQ(verdict, "false");
    EXPECT_EQ(verdictSize, 5);
    // "false" and its zero byte take bytes 0 to 5, so byte 6 is the first that must stay
    // untouched.
    EXPECT_EQ(verdict[6], 'x');

    // Missing or too small: a missing value counts as empty.
    EXPECT_EQ(MissingOrTooSmall("", 0u), ResultBufferTooSmall);
    EXPECT_EQ(MissingOrTooSmall("", 1u), ResultValueMissing);
    EXPECT_EQ(MissingOrTooSmall("abc", 3u), ResultBufferTooSmall);
}

// A text past its field is cut before the character that would not fit whole; what fits
// stays as it is, and the rest of the field is cleared.
TEST(RecordFields, CutAtTheLastWholeCharacter) {
    const struct {
        const char* value;
        const char* kept;
    } cases[] = {
        {"abcdef", "abcde"},                              // plain text: the field's five bytes
        {"abcde", "abcde"},                               // exactly full
        {"ab", "ab"},                                     // short: whole
        {"abcd\xC3\xA9", "abcd"},                         // a two-byte character straddling the end
        {"abc\xC3\xA9", "abc\xC3\xA9"},                   // ... ending right at the end
        {"ab\xE2\x82\xAC\xE2\x82\xAC", "ab\xE2\x82\xAC"},  // three-byte characters
        {"ab\xF0\x9F\x8E\xAE", "ab"},                     // a four-byte character
        {"\x80\x80\x80\x80\x80\x80", ""},                 // no character at all: nothing
        {"", ""},
    };
    for (const auto& c : cases) {
        char field[6];
        std::memset(field, 'x', sizeof field);
        CopyCutAtCharacter(field, c.value);
        EXPECT_STREQ(field, c.kept) << c.value;
        EXPECT_TRUE(std::all_of(field + std::strlen(c.kept), field + sizeof field, [](char b) { return b == 0; }));
    }
}

}  // namespace

namespace {

// Every code the header defines has its own spelling as its name and a sentence of its
// own; anything else is one "unknown result code".
TEST(ResultWords, EveryCodeNamedAsTheHeaderSpellsIt) {
    const struct {
        int code;
        const char* name;
    } codes[] = {
        {ResultSlowDown, "ResultSlowDown"},
        {ResultPending, "ResultPending"},
        {ResultOk, "ResultOk"},
        {ResultFailed, "ResultFailed"},
        {ResultInvalidArgument, "ResultInvalidArgument"},
        {ResultTransportFailed, "ResultTransportFailed"},
        {ResultValueMissing, "ResultValueMissing"},
        {ResultUnauthorized, "ResultUnauthorized"},
        {ResultBufferTooSmall, "ResultBufferTooSmall"},
        {ResultForbidden, "ResultForbidden"},
        {ResultLoginTicketMissing, "ResultLoginTicketMissing"},
        {ResultClientUnavailable, "ResultClientUnavailable"},
        {ResultOutOfMemory, "ResultOutOfMemory"},
        {ResultStartTimeRejected, "ResultStartTimeRejected"},
        {ResultEndTimeRejected, "ResultEndTimeRejected"},
        {ResultValueRejected, "ResultValueRejected"},
        {ResultStreamKeyMissing, "ResultStreamKeyMissing"},
        {ResultEmbedSettingRejected, "ResultEmbedSettingRejected"},
        {ResultRateLimited, "ResultRateLimited"},
        {ResultStreamingNotEnabled, "ResultStreamingNotEnabled"},
    };
    std::vector<std::string> texts;
    for (const auto& c : codes) {
        EXPECT_STREQ(VendrelResultName(c.code), c.name);
        const std::string text = VendrelResultText(c.code);
        EXPECT_NE(text, "unknown result code") << c.name;
        EXPECT_EQ(std::count(texts.begin(), texts.end(), text), 0) << c.name;
        texts.push_back(text);
    }
    for (int unknown : {3, -7, -12, -20, 1000, -2147483647 - 1}) {
        EXPECT_STREQ(VendrelResultName(unknown), "unknown result code") << unknown;
        EXPECT_STREQ(VendrelResultText(unknown), "unknown result code") << unknown;
    }
}

TEST(Version, RuntimeVersionIsTheHeadersAndNullPartsAreSkipped) {
    // Starting from -1 makes a part that was never written show up in the comparisons below.
    int major = -1, minor = -1, patch = -1;
    EXPECT_STREQ(GetVendrelVersion(&major, &minor, &patch), VENDREL_VERSION_STRING);
    EXPECT_EQ(major, VENDREL_VERSION_MAJOR);
    EXPECT_EQ(minor, VENDREL_VERSION_MINOR);
    EXPECT_EQ(patch, VENDREL_VERSION_PATCH);
    // Ties the three numbers to the version string, so changing one without the other fails.
    EXPECT_EQ(std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch),
              VENDREL_VERSION_STRING);
    EXPECT_STREQ(GetVendrelVersion(nullptr, nullptr, nullptr), VENDREL_VERSION_STRING);
}

}  // namespace
