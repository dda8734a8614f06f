// A caller's text that goes into a URL path segment cannot change the path (the exports that
// put one there; YouTube's IDs and today's Twitch values go into queries): exactly "." or
// "..", or a value holding "/", a backslash, "?" or "#", is refused with -2 before any
// request, the report naming the argument; values that only look alike go out escaped.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "core/text.hpp"
#include "support/service_test.hpp"
#include "vendrel.h"

using namespace vendrel;

namespace {

TEST(PathSegment, DotSegmentsAndPathPunctuationAreNoSegment) {
    for (const char* bad : {".", "..", "a/b", "/", "a\\b", "a?b", "?", "a#b", "#", "../x"}) {
        EXPECT_FALSE(IsPathSegment(bad)) << bad;
    }
    for (const char* good : {"", "...", ".a", "a.", "a..b", "%2F", "a b", "a%2e%2e", "\xC3\xA4"}) {
        EXPECT_TRUE(IsPathSegment(good)) << good;
    }
}

// One export that puts a caller's argument into its path, and a call of it with `value` there.
struct PathExport {
    const char* name;
    const char* argument;
    const char* hostSetting;
    std::function<int(const char* value)> call;
};

const PathExport kExports[] = {
    {"GetHITBOXCheckUserAccess", "userName", "HitboxApiHost",
     [](const char* v) {
         char verdict[8];
         int size = sizeof verdict;
         return GetHITBOXCheckUserAccess(v, verdict, &size);
     }},
    {"GetHitBoxStreamKey", "channel", "HitboxApiHost",
     [](const char* v) {
         char key[64];
         unsigned size = sizeof key;
         return GetHitBoxStreamKey("tok", v, key, &size);
     }},
    {"GetHitBoxUserName", "authToken", "HitboxApiHost",
     [](const char* v) {
         char name[64];
         unsigned size = sizeof name;
         return GetHitBoxUserName(v, name, &size);
     }},
    {"SetTwitchChannelInfo", "channel", "TwitchApiHost",
     [](const char* v) { return SetTwitchChannelInfo("tok", v, "status", "game"); }},
    {"GetUStreamChannelCountBy3rdParty", "userName", "UStreamApiHost",
     [](const char* v) {
         int count = 0;
         return GetUStreamChannelCountBy3rdParty(v, &count);
     }},
    {"GetUStreamChannelNameBy3rdParty", "userName", "UStreamApiHost",
     [](const char* v) {
         char name[64];
         unsigned size = sizeof name;
         return GetUStreamChannelNameBy3rdParty(v, 0, name, &size);
     }},
};

class PathArguments : public test::OriginalServiceTest {
protected:
    PathArguments() : OriginalServiceTest(fake::FakeServer::Tls::TrustedOrNone) {}
};

TEST_F(PathArguments, ValuesThatWouldChangeThePathAreRefusedBeforeAnyRequest) {
    for (const PathExport& e : kExports) {
        PointAt(e.hostSetting);
        for (const char* bad : {".", "..", "a/b", "a\\b", "a?b", "a#b"}) {
            SCOPED_TRACE(std::string(e.name) + "(" + e.argument + " = \"" + bad + "\")");
            server.ClearRequests();
            EXPECT_EQ(e.call(bad), ResultInvalidArgument);
            EXPECT_EQ(server.RequestCount(), 0u);
            VendrelCallReport r{};
            ASSERT_EQ(GetVendrelLastCallReport(&r), 0);
            EXPECT_STREQ(r.exportName, e.name);
            EXPECT_EQ(std::string(r.serviceMessage).rfind(std::string(e.argument) + " goes into the request's path", 0), 0u)
                << r.serviceMessage;
        }
        // Look-alikes are ordinary values: they reach the service, escaped.
        for (const char* good : {"...", "a.b", "%2e%2e"}) {
            SCOPED_TRACE(std::string(e.name) + "(" + e.argument + " = \"" + good + "\")");
            server.ClearRequests();
            EXPECT_NE(e.call(good), ResultInvalidArgument);
            EXPECT_EQ(server.RequestCount(), 1u);
        }
    }
}

// A channel key the service's list gives goes into the next request's path the same way: one
// that would change it is no key (the call gives -4 and asks nothing with the token).
TEST_F(PathArguments, AKeyFromTheAnswerThatWouldChangeThePathIsNoKey) {
    PointAt("UStreamApiHost");
    for (const char* key : {"..", "a/b"}) {
        SCOPED_TRACE(key);
        server.ClearRequests();
        server.SetDefault(fake::ScriptedAnswer::Ok(
            std::string("<?xml version=\"1.0\"?><xml><channels><array key=\"") + key +
            "\"><id>9</id><title>Show</title><url>http://page</url><broadcast_urls><array>"
            "rtmp://a/show</array></broadcast_urls></array></channels></xml>"));
        char url[128], name[128];
        unsigned urlSize = sizeof url, nameSize = sizeof name;
        EXPECT_EQ(GetUStreamUrlStream("tok", "Show", "_1", url, &urlSize, name, &nameSize), ResultValueMissing);
        EXPECT_EQ(server.RequestCount(), 1u) << "only the channel list was asked for";
    }
}

}  // namespace
