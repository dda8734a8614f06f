// Google's OAuth 2.0 for the YouTube account against the fake server: the device-code
// requests and how their answer fills the record, the token exchange for both grants with
// its pending and slow-down answers, the refresh, the token check, and the buffer rules of
// the tokens.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/own_header_lines.hpp"
#include "support/service_test.hpp"

using namespace vendrel;
using namespace vendrel::fake;
using namespace vendrel::test;

namespace {

// The headers these calls set themselves (or that curl sets in their place).
const std::vector<std::string> kOwnHeaders = {"Content-Type:", "Authorization:"};

class YoutubeOauth : public OriginalServiceTest {
protected:
    void SetUp() override {
        OriginalServiceTest::SetUp();
        PointAt("GoogleAccountsHost");
        ASSERT_EQ(SetVendrelSetting("GoogleApisHost", apis.hostPort().c_str()), 0);
        std::memset(&client, 0, sizeof client);
        std::strcpy(client.clientId, "123-abc.apps.example.com");
        std::strcpy(client.clientSecret, "s3cret");
        Clear();
    }
    void Clear() {
        std::memset(&device, 'x', sizeof device);
        std::memset(access, 'x', sizeof access);
        std::memset(refresh, 'x', sizeof refresh);
        accessSize = sizeof access;
        refreshSize = sizeof refresh;
        expiresIn = 77;
    }
    int Token(const char* code = "dev-code") {
        return GetYoutubeAccessToken(&client, code, access, &accessSize, &expiresIn, refresh,
                                     &refreshSize);
    }
    int Refresh(const char* token = "1/refresh") {
        return RefreshYoutubeAccessToken(&client, token, access, &accessSize, &expiresIn);
    }
    int Check(const char* token, int* valid) {
        return CheckYoutubeAccessTokenValid(&client, token, valid);
    }

    FakeServer apis;  // the API host, also named in the scopes
    YoutubeOauth2Client client;
    YoutubeDeviceCode device;
    char access[4096], refresh[4096];
    unsigned accessSize = 0, refreshSize = 0;
    int expiresIn = 0;
};

const char kDeviceAnswer[] =
    "{\n  \"device_code\" : \"4/4-GMMhmHCXhWEzkobqIHGG_EnNYYsAkukHspeYUk9E8\",\n"
    "  \"user_code\" : \"GQVQ-JKEC\",\n"
    "  \"verification_url\" : \"https:\\/\\/www.google.com\\/device\",\n"
    "  \"expires_in\" : 1800,\n  \"interval\" : 5\n}";

TEST_F(YoutubeOauth, DeviceCodeRequestsAndRecord) {
    server.SetDefault(ScriptedAnswer::Ok(kDeviceAnswer));
    ASSERT_EQ(SendYoutubeOauth2Request("id+1/x", &device), 0);
    EXPECT_STREQ(device.deviceCode, "4/4-GMMhmHCXhWEzkobqIHGG_EnNYYsAkukHspeYUk9E8");
    EXPECT_STREQ(device.userCode, "GQVQ-JKEC");
    EXPECT_STREQ(device.verificationUrl, "https://www.google.com/device");
    EXPECT_EQ(device.expiresIn, 1800);
    EXPECT_EQ(device.interval, 5);
    Clear();
    ASSERT_EQ(SendYoutubeUploadOauth2Request("plain-id", &device), 0);
    EXPECT_STREQ(device.userCode, "GQVQ-JKEC");

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    const std::string api = "https://" + apis.hostPort();
    const std::string bodies[] = {
        // The client ID is escaped; the scope list goes out as written, blanks and all.
        "client_id=id%2B1%2Fx&scope=" + api + "/auth/youtube " + api + "/auth/userinfo.email " +
            api + "/auth/userinfo.profile",
        "client_id=plain-id&scope=" + api + "/auth/youtube",
    };
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(requests[i].method, "POST") << i;
        EXPECT_EQ(requests[i].target, "/o/oauth2/device/code") << i;
        EXPECT_EQ(OwnHeaderLines(requests[i], kOwnHeaders),
                  std::vector<std::string>{"Content-Type:  application/x-www-form-urlencoded"})
            << i;
        EXPECT_EQ(requests[i].Header("User-Agent"), "libcurl-agent/1.0") << i;
        EXPECT_EQ(requests[i].body, bodies[i]) << i;
    }
    EXPECT_EQ(apis.RequestCount(), 0u);
}

TEST_F(YoutubeOauth, DeviceCodeAnswerFillsTheRecordInOrder) {
    const std::string long255(255, 'd'), long256(256, 'd');
    const auto answer = [](const std::string& deviceCode, const std::string& userCode,
                           const std::string& tail) {
        return "{\"device_code\":\"" + deviceCode + "\",\"user_code\":\"" + userCode + "\"" + tail +
               "}";
    };
    const std::string urlAndTimes = ",\"verification_url\":\"u\",\"expires_in\":1800,\"interval\":5";
    struct Case {
        const char* what;
        std::string body;
        int result;
        std::string deviceCode, userCode, url;  // "?" where the field stays untouched
        int expiresIn, interval;                // checked on success
    } cases[] = {
        {"user code of 19", answer("dc", std::string(19, 'u'), urlAndTimes), 0, "dc",
         std::string(19, 'u'), "u", 1800, 5},
        {"user code of 20", answer("dc", std::string(20, 'u'), urlAndTimes), -4, "dc", "?", "?", 0, 0},
        {"device code of 255", answer(long255, "uc", urlAndTimes), 0, long255, "uc", "u", 1800, 5},
        {"device code of 256", answer(long256, "uc", urlAndTimes), -4, "?", "?", "?", 0, 0},
        {"no interval", answer("dc", "uc", ",\"verification_url\":\"u\",\"expires_in\":1800"), 0,
         "dc", "uc", "u", 1800, 0},
        {"no numbers", answer("dc", "uc", ",\"verification_url\":\"u\""), 0, "dc", "uc", "u", 0, 0},
        {"no verification URL", answer("dc", "uc", ",\"expires_in\":1800"), -4, "dc", "uc", "?", 0, 0},
        {"no device code", "{\"user_code\":\"uc\",\"verification_url\":\"u\"}", -4, "?", "?", "?", 0, 0},
        {"not JSON", "<html>", -4, "?", "?", "?", 0, 0},
    };
    for (const auto& c : cases) {
        server.Enqueue(ScriptedAnswer::Ok(c.body));
        Clear();
        ASSERT_EQ(SendYoutubeOauth2Request("id", &device), c.result) << c.what;
        const auto field = [](const char* text, std::size_t size) {
            return std::memchr(text, '\0', size) ? std::string(text) : std::string("?");
        };
        EXPECT_EQ(field(device.deviceCode, sizeof device.deviceCode), c.deviceCode) << c.what;
        EXPECT_EQ(field(device.userCode, sizeof device.userCode), c.userCode) << c.what;
        EXPECT_EQ(field(device.verificationUrl, sizeof device.verificationUrl), c.url) << c.what;
        if (c.result == 0) {
            EXPECT_EQ(device.expiresIn, c.expiresIn) << c.what;
            EXPECT_EQ(device.interval, c.interval) << c.what;
        }
    }
}

TEST_F(YoutubeOauth, TokenRequestBodies) {
    server.SetDefault(ScriptedAnswer::Ok("{\"access_token\":\"a\",\"refresh_token\":\"r\"}"));
    std::strcpy(client.clientId, "id&x=1");
    std::strcpy(client.clientSecret, "p+s/s");
    std::strcpy(client.reserved, "never sent");
    const char* code = "4/0Ab+cd=e f";
    const std::string deviceBody =
        "client_id=id%26x%3D1&client_secret=p%2Bs%2Fs&code=4%2F0Ab%2Bcd%3De%20f"
        "&grant_type=http://oauth.net/grant_type/device/1.0";
    const std::string codeBody =
        "code=4%2F0Ab%2Bcd%3De%20f&client_id=id%26x%3D1&client_secret=p%2Bs%2Fs"
        "&redirect_uri=urn:ietf:wg:oauth:2.0:oob&grant_type=authorization_code";
    struct Case {
        int flowKind;
        std::string body;
    } cases[] = {{0, deviceBody}, {4, deviceBody}, {1, codeBody}, {2, codeBody}, {-1, codeBody}};
    for (const auto& c : cases) {
        client.flowKind = c.flowKind;
        server.ClearRequests();
        ASSERT_EQ(Token(code), 0) << c.flowKind;
        const ReceivedRequest request = server.OnlyRequest();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/o/oauth2/token");
        EXPECT_EQ(request.body, c.body) << c.flowKind;
        // No header list of its own: curl's default form content type.
        EXPECT_EQ(OwnHeaderLines(request, kOwnHeaders),
                  std::vector<std::string>{"Content-Type: application/x-www-form-urlencoded"});
        EXPECT_EQ(request.Header("User-Agent"), "libcurl-agent/1.0");
    }

    // The grant type is a setting and goes out as written.
    client.flowKind = 0;
    ASSERT_EQ(SetVendrelSetting("DeviceGrantType", "urn:ietf:params:oauth:grant-type:device_code"), 0);
    server.ClearRequests();
    ASSERT_EQ(Token("c"), 0);
    EXPECT_EQ(server.OnlyRequest().body,
              "client_id=id%26x%3D1&client_secret=p%2Bs%2Fs&code=c"
              "&grant_type=urn:ietf:params:oauth:grant-type:device_code");

    server.ClearRequests();
    ASSERT_EQ(Refresh("1/rt+x"), 0);
    const ReceivedRequest request = server.OnlyRequest();
    EXPECT_EQ(request.target, "/o/oauth2/token");
    EXPECT_EQ(request.body,
              "client_id=id%26x%3D1&client_secret=p%2Bs%2Fs&refresh_token=1%2Frt%2Bx"
              "&grant_type=refresh_token");
    EXPECT_EQ(apis.RequestCount(), 0u);
}

TEST_F(YoutubeOauth, ClientFieldsAreReadNoFurtherThanTheirSize) {
    server.SetDefault(ScriptedAnswer::Ok("{\"access_token\":\"a\",\"refresh_token\":\"r\"}"));
    std::memset(client.clientId, 'i', sizeof client.clientId);
    std::memset(client.clientSecret, 's', sizeof client.clientSecret);
    std::memset(client.reserved, 'r', sizeof client.reserved);
    ASSERT_EQ(Refresh("t"), 0);
    EXPECT_EQ(server.OnlyRequest().body, "client_id=" + std::string(256, 'i') + "&client_secret=" +
                                             std::string(256, 's') +
                                             "&refresh_token=t&grant_type=refresh_token");
}

TEST_F(YoutubeOauth, TokenAnswers) {
    const std::string token30(30, 'a'), token2000(2000, 't');
    struct Case {
        const char* what;
        ScriptedAnswer answer;
        unsigned accessCapacity, refreshCapacity;
        int result;
        const char* access;   // nullptr: buffer untouched
        const char* refresh;  // nullptr: buffer untouched
        unsigned accessSizeAfter, refreshSizeAfter;
        int expiresInAfter;
    } cases[] = {
        {"tokens", ScriptedAnswer::Ok("{\"access_token\":\"ya29.A\",\"expires_in\":3599,"
                                      "\"refresh_token\":\"1//R\",\"token_type\":\"Bearer\"}"),
         100, 100, 0, "ya29.A", "1//R", 100, 100, 3599},
        {"exact fits", ScriptedAnswer::Ok("{\"access_token\":\"" + token30 + "\",\"refresh_token\":\"r\"}"),
         31, 2, 0, token30.c_str(), "r", 31, 2, 0},
        {"pending", ScriptedAnswer::Ok("{\"error\":\"authorization_pending\",\"error_description\":\"Precondition Required\"}"),
         100, 100, 1, nullptr, nullptr, 100, 100, 77},
        {"slow down", ScriptedAnswer::Ok("{\"error\":\"slow_down\"}"), 100, 100, 2, nullptr, nullptr, 100, 100, 77},
        {"an error besides tokens", ScriptedAnswer::Ok("{\"access_token\":\"a\",\"refresh_token\":\"r\",\"error\":\"slow_down\"}"),
         100, 100, 2, nullptr, nullptr, 100, 100, 77},
        {"denied", ScriptedAnswer::Ok("{\"error\":\"access_denied\"}"), 100, 100, -4, nullptr, nullptr, 100, 100, 77},
        {"error text compared whole", ScriptedAnswer::Ok("{\"error\":\"authorization_pending \"}"),
         100, 100, -4, nullptr, nullptr, 100, 100, 77},
        {"access token of 30 in 30", ScriptedAnswer::Ok("{\"access_token\":\"" + token30 + "\",\"refresh_token\":\"r\"}"),
         30, 100, -6, nullptr, nullptr, 31, 100, 77},
        {"no refresh token", ScriptedAnswer::Ok("{\"access_token\":\"a\",\"expires_in\":3600}"),
         100, 100, -4, "a", nullptr, 100, 100, 77},
        {"no refresh token, no room", ScriptedAnswer::Ok("{\"access_token\":\"a\",\"expires_in\":3600}"),
         100, 0, -6, "a", nullptr, 100, 1, 77},
        {"no access token", ScriptedAnswer::Ok("{\"refresh_token\":\"r\"}"), 100, 100, -4, nullptr, nullptr, 100, 100, 77},
        {"no access token, no room", ScriptedAnswer::Ok("{\"refresh_token\":\"r\"}"), 0, 100, -6, nullptr, nullptr, 1, 100, 77},
        {"no lifetime writes 0", ScriptedAnswer::Ok("{\"access_token\":\"a\",\"refresh_token\":\"r\"}"),
         100, 100, 0, "a", "r", 100, 100, 0},
        {"long tokens come back whole", ScriptedAnswer::Ok("{\"access_token\":\"" + token2000 +
                                                           "\",\"refresh_token\":\"" + token2000 + "\"}"),
         2001, 2001, 0, token2000.c_str(), token2000.c_str(), 2001, 2001, 0},
        {"long refresh token, short buffer", ScriptedAnswer::Ok("{\"access_token\":\"a\",\"refresh_token\":\"" + token2000 + "\"}"),
         100, 1024, -6, "a", nullptr, 100, 2001, 77},
        {"400", ScriptedAnswer::Status(400, "{\"error\":\"invalid_grant\"}"), 100, 100, -1, nullptr, nullptr, 100, 100, 77},
        {"428", ScriptedAnswer::Status(428, "{\"error\":\"authorization_pending\"}"), 100, 100, 1, nullptr, nullptr, 100, 100, 77},
        {"401", ScriptedAnswer::Status(401, "{\"access_token\":\"a\",\"refresh_token\":\"r\"}"), 100, 100, -1, nullptr, nullptr, 100, 100, 77},
        {"500", ScriptedAnswer::Status(500), 100, 100, -1, nullptr, nullptr, 100, 100, 77},
        {"302", ScriptedAnswer::Status(302), 100, 100, -1, nullptr, nullptr, 100, 100, 77},
    };
    for (const auto& c : cases) {
        server.Enqueue(c.answer);
        Clear();
        accessSize = c.accessCapacity;
        refreshSize = c.refreshCapacity;
        EXPECT_EQ(Token(), c.result) << c.what;
        EXPECT_EQ(c.access ? std::string(access) : std::string(1, access[0]), c.access ? c.access : "x") << c.what;
        EXPECT_EQ(c.refresh ? std::string(refresh) : std::string(1, refresh[0]), c.refresh ? c.refresh : "x") << c.what;
        EXPECT_EQ(accessSize, c.accessSizeAfter) << c.what;
        EXPECT_EQ(refreshSize, c.refreshSizeAfter) << c.what;
        EXPECT_EQ(expiresIn, c.expiresInAfter) << c.what;
    }
}

// Google answers a waiting poll with 428 and a hasty one with 403; the error text decides
// at every status it uses for them, and an unknown text keeps the status's own result.
TEST_F(YoutubeOauth, TokenPollAtTheStatusesGoogleSendsIt) {
    const char* const kTokens = "\"access_token\":\"a\",\"refresh_token\":\"r\"";
    struct Case {
        long status;
        const char* error;  // nullptr: no error member
        int result;
    } cases[] = {
        {428, "authorization_pending", 1}, {428, "slow_down", 2}, {428, "expired_token", -1},
        {403, "authorization_pending", 1}, {403, "slow_down", 2}, {403, "access_denied", -1},
        {400, "authorization_pending", 1}, {400, "slow_down", 2}, {400, "invalid_grant", -1},
        {401, "authorization_pending", 1}, {401, "slow_down", 2}, {401, "invalid_client", -1},
        {200, "authorization_pending", 1}, {200, "slow_down", 2}, {200, "access_denied", -4},
        {428, nullptr, -1},                {500, "authorization_pending", -1},
        {429, "slow_down", -1},            {404, "authorization_pending", -1},
    };
    for (const auto& c : cases) {
        // Pretty-printed, as the token endpoint answers, with tokens beside the error.
        const std::string body =
            c.error ? std::string("{\n  \"error\": \"") + c.error +
                          "\",\n  \"error_description\": \"Precondition Required\",\n  " + kTokens + "\n}"
                    : std::string("{\n  ") + kTokens + "\n}";
        server.Enqueue(ScriptedAnswer::Status(c.status, body));
        Clear();
        const std::string what = std::to_string(c.status) + " " + (c.error ? c.error : "-");
        EXPECT_EQ(Token(), c.result) << what;
        // Nothing is written on any of these.
        EXPECT_EQ(access[0], 'x') << what;
        EXPECT_EQ(refresh[0], 'x') << what;
        EXPECT_EQ(accessSize, sizeof access) << what;
        EXPECT_EQ(refreshSize, sizeof refresh) << what;
        EXPECT_EQ(expiresIn, 77) << what;
    }
}

TEST_F(YoutubeOauth, RefreshAnswers) {
    struct Case {
        const char* what;
        ScriptedAnswer answer;
        unsigned capacity;
        int result;
        const char* access;  // nullptr: buffer untouched
        unsigned sizeAfter;
        int expiresInAfter;
    } cases[] = {
        {"new token", ScriptedAnswer::Ok("{\"access_token\":\"ya29.B\",\"expires_in\":3599,\"token_type\":\"Bearer\"}"),
         100, 0, "ya29.B", 100, 3599},
        {"no lifetime keeps the caller's", ScriptedAnswer::Ok("{\"access_token\":\"ya29.B\"}"), 100, 0, "ya29.B", 100, 77},
        {"an error text is not looked at", ScriptedAnswer::Ok("{\"error\":\"slow_down\",\"access_token\":\"t\"}"),
         100, 0, "t", 100, 77},
        {"no access token", ScriptedAnswer::Ok("{\"error\":\"invalid_grant\"}"), 100, -4, nullptr, 100, 77},
        {"no access token, no room", ScriptedAnswer::Ok("{\"expires_in\":3599}"), 0, -6, nullptr, 1, 77},
        {"too small", ScriptedAnswer::Ok("{\"access_token\":\"ya29.B\",\"expires_in\":3599}"), 6, -6, nullptr, 7, 77},
        {"400", ScriptedAnswer::Status(400, "{\"access_token\":\"t\"}"), 100, -1, nullptr, 100, 77},
        {"401", ScriptedAnswer::Status(401), 100, -1, nullptr, 100, 77},
    };
    for (const auto& c : cases) {
        server.Enqueue(c.answer);
        Clear();
        accessSize = c.capacity;
        EXPECT_EQ(Refresh(), c.result) << c.what;
        EXPECT_EQ(c.access ? std::string(access) : std::string(1, access[0]), c.access ? c.access : "x") << c.what;
        EXPECT_EQ(accessSize, c.sizeAfter) << c.what;
        EXPECT_EQ(expiresIn, c.expiresInAfter) << c.what;
    }
}

TEST_F(YoutubeOauth, TokenCheck) {
    struct Case {
        int status;
        int result, valid;
    } cases[] = {{200, 0, 1}, {401, -5, 0}, {403, -8, 0}, {500, 0, 0}, {404, 0, 0}, {400, 0, 0}, {302, 0, 0}};
    for (const auto& c : cases) {
        // The body is never read: an answer claiming anything changes nothing.
        apis.Enqueue(ScriptedAnswer::Status(c.status, "{\"error\":{\"code\":401}}"));
        int valid = 77;
        EXPECT_EQ(Check("ya29.tok", &valid), c.result) << c.status;
        EXPECT_EQ(valid, c.valid) << c.status;
    }
    const auto requests = apis.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/youtube/v3/liveBroadcasts?part=id&mine=true");
    EXPECT_EQ(OwnHeaderLines(requests[0], kOwnHeaders),
              (std::vector<std::string>{"Authorization: Bearer ya29.tok", "Content-Type:  application/json"}));
    EXPECT_EQ(requests[0].Header("User-Agent"), "libcurl-agent/1.0");
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(YoutubeOauth, FailedTransfers) {
    const std::string closed = "localhost:" + std::to_string(ClosedPort());
    ASSERT_EQ(SetVendrelSetting("GoogleAccountsHost", closed.c_str()), 0);
    ASSERT_EQ(SetVendrelSetting("GoogleApisHost", closed.c_str()), 0);
    EXPECT_EQ(SendYoutubeOauth2Request("id", &device), ResultTransportFailed);
    EXPECT_EQ(SendYoutubeUploadOauth2Request("id", &device), ResultTransportFailed);
    EXPECT_EQ(device.deviceCode[0], 'x');
    EXPECT_EQ(Token(), ResultTransportFailed);
    EXPECT_EQ(Refresh(), ResultTransportFailed);
    int valid = 77;
    EXPECT_EQ(Check("t", &valid), ResultTransportFailed);
    EXPECT_EQ(valid, 77);
    EXPECT_EQ(access[0], 'x');
    EXPECT_EQ(refresh[0], 'x');
    EXPECT_EQ(expiresIn, 77);
    EXPECT_EQ(accessSize, sizeof access);
}

TEST_F(YoutubeOauth, DeviceCodeStatusMapping) {
    for (int status : {400, 401, 403, 428, 500, 302}) {
        server.Enqueue(ScriptedAnswer::Status(status, kDeviceAnswer));
        Clear();
        EXPECT_EQ(SendYoutubeOauth2Request("id", &device), ResultFailed) << status;
        EXPECT_EQ(device.deviceCode[0], 'x') << status;
    }
}

TEST_F(YoutubeOauth, RefusedArgumentsSendNothing) {
    int valid = 77;
    char* a = access;
    unsigned* n = &accessSize;
    int* e = &expiresIn;
    EXPECT_EQ(SendYoutubeOauth2Request(nullptr, &device), -2);
    EXPECT_EQ(SendYoutubeOauth2Request("id", nullptr), -2);
    EXPECT_EQ(SendYoutubeUploadOauth2Request(nullptr, &device), -2);
    EXPECT_EQ(SendYoutubeUploadOauth2Request("id", nullptr), -2);
    EXPECT_EQ(GetYoutubeAccessToken(nullptr, "c", a, n, e, a, n), -2);
    EXPECT_EQ(GetYoutubeAccessToken(&client, nullptr, a, n, e, a, n), -2);
    EXPECT_EQ(GetYoutubeAccessToken(&client, "c", nullptr, n, e, a, n), -2);
    EXPECT_EQ(GetYoutubeAccessToken(&client, "c", a, nullptr, e, a, n), -2);
    EXPECT_EQ(GetYoutubeAccessToken(&client, "c", a, n, nullptr, a, n), -2);
    EXPECT_EQ(GetYoutubeAccessToken(&client, "c", a, n, e, nullptr, n), -2);
    EXPECT_EQ(GetYoutubeAccessToken(&client, "c", a, n, e, a, nullptr), -2);
    EXPECT_EQ(RefreshYoutubeAccessToken(nullptr, "r", a, n, e), -2);
    EXPECT_EQ(RefreshYoutubeAccessToken(&client, nullptr, a, n, e), -2);
    EXPECT_EQ(RefreshYoutubeAccessToken(&client, "r", nullptr, n, e), -2);
    EXPECT_EQ(RefreshYoutubeAccessToken(&client, "r", a, nullptr, e), -2);
    EXPECT_EQ(RefreshYoutubeAccessToken(&client, "r", a, n, nullptr), -2);
    EXPECT_EQ(CheckYoutubeAccessTokenValid(nullptr, "t", &valid), -2);
    EXPECT_EQ(CheckYoutubeAccessTokenValid(&client, nullptr, &valid), -2);
    EXPECT_EQ(CheckYoutubeAccessTokenValid(&client, "t", nullptr), -2);
    // A token with a line break would add header lines of its own.
    for (const char* token : {"tok\r\nX-Injected: 1", "tok\n", "\rtok"}) {
        EXPECT_EQ(Check(token, &valid), -2);
    }
    EXPECT_EQ(valid, 77);
    EXPECT_EQ(accessSize, sizeof access);
    EXPECT_EQ(expiresIn, 77);
    EXPECT_EQ(device.deviceCode[0], 'x');
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_EQ(apis.RequestCount(), 0u);
}

// ------------------------------------------------------------------ today's face
// Google's device flow, token information and revocation as Google documents them:
//   https://developers.google.com/identity/protocols/oauth2/limited-input-device
//   https://developers.google.com/identity/protocols/oauth2 (token size, tokeninfo)

class YoutubeOauthToday : public CurrentServiceTest {
protected:
    void SetUp() override {
        CurrentServiceTest::SetUp();
        PointAt("GoogleOAuthHost");
        ASSERT_EQ(SetVendrelSetting("GoogleApisHost", apis.hostPort().c_str()), 0);
        std::strcpy(client.clientId, "123-abc.apps.googleusercontent.com");
        std::strcpy(client.clientSecret, "s3cret");
    }
    int Token() {
        accessSize = sizeof access;
        refreshSize = sizeof refresh;
        return GetYoutubeAccessToken(&client, "4/dev-code", access, &accessSize, &expiresIn, refresh,
                                     &refreshSize);
    }
    int Refresh() {
        accessSize = sizeof access;
        return RefreshYoutubeAccessToken(&client, "1//refresh", access, &accessSize, &expiresIn);
    }
    static int Wait() {
        int seconds = -1;
        EXPECT_EQ(GetVendrelLastCallRetryAfter(&seconds), 0);
        return seconds;
    }
    static VendrelCallReport Report() {
        VendrelCallReport r{};
        EXPECT_EQ(GetVendrelLastCallReport(&r), 0);
        return r;
    }

    FakeServer apis;
    YoutubeOauth2Client client{};
    YoutubeDeviceCode device{};
    char access[VENDREL_GOOGLE_ACCESS_TOKEN_CAPACITY] = {};
    char refresh[VENDREL_GOOGLE_REFRESH_TOKEN_CAPACITY] = {};
    unsigned accessSize = 0, refreshSize = 0;
    int expiresIn = 0;
};

// The codes a host branches on: "sign in again" for a poll Google ended (-4, as Twitch's
// device poll gives it) and for a refresh token it no longer takes (-5, as Twitch's refresh),
// "try later" for a 429 with the wait Google named.
TEST_F(YoutubeOauthToday, RefusalsGiveTheCodesHostsBranchOn) {
    enum Call { DeviceCode, Poll, RefreshToken };
    struct Case {
        Call call;
        int status;
        const char* body;
        const char* retryAfter;  // nullptr: no header
        int result;
        int wait;
    } cases[] = {
        {Poll, 403, R"({"error": "access_denied", "error_description": "Forbidden"})", nullptr, -4, 0},
        {Poll, 400, R"({"error": "expired_token", "error_description": "Bad Request"})", nullptr, -4, 0},
        {Poll, 400, R"({"error": "invalid_grant", "error_description": "Malformed auth code."})", nullptr, -4, 0},
        {Poll, 401, R"({"error": "invalid_client", "error_description": "Unauthorized"})", nullptr, -1, 0},
        {Poll, 429, R"({"error": "rate_limit_exceeded"})", "30", ResultRateLimited, 30},
        {Poll, 500, "", "30", -1, 30},
        {RefreshToken, 400, R"({"error": "invalid_grant", "error_description": "Token has been expired or revoked."})",
         nullptr, ResultUnauthorized, 0},
        {RefreshToken, 401, R"({"error": "invalid_client"})", nullptr, -1, 0},
        {RefreshToken, 429, "", "Wed, 21 Oct 2015 07:28:00 GMT", ResultRateLimited, 0},  // a date long past
        {DeviceCode, 429, "", "5", ResultRateLimited, 5},
        {DeviceCode, 400, R"({"error": "invalid_scope"})", nullptr, -1, 0},
    };
    for (const Case& c : cases) {
        ScriptedAnswer answer = ScriptedAnswer::Status(c.status, c.body);
        if (c.retryAfter) answer.headers.push_back(std::string("Retry-After: ") + c.retryAfter);
        server.Enqueue(answer);
        std::memset(access, 'x', sizeof access);
        const int result = c.call == Poll ? Token() : c.call == RefreshToken ? Refresh()
                                                                             : SendYoutubeOauth2Request("id", &device);
        EXPECT_EQ(result, c.result) << c.status << " " << c.body;
        EXPECT_EQ(Wait(), c.wait) << c.status << " " << c.body;
        EXPECT_EQ(access[0], 'x') << c.body;
        const VendrelCallReport r = Report();
        EXPECT_EQ(r.httpStatus, c.status);
        if (*c.body) {
            EXPECT_NE(std::string(r.serviceReason), "") << c.body;
        }
    }
}

// Google hands the tokens out once: a buffer too small for them is refused before the poll,
// each short size told the capacity it needs, so a host can retry without losing the sign-in.
TEST_F(YoutubeOauthToday, ThePollChecksItsCapacitiesBeforeAnyRequest) {
    server.SetDefault(ScriptedAnswer::Ok(R"({"access_token": "ya29.a", "refresh_token": "1//r"})"));
    const struct {
        unsigned access, refresh;
        unsigned accessAfter, refreshAfter;
    } cases[] = {
        {256, 256, VENDREL_GOOGLE_ACCESS_TOKEN_CAPACITY, VENDREL_GOOGLE_REFRESH_TOKEN_CAPACITY},
        {VENDREL_GOOGLE_ACCESS_TOKEN_CAPACITY - 1, VENDREL_GOOGLE_REFRESH_TOKEN_CAPACITY,
         VENDREL_GOOGLE_ACCESS_TOKEN_CAPACITY, VENDREL_GOOGLE_REFRESH_TOKEN_CAPACITY},
        {VENDREL_GOOGLE_ACCESS_TOKEN_CAPACITY, 0, VENDREL_GOOGLE_ACCESS_TOKEN_CAPACITY,
         VENDREL_GOOGLE_REFRESH_TOKEN_CAPACITY},
    };
    for (const auto& c : cases) {
        accessSize = c.access;
        refreshSize = c.refresh;
        EXPECT_EQ(GetYoutubeAccessToken(&client, "4/dev-code", access, &accessSize, &expiresIn, refresh, &refreshSize),
                  ResultBufferTooSmall);
        EXPECT_EQ(accessSize, c.accessAfter);
        EXPECT_EQ(refreshSize, c.refreshAfter);
        EXPECT_EQ(Report().serviceReason[0], '\0');
        EXPECT_NE(std::strstr(Report().serviceMessage, "VENDREL_GOOGLE_ACCESS_TOKEN_CAPACITY"), nullptr);
    }
    EXPECT_EQ(server.RequestCount(), 0u);
    // With the sizes it was told, the same poll goes out and succeeds.
    EXPECT_EQ(GetYoutubeAccessToken(&client, "4/dev-code", access, &accessSize, &expiresIn, refresh, &refreshSize), 0);
    EXPECT_STREQ(access, "ya29.a");
    EXPECT_STREQ(refresh, "1//r");
    EXPECT_EQ(server.RequestCount(), 1u);
}

// The check costs no YouTube quota: Google's token information endpoint, the token in the
// form body (never in the URL). It tells an unknown, expired or revoked token (-5) from a
// token without a YouTube scope (-8); whether the channel may stream live it cannot tell.
TEST_F(YoutubeOauthToday, TheTokenCheckAsksTheTokenInformationEndpoint) {
    const std::string api = "https://" + apis.hostPort();
    const auto info = [&](const std::string& scope) {
        return R"({"azp": "123-abc.apps.googleusercontent.com", "aud": "123-abc.apps.googleusercontent.com", )"
               R"("scope": ")" + scope + R"(", "exp": "1893456000", "expires_in": "3599", "access_type": "offline"})";
    };
    const struct {
        const char* what;
        ScriptedAnswer answer;
        int result, valid;
    } cases[] = {
        {"the YouTube scope", ScriptedAnswer::Ok(info(api + "/auth/userinfo.email " + api + "/auth/youtube")), 0, 1},
        {"the force-ssl scope", ScriptedAnswer::Ok(info(api + "/auth/youtube.force-ssl")), 0, 1},
        {"no YouTube scope", ScriptedAnswer::Ok(info(api + "/auth/youtube.readonly " + api + "/auth/youtubeX")),
         ResultForbidden, 0},
        {"no scopes at all", ScriptedAnswer::Ok(R"({"expires_in": "3599"})"), ResultValueMissing, 0},
        {"an invalid token", ScriptedAnswer::Status(400, R"({"error": "invalid_token", "error_description": "Invalid Value"})"),
         ResultUnauthorized, 0},
        {"401", ScriptedAnswer::Status(401), ResultUnauthorized, 0},
        {"429", ScriptedAnswer::Status(429), ResultRateLimited, 0},
        {"the quota spent", ScriptedAnswer::Status(403, R"({"error": {"errors": [{"domain": "youtube.quota", )"
                                                        R"("reason": "quotaExceeded"}], "code": 403}})"),
         ResultRateLimited, 0},
        {"another 403", ScriptedAnswer::Status(403, R"({"error": {"errors": [{"reason": "forbidden"}]}})"),
         ResultFailed, 0},
        {"500", ScriptedAnswer::Status(500), ResultFailed, 0},
    };
    for (const auto& c : cases) {
        server.Enqueue(c.answer);
        int valid = 77;
        EXPECT_EQ(CheckYoutubeAccessTokenValid(&client, "ya29.tok+/en", &valid), c.result) << c.what;
        EXPECT_EQ(valid, c.valid) << c.what;
        EXPECT_EQ(std::string(Report().serviceMessage).find("ya29"), std::string::npos) << c.what;
    }
    const ReceivedRequest request = server.Requests().front();
    EXPECT_EQ(request.method + " " + request.target, "POST /tokeninfo");
    EXPECT_EQ(request.body, "access_token=ya29.tok%2B%2Fen");
    EXPECT_EQ(request.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.Header("Authorization"), "");
    EXPECT_EQ(apis.RequestCount(), 0u);  // no YouTube unit spent
}

TEST_F(YoutubeOauthToday, RevokeSignsTheUserOut) {
    const struct {
        const char* what;
        ScriptedAnswer answer;
        int result;
    } cases[] = {
        {"revoked", ScriptedAnswer::Ok("{}"), 0},
        {"unknown to Google", ScriptedAnswer::Status(400, R"({"error": "invalid_token", "error_description": "Token expired or revoked"})"),
         ResultUnauthorized},
        {"429", ScriptedAnswer::Status(429), ResultRateLimited},
        {"503", ScriptedAnswer::Status(503), ResultFailed},
    };
    for (const auto& c : cases) {
        server.Enqueue(c.answer);
        EXPECT_EQ(RevokeYoutubeToken("1//refresh+tok"), c.result) << c.what;
        EXPECT_STREQ(Report().exportName, "RevokeYoutubeToken");
    }
    EXPECT_STREQ(Report().serviceReason, "");  // the last case named no reason
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[1].method + " " + requests[1].target, "POST /revoke");
    EXPECT_EQ(requests[1].body, "token=1%2F%2Frefresh%2Btok");
    EXPECT_EQ(requests[1].Header("Content-Type"), "application/x-www-form-urlencoded");

    server.ClearRequests();
    EXPECT_EQ(RevokeYoutubeToken(nullptr), ResultInvalidArgument);
    EXPECT_EQ(RevokeYoutubeToken(""), ResultInvalidArgument);
    EXPECT_EQ(server.RequestCount(), 0u);
}

// The library's own refusals before any request, in both faces: serviceReason empty, the
// message saying why, no status.
TEST_F(YoutubeOauthToday, TheLibrarysOwnRefusalsFollowTheReportsRule) {
    client.flowKind = 1;
    accessSize = sizeof access;
    refreshSize = sizeof refresh;
    EXPECT_EQ(GetYoutubeAccessToken(&client, "4/typed", access, &accessSize, &expiresIn, refresh, &refreshSize),
              ResultInvalidArgument);
    VendrelCallReport r = Report();
    EXPECT_STREQ(r.serviceReason, "");
    EXPECT_STREQ(r.step, "authorization code grant");
    EXPECT_NE(std::strstr(r.serviceMessage, "out-of-band"), nullptr);
    EXPECT_EQ(r.httpStatus, 0);

    ASSERT_EQ(SetVendrelSetting("ServiceApi", "original"), 0);
    ASSERT_EQ(SetVendrelSetting("GoogleAccountsHost", server.hostPort().c_str()), 0);
    EXPECT_EQ(RevokeYoutubeToken("1//refresh"), ResultInvalidArgument);
    r = Report();
    EXPECT_STREQ(r.serviceReason, "");
    EXPECT_NE(std::strstr(r.serviceMessage, "ServiceApi"), nullptr) << r.serviceMessage;
    EXPECT_EQ(r.httpStatus, 0);
    EXPECT_STREQ(r.method, "");
    EXPECT_EQ(server.RequestCount(), 0u);
}

// The wait a refusal names stays beside the thread's report until its next call.
class RetryAfter : public OriginalServiceTest {};

TEST_F(RetryAfter, TheLastCallsWaitIsReadBesideItsReport) {
    PointAt("GoogleApisHost");
    int seconds = -1;
    EXPECT_EQ(GetVendrelLastCallRetryAfter(nullptr), ResultInvalidArgument);
    ScriptedAnswer refused = ScriptedAnswer::Status(
        403, R"({"error":{"errors":[{"reason":"quotaExceeded"}],"code":403}})");
    refused.headers.push_back("retry-after: 42");  // header names are case-insensitive
    server.Enqueue(refused);
    char name[64];
    unsigned size = sizeof name;
    EXPECT_EQ(GetYoutubeUserName("ya29.t", name, &size), ResultForbidden);
    ASSERT_EQ(GetVendrelLastCallRetryAfter(&seconds), ResultOk);
    EXPECT_EQ(seconds, 42);
    VendrelCallReport r{};
    ASSERT_EQ(GetVendrelLastCallReport(&r), 0);
    EXPECT_STREQ(r.serviceReason, "quotaExceeded");
    // Reading it is no call: it stays until the next call, which clears it.
    ASSERT_EQ(GetVendrelLastCallRetryAfter(&seconds), ResultOk);
    EXPECT_EQ(seconds, 42);
    // A reset time (Twitch's header) on a 429 counts from now.
    ScriptedAnswer tooMany = ScriptedAnswer::Status(429);
    tooMany.headers.push_back("Ratelimit-Reset: " + std::to_string(std::time(nullptr) + 100));
    server.Enqueue(tooMany);
    GetYoutubeUserName("ya29.t", name, &size);
    ASSERT_EQ(GetVendrelLastCallRetryAfter(&seconds), ResultOk);
    EXPECT_GE(seconds, 95);
    EXPECT_LE(seconds, 100);
    server.Enqueue(ScriptedAnswer::Status(500));
    EXPECT_EQ(GetYoutubeUserName("ya29.t", name, &size), ResultFailed);
    ASSERT_EQ(GetVendrelLastCallRetryAfter(&seconds), ResultOk);
    EXPECT_EQ(seconds, 0);
    // YouTube's two rate refusals stay told apart in the report: the project's daily quota
    // spent, or too many requests in a short time.
    ScriptedAnswer tooFast = ScriptedAnswer::Status(
        403, R"({"error":{"errors":[{"reason":"rateLimitExceeded"}],"code":403}})");
    server.Enqueue(tooFast);
    EXPECT_EQ(GetYoutubeUserName("ya29.t", name, &size), ResultForbidden);
    ASSERT_EQ(GetVendrelLastCallReport(&r), 0);
    EXPECT_STREQ(r.serviceReason, "rateLimitExceeded");
    // Other threads keep their own.
    server.Enqueue(refused);
    std::thread([&] { GetYoutubeUserName("ya29.t", name, &size); }).join();
    ASSERT_EQ(GetVendrelLastCallRetryAfter(&seconds), ResultOk);
    EXPECT_EQ(seconds, 0);
}

}  // namespace
