// The signed-in Google account's name and e-mail address against the fake server: the
// request, the status mapping, and the two-value buffer rule with a missing value counted
// as empty.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/service_test.hpp"

using namespace vendrel;
using namespace vendrel::fake;
using namespace vendrel::test;

namespace {

class YoutubeUser : public OriginalServiceTest {
protected:
    void SetUp() override {
        OriginalServiceTest::SetUp();
        PointAt("GoogleApisHost");
        Clear();
    }
    void Clear() {
        std::memset(name, 'x', sizeof name);
        std::memset(email, 'x', sizeof email);
        nameSize = sizeof name;
        emailSize = sizeof email;
    }
    int Info(const char* token = "ya29.tok") {
        return GetYoutubeUserInfo(token, name, &nameSize, email, &emailSize);
    }
    int Name(const char* token = "ya29.tok") { return GetYoutubeUserName(token, name, &nameSize); }

    char name[4096], email[4096];
    unsigned nameSize = 0, emailSize = 0;
};

std::string Profile(const std::string& members) {
    return "{\n \"id\": \"10769150350006150715\",\n" + members +
           ",\n \"picture\": \"https:\\/\\/lh3.example.com\\/photo.jpg\",\n \"locale\": \"en\"\n}";
}
const std::string kFull = Profile(
    " \"email\": \"dana@example.com\",\n \"verified_email\": true,\n \"name\": \"Dana Scully\",\n"
    " \"given_name\": \"Dana\",\n \"family_name\": \"Scully\"");

TEST_F(YoutubeUser, Request) {
    server.SetDefault(ScriptedAnswer::Ok(kFull));
    ASSERT_EQ(Info("ya29.first"), 0);
    ASSERT_EQ(Name("ya29.second"), 0);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(requests[i].method, "GET");
        EXPECT_EQ(requests[i].target, "/oauth2/v2/userinfo");
        EXPECT_EQ(requests[i].Header("User-Agent"), "libcurl-agent/1.0");
        EXPECT_FALSE(requests[i].HasHeader("Content-Type"));
        EXPECT_EQ(requests[i].body, "");
    }
    EXPECT_EQ(requests[0].Header("Authorization"), "Bearer ya29.first");
    EXPECT_EQ(requests[1].Header("Authorization"), "Bearer ya29.second");
}

TEST_F(YoutubeUser, NameAndEmailBothOrNeither) {
    const std::string name12 = "Twelve chars";
    const std::string longEmail = std::string(2000, 'm') + "@example.com";
    struct Case {
        const char* what;
        std::string body;
        unsigned nameCapacity, emailCapacity;
        int result;
        unsigned nameSizeAfter, emailSizeAfter;
        const char *name, *email;  // on success
    } cases[] = {
        {"both", kFull, 100, 100, 0, 100, 100, "Dana Scully", "dana@example.com"},
        {"exact fits", kFull, 12, 17, 0, 12, 17, "Dana Scully", "dana@example.com"},
        {"name of 12 in 12", Profile("\"email\":\"e@x\",\"name\":\"" + name12 + "\""), 12, 100, -6, 13, 4,
         nullptr, nullptr},
        {"e-mail too small", kFull, 100, 16, -6, 12, 17, nullptr, nullptr},
        {"no e-mail", Profile("\"name\":\"Dana\""), 100, 100, -4, 100, 100, nullptr, nullptr},
        {"no e-mail, no room for it", Profile("\"name\":\"Dana\""), 100, 0, -6, 5, 1, nullptr, nullptr},
        {"no name", Profile("\"email\":\"e@x\""), 100, 100, -4, 100, 100, nullptr, nullptr},
        // Keys are compared whole: "given_name" and "family_name" are not "name".
        {"only longer keys ending in name", Profile("\"email\":\"e@x\",\"given_name\":\"D\",\"family_name\":\"S\""),
         100, 100, -4, 100, 100, nullptr, nullptr},
        {"neither", "{}", 1, 1, -4, 1, 1, nullptr, nullptr},
        {"neither, no room", "{}", 0, 1, -6, 1, 1, nullptr, nullptr},
        {"long e-mail comes back whole", Profile("\"email\":\"" + longEmail + "\",\"name\":\"D\""), 2,
         4096, 0, 2, 4096, "D", longEmail.c_str()},
    };
    for (const auto& c : cases) {
        server.Enqueue(ScriptedAnswer::Ok(c.body));
        Clear();
        nameSize = c.nameCapacity;
        emailSize = c.emailCapacity;
        EXPECT_EQ(Info(), c.result) << c.what;
        EXPECT_EQ(nameSize, c.nameSizeAfter) << c.what;
        EXPECT_EQ(emailSize, c.emailSizeAfter) << c.what;
        if (c.result == 0) {
            EXPECT_STREQ(name, c.name) << c.what;
            EXPECT_STREQ(email, c.email) << c.what;
        } else {
            EXPECT_EQ(name[0], 'x') << c.what;
            EXPECT_EQ(email[0], 'x') << c.what;
        }
    }
}

TEST_F(YoutubeUser, NameAloneStillNeedsTheEmail) {
    const std::string longEmail = std::string(1500, 'm') + "@example.com";
    struct Case {
        const char* what;
        std::string body;
        unsigned capacity;
        int result;
        unsigned sizeAfter;
        const char* name;  // on success
    } cases[] = {
        {"both", kFull, 12, 0, 12, "Dana Scully"},
        {"too small", kFull, 11, -6, 12, nullptr},
        {"no e-mail", Profile("\"name\":\"Dana\""), 100, -4, 100, nullptr},
        {"no e-mail, too small", Profile("\"name\":\"Dana\""), 4, -6, 5, nullptr},
        {"no name", Profile("\"email\":\"e@x\""), 100, -4, 100, nullptr},
        {"no name, no room", Profile("\"email\":\"e@x\""), 0, -6, 1, nullptr},
        // The e-mail address is only required, not returned: its length does not matter.
        {"e-mail over 1023 characters", Profile("\"email\":\"" + longEmail + "\",\"name\":\"Dana\""), 100, 0,
         100, "Dana"},
    };
    for (const auto& c : cases) {
        server.Enqueue(ScriptedAnswer::Ok(c.body));
        Clear();
        nameSize = c.capacity;
        EXPECT_EQ(Name(), c.result) << c.what;
        EXPECT_EQ(nameSize, c.sizeAfter) << c.what;
        if (c.result == 0) {
            EXPECT_STREQ(name, c.name) << c.what;
        } else {
            EXPECT_EQ(name[0], 'x') << c.what;
        }
    }
}

TEST_F(YoutubeUser, StatusMappingAndFailedTransfers) {
    using Call = std::function<int()>;
    const std::vector<std::pair<const char*, Call>> calls = {
        {"user info", [&] { return Info(); }},
        {"user name", [&] { return Name(); }},
    };
    struct Case {
        int status;
        int result;
    } cases[] = {{401, ResultUnauthorized}, {403, ResultForbidden}, {400, ResultFailed},
                 {404, ResultFailed},       {500, ResultFailed},    {302, ResultFailed},
                 {204, ResultFailed}};
    for (const auto& [what, call] : calls) {
        for (const auto& c : cases) {
            server.Enqueue(ScriptedAnswer::Status(c.status, kFull));
            Clear();
            EXPECT_EQ(call(), c.result) << what << " " << c.status;
            EXPECT_EQ(name[0], 'x');
            EXPECT_EQ(email[0], 'x');
            EXPECT_EQ(nameSize, sizeof name);
            EXPECT_EQ(emailSize, sizeof email);
        }
    }
    ASSERT_EQ(SetVendrelSetting("GoogleApisHost", ("localhost:" + std::to_string(ClosedPort())).c_str()), 0);
    for (const auto& [what, call] : calls) EXPECT_EQ(call(), ResultTransportFailed) << what;
    EXPECT_EQ(nameSize, sizeof name);
}

TEST_F(YoutubeUser, RefusedArgumentsSendNothing) {
    unsigned* n = &nameSize;
    EXPECT_EQ(GetYoutubeUserInfo(nullptr, name, n, email, n), -2);
    EXPECT_EQ(GetYoutubeUserInfo("t", nullptr, n, email, n), -2);
    EXPECT_EQ(GetYoutubeUserInfo("t", name, nullptr, email, n), -2);
    EXPECT_EQ(GetYoutubeUserInfo("t", name, n, nullptr, n), -2);
    EXPECT_EQ(GetYoutubeUserInfo("t", name, n, email, nullptr), -2);
    EXPECT_EQ(GetYoutubeUserName(nullptr, name, n), -2);
    EXPECT_EQ(GetYoutubeUserName("t", nullptr, n), -2);
    EXPECT_EQ(GetYoutubeUserName("t", name, nullptr), -2);
    for (const char* token : {"tok\r\nX-Injected: 1", "tok\n", "\rtok"}) {
        EXPECT_EQ(Info(token), -2);
        EXPECT_EQ(Name(token), -2);
    }
    EXPECT_EQ(nameSize, sizeof name);
    EXPECT_EQ(name[0], 'x');
    EXPECT_EQ(server.RequestCount(), 0u);
}

}  // namespace
