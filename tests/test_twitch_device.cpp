// Twitch's device sign-in against a fake of its identity service: the device code, the
// polls while the user approves, the refresh with and without a client secret, and the
// token validation; what each sends, what each hands back, and what stays out of the report.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/own_header_lines.hpp"
#include "support/service_test.hpp"

using namespace vendrel;
using namespace vendrel::fake;
using namespace vendrel::test;

namespace {

// Answers from Twitch's authentication reference:
// https://dev.twitch.tv/docs/authentication/getting-tokens-oauth/#device-code-grant-flow
const char* const kDeviceCode =
    R"({"device_code":"ike3GM8QIdYZs43KdrWPIO36LofILoCyFEzjlQ91","expires_in":1800,"interval":5,)"
    R"("user_code":"ABCDEFGH","verification_uri":"https://www.twitch.tv/activate?public=true&device-code=ABCDEFGH"})";
const char* const kTokens =
    R"({"access_token":"rfx2uswqe8l4g1mkagrvg5tv0ks3","expires_in":14124,)"
    R"("refresh_token":"5b93chm6hdve3mycz05zfzatkfdenfspp1h1ar2xxdalen01",)"
    R"("scope":["channel:manage:broadcast","channel:read:stream_key"],"token_type":"bearer"})";
// The poll's refusals come as {"status":400,"message":...} (the reference's pending answer;
// "invalid device code" as reported at https://github.com/twitchdev/issues/issues/971).
// The reference names no slow-down, expiry or denial word: those are RFC 8628's (section 3.5).
std::string Refusal(int status, const std::string& message) {
    return R"({"status":)" + std::to_string(status) + R"(,"message":")" + message + R"("})";
}
// https://dev.twitch.tv/docs/authentication/refresh-tokens/ (a refresh token may hold '%' and '=')
const char* const kRefreshed =
    R"({"access_token":"1ssjqsqfy6bads1ws7m03gras79zfr","expires_in":14400,)"
    R"("refresh_token":"eyJfMzUtNDU0OC4MWYwLTQ5MDY5ODY4NGNlMSJ9%asdfasdf=",)"
    R"("scope":["channel:read:subscriptions","channel:manage:polls"],"token_type":"bearer"})";
const char* const kBadRefresh = R"({"error":"Bad Request","status":400,"message":"Invalid refresh token"})";
// https://dev.twitch.tv/docs/authentication/validate-tokens/
const char* const kValid =
    R"({"client_id":"wbmytr93xzw8zbg0p1izqyzzc5mbiz","login":"twitchdev",)"
    R"("scopes":["channel:read:subscriptions","channel:manage:broadcast"],"user_id":"141981764","expires_in":5520838})";
const char* const kInvalid = R"({"status":401,"message":"invalid access token"})";

const char* const kClient = "hof5gwx0su6owfnys0yan9c87zr6t";
const char* const kDefaultScopesForm = "channel%3Aread%3Astream_key%20channel%3Amanage%3Abroadcast";

VendrelCallReport LastReport() {
    VendrelCallReport r;
    EXPECT_EQ(GetVendrelLastCallReport(&r), ResultOk);
    return r;
}

std::string ReportTexts() {
    const VendrelCallReport r = LastReport();
    return std::string(r.step) + "|" + r.host + "|" + r.transportDetail + "|" + r.serviceReason + "|" +
           r.serviceMessage + "|" + r.leftBehind;
}

class TwitchDevice : public CurrentServiceTest {
protected:
    void SetUp() override {
        CurrentServiceTest::SetUp();
        PointAt("TwitchIdHost");
        Clear();
    }
    void Clear() {
        std::memset(access, 'x', sizeof access);
        std::memset(refresh, 'x', sizeof refresh);
        accessSize = sizeof access;
        refreshSize = sizeof refresh;
        expiresIn = -7;
    }
    int Poll(const char* scopes = "") {
        return GetTwitchDeviceAccessToken(kClient, scopes, "ike3GM8QIdYZs43KdrWPIO36LofILoCyFEzjlQ91", access,
                                          &accessSize, refresh, &refreshSize, &expiresIn);
    }
    int Refresh(const char* secret, const char* token = "eyJfMzUtNDU0OC4MWYwLTQ5MDY5ODY4NGNlMSJ9%old=") {
        return RefreshTwitchAccessToken(kClient, secret, token, access, &accessSize, refresh, &refreshSize,
                                        &expiresIn);
    }

    char access[VENDREL_TWITCH_TOKEN_CAPACITY];
    char refresh[VENDREL_TWITCH_TOKEN_CAPACITY];
    unsigned accessSize, refreshSize;
    int expiresIn;
};

TEST_F(TwitchDevice, DeviceCodeRequestAndRecord) {
    server.Enqueue(ScriptedAnswer::Ok(kDeviceCode));
    TwitchDeviceCode code;
    std::memset(&code, 'x', sizeof code);
    ASSERT_EQ(SendTwitchDeviceCodeRequest(kClient, "", &code), 0);
    const ReceivedRequest request = server.OnlyRequest();
    EXPECT_EQ(request.method + " " + request.target, "POST /oauth2/device");
    EXPECT_EQ(request.body, std::string("client_id=") + kClient + "&scopes=" + kDefaultScopesForm);
    EXPECT_EQ(request.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_STREQ(code.deviceCode, "ike3GM8QIdYZs43KdrWPIO36LofILoCyFEzjlQ91");
    EXPECT_STREQ(code.userCode, "ABCDEFGH");
    EXPECT_STREQ(code.verificationUri, "https://www.twitch.tv/activate?public=true&device-code=ABCDEFGH");
    EXPECT_EQ(code.expiresIn, 1800);
    EXPECT_EQ(code.interval, 5);

    // Scopes of the host's own go out as given, encoded for the form.
    server.ClearRequests();
    server.Enqueue(ScriptedAnswer::Ok(kDeviceCode));
    ASSERT_EQ(SendTwitchDeviceCodeRequest(kClient, "user:read:email chat:read", &code), 0);
    EXPECT_EQ(server.OnlyRequest().body, std::string("client_id=") + kClient + "&scopes=user%3Aread%3Aemail%20chat%3Aread");
}

TEST_F(TwitchDevice, DeviceCodeFailures) {
    TwitchDeviceCode code;
    const std::string longCode(300, 'd');
    struct Case {
        const char* what;
        ScriptedAnswer answer;
        int result;
    } cases[] = {
        {"unknown client", ScriptedAnswer::Status(400, Refusal(400, "invalid client")), ResultFailed},
        {"rate limit", ScriptedAnswer::Status(429, ""), ResultRateLimited},
        {"no user code", ScriptedAnswer::Ok(R"({"device_code":"ike3GM8QIdYZs43KdrWPIO36LofILoCyFEzjlQ91"})"), ResultValueMissing},
        {"a device code longer than its field",
         ScriptedAnswer::Ok(R"({"device_code":")" + longCode + R"(","user_code":"ABCDEFGH"})"), ResultBufferTooSmall},
    };
    for (const Case& c : cases) {
        server.Enqueue(c.answer);
        std::memset(&code, 'x', sizeof code);
        EXPECT_EQ(SendTwitchDeviceCodeRequest(kClient, "", &code), c.result) << c.what;
        EXPECT_EQ(code.deviceCode[0], 'x') << c.what;
        EXPECT_EQ(code.expiresIn, 0x78787878) << c.what;
    }
    EXPECT_EQ(server.RequestCount(), 4u);
    // The unknown client's message reached the report on the first case; check it apart.
    server.Enqueue(ScriptedAnswer::Status(400, Refusal(400, "invalid client")));
    EXPECT_EQ(SendTwitchDeviceCodeRequest(kClient, "", &code), ResultFailed);
    EXPECT_STREQ(LastReport().serviceReason, "invalid client");

    EXPECT_EQ(SendTwitchDeviceCodeRequest("", "", &code), ResultInvalidArgument);
    EXPECT_EQ(SendTwitchDeviceCodeRequest(nullptr, "", &code), ResultInvalidArgument);
    EXPECT_EQ(SendTwitchDeviceCodeRequest(kClient, nullptr, &code), ResultInvalidArgument);
    EXPECT_EQ(SendTwitchDeviceCodeRequest(kClient, "", nullptr), ResultInvalidArgument);
    EXPECT_EQ(server.RequestCount(), 5u);
}

TEST_F(TwitchDevice, PollsUntilApproved) {
    struct Case {
        const char* what;
        ScriptedAnswer answer;
        int result;
        const char* message;  // in the report
    } cases[] = {
        {"pending", ScriptedAnswer::Status(400, Refusal(400, "authorization_pending")), ResultPending, "authorization_pending"},
        {"slow down", ScriptedAnswer::Status(400, Refusal(400, "slow_down")), ResultSlowDown, "slow_down"},
        {"slow down, OAuth form", ScriptedAnswer::Status(400, R"({"error":"slow_down"})"), ResultSlowDown, ""},
        {"rate limit", ScriptedAnswer::Status(429, ""), ResultSlowDown, ""},
        {"unknown code", ScriptedAnswer::Status(400, Refusal(400, "invalid device code")), ResultValueMissing, "invalid device code"},
        {"expired", ScriptedAnswer::Status(400, Refusal(400, "expired_token")), ResultValueMissing, "expired_token"},
        {"denied", ScriptedAnswer::Status(400, Refusal(400, "access_denied")), ResultValueMissing, "access_denied"},
        {"client refused", ScriptedAnswer::Status(401, Refusal(401, "invalid client secret")), ResultFailed, "invalid client secret"},
        {"server fault", ScriptedAnswer::Status(500, ""), ResultFailed, ""},
    };
    for (const Case& c : cases) {
        server.Enqueue(c.answer);
        Clear();
        EXPECT_EQ(Poll(), c.result) << c.what;
        EXPECT_EQ(access[0], 'x') << c.what;
        EXPECT_EQ(accessSize, sizeof access) << c.what;
        EXPECT_EQ(expiresIn, -7) << c.what;
        EXPECT_STREQ(LastReport().serviceReason, c.message) << c.what;
    }
    server.ClearRequests();
    server.Enqueue(ScriptedAnswer::Ok(kTokens));
    Clear();
    ASSERT_EQ(Poll(), ResultOk);
    EXPECT_STREQ(access, "rfx2uswqe8l4g1mkagrvg5tv0ks3");
    EXPECT_STREQ(refresh, "5b93chm6hdve3mycz05zfzatkfdenfspp1h1ar2xxdalen01");
    EXPECT_EQ(accessSize, sizeof access);
    EXPECT_EQ(expiresIn, 14124);
    const ReceivedRequest request = server.OnlyRequest();
    EXPECT_EQ(request.method + " " + request.target, "POST /oauth2/token");
    EXPECT_EQ(request.body, std::string("client_id=") + kClient + "&scopes=" + kDefaultScopesForm +
                                "&device_code=ike3GM8QIdYZs43KdrWPIO36LofILoCyFEzjlQ91"
                                "&grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code");
}

TEST_F(TwitchDevice, BothTokensOrNeither) {
    // Room for less than any token may need: refused before the poll, which would spend the
    // device code on tokens that cannot be handed over.
    for (unsigned* small : {&accessSize, &refreshSize}) {
        Clear();
        *small = 4;
        EXPECT_EQ(Poll(), ResultBufferTooSmall);
        EXPECT_EQ(server.RequestCount(), 0u);
        EXPECT_EQ(*small, 4u);
    }

    // A refresh token past even that room: neither is copied, both needed sizes are written.
    Clear();
    const std::string longRefresh(600, 'r');
    server.Enqueue(ScriptedAnswer::Ok(R"({"access_token":"rfx2uswqe8l4g1mkagrvg5tv0ks3","refresh_token":")" +
                                      longRefresh + R"(","expires_in":1})"));
    EXPECT_EQ(Poll(), ResultBufferTooSmall);
    EXPECT_EQ(access[0], 'x');
    EXPECT_EQ(accessSize, 29u);
    EXPECT_EQ(refreshSize, 601u);
    EXPECT_EQ(expiresIn, -7);

    Clear();
    server.Enqueue(ScriptedAnswer::Ok(R"({"access_token":"rfx2uswqe8l4g1mkagrvg5tv0ks3","expires_in":1})"));
    EXPECT_EQ(Poll(), ResultValueMissing);
    EXPECT_EQ(access[0], 'x');
    // A token seen in an answer stays out of the report even when the call fails.
    EXPECT_EQ(ReportTexts().find("rfx2uswqe8l4g1mkagrvg5tv0ks3"), std::string::npos);
}

TEST_F(TwitchDevice, RefreshWithAndWithoutSecret) {
    server.Enqueue(ScriptedAnswer::Ok(kRefreshed));
    ASSERT_EQ(Refresh(nullptr), ResultOk);
    EXPECT_STREQ(access, "1ssjqsqfy6bads1ws7m03gras79zfr");
    EXPECT_STREQ(refresh, "eyJfMzUtNDU0OC4MWYwLTQ5MDY5ODY4NGNlMSJ9%asdfasdf=");
    EXPECT_EQ(expiresIn, 14400);
    ReceivedRequest request = server.OnlyRequest();
    EXPECT_EQ(request.method + " " + request.target, "POST /oauth2/token");
    EXPECT_EQ(request.body, std::string("client_id=") + kClient +
                                "&grant_type=refresh_token&refresh_token=eyJfMzUtNDU0OC4MWYwLTQ5MDY5ODY4NGNlMSJ9%25old%3D");

    for (const char* publicClient : {"", static_cast<const char*>(nullptr)}) {
        server.ClearRequests();
        server.Enqueue(ScriptedAnswer::Ok(kRefreshed));
        ASSERT_EQ(Refresh(publicClient), ResultOk);
        EXPECT_EQ(server.OnlyRequest().body.find("client_secret"), std::string::npos);
    }

    server.ClearRequests();
    server.Enqueue(ScriptedAnswer::Ok(kRefreshed));
    ASSERT_EQ(Refresh("41vpdji4e9gif29md0ouet6fktd2&x"), ResultOk);
    EXPECT_EQ(server.OnlyRequest().body, std::string("client_id=") + kClient +
                                             "&client_secret=41vpdji4e9gif29md0ouet6fktd2%26x"
                                             "&grant_type=refresh_token&refresh_token=eyJfMzUtNDU0OC4MWYwLTQ5MDY5ODY4NGNlMSJ9%25old%3D");
}

TEST_F(TwitchDevice, RefreshRefusals) {
    struct Case {
        ScriptedAnswer answer;
        int result;
    } cases[] = {
        {ScriptedAnswer::Status(400, kBadRefresh), ResultUnauthorized},
        {ScriptedAnswer::Status(401, Refusal(401, "invalid client secret")), ResultUnauthorized},
        {ScriptedAnswer::Status(403, ""), ResultFailed},
        {ScriptedAnswer::Status(429, ""), ResultRateLimited},
        {ScriptedAnswer::Ok(R"({"access_token":"1ssjqsqfy6bads1ws7m03gras79zfr"})"), ResultValueMissing},
    };
    for (const Case& c : cases) {
        server.Enqueue(c.answer);
        Clear();
        EXPECT_EQ(Refresh("41vpdji4e9gif29md0ouet6fktd2"), c.result) << c.answer.status;
        EXPECT_EQ(access[0], 'x');
        EXPECT_EQ(refresh[0], 'x');
        const std::string texts = ReportTexts();
        EXPECT_EQ(texts.find("41vpdji4e9gif29md0ouet6fktd2"), std::string::npos) << texts;
        EXPECT_EQ(texts.find("eyJfMzUtNDU0OC4MWYwLTQ5MDY5ODY4NGNlMSJ9"), std::string::npos) << texts;
    }
    server.Enqueue(ScriptedAnswer::Status(400, kBadRefresh));
    EXPECT_EQ(Refresh(nullptr), ResultUnauthorized);
    EXPECT_STREQ(LastReport().serviceReason, "Invalid refresh token");

    // Room below the always-sufficient capacity is refused before anything is sent.
    server.ClearRequests();
    Clear();
    accessSize = VENDREL_TWITCH_TOKEN_CAPACITY - 1;
    EXPECT_EQ(Refresh(nullptr), ResultBufferTooSmall);
    Clear();
    refreshSize = 64;
    EXPECT_EQ(Refresh(nullptr), ResultBufferTooSmall);
    EXPECT_EQ(refreshSize, 64u);
    Clear();
    EXPECT_EQ(Refresh(nullptr, ""), ResultInvalidArgument);
    EXPECT_EQ(RefreshTwitchAccessToken(nullptr, nullptr, "r", access, &accessSize, refresh, &refreshSize, &expiresIn),
              ResultInvalidArgument);
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(TwitchDevice, Validation) {
    server.Enqueue(ScriptedAnswer::Ok(kValid));
    char login[64], userId[64], scopes[128];
    unsigned loginSize = sizeof login, userIdSize = sizeof userId, scopesSize = sizeof scopes;
    int left = 0;
    ASSERT_EQ(CheckTwitchAccessToken("rfx2uswqe8l4g1mkagrvg5tv0ks3", login, &loginSize, userId, &userIdSize, scopes,
                                     &scopesSize, &left),
              ResultOk);
    const ReceivedRequest request = server.OnlyRequest();
    EXPECT_EQ(request.method + " " + request.target, "GET /oauth2/validate");
    EXPECT_EQ(OwnHeaderLines(request, {"Authorization:", "Client-Id:", "Client-ID:"}),
              std::vector<std::string>{"Authorization: OAuth rfx2uswqe8l4g1mkagrvg5tv0ks3"});
    EXPECT_STREQ(login, "twitchdev");
    EXPECT_STREQ(userId, "141981764");
    EXPECT_STREQ(scopes, "channel:read:subscriptions channel:manage:broadcast");
    EXPECT_EQ(left, 5520838);
    EXPECT_EQ(loginSize, sizeof login);

    // Refused: -5 with Twitch's message, nothing written.
    server.Enqueue(ScriptedAnswer::Status(401, kInvalid));
    login[0] = 'x';
    EXPECT_EQ(CheckTwitchAccessToken("expired", login, &loginSize, userId, &userIdSize, scopes, &scopesSize, &left),
              ResultUnauthorized);
    EXPECT_STREQ(LastReport().serviceReason, "invalid access token");
    EXPECT_EQ(login[0], 'x');

    // An app token has no user and no scopes.
    server.Enqueue(ScriptedAnswer::Ok(R"({"client_id":"wbmytr93xzw8zbg0p1izqyzzc5mbiz","scopes":null,"expires_in":100})"));
    EXPECT_EQ(CheckTwitchAccessToken("app", login, &loginSize, userId, &userIdSize, scopes, &scopesSize, &left),
              ResultValueMissing);

    // A value that does not fit: every needed size, nothing copied.
    server.Enqueue(ScriptedAnswer::Ok(kValid));
    userIdSize = 9;
    EXPECT_EQ(CheckTwitchAccessToken("t", login, &loginSize, userId, &userIdSize, scopes, &scopesSize, &left),
              ResultBufferTooSmall);
    EXPECT_EQ(loginSize, 10u);
    EXPECT_EQ(userIdSize, 10u);
    EXPECT_EQ(scopesSize, 52u);
    EXPECT_EQ(login[0], 'x');
    EXPECT_EQ(left, 5520838);  // from the valid call before
}

TEST_F(TwitchDevice, StatusesOfEveryCall) {
    TwitchDeviceCode code;
    char login[64], userId[64], scopes[128];
    unsigned loginSize = sizeof login, userIdSize = sizeof userId, scopesSize = sizeof scopes;
    int left = 0;
    struct Case {
        int status;
        int deviceCode, poll, refresh, check;
    } cases[] = {
        {204, ResultFailed, ResultFailed, ResultFailed, ResultFailed},
        {400, ResultFailed, ResultValueMissing, ResultUnauthorized, ResultFailed},
        {401, ResultFailed, ResultFailed, ResultUnauthorized, ResultUnauthorized},
        {403, ResultFailed, ResultFailed, ResultFailed, ResultFailed},
        {404, ResultFailed, ResultFailed, ResultFailed, ResultFailed},
        {410, ResultFailed, ResultFailed, ResultFailed, ResultFailed},
        {429, ResultRateLimited, ResultSlowDown, ResultRateLimited, ResultRateLimited},
    };
    for (const Case& c : cases) {
        const std::string body = c.status == 204 ? "" : Refusal(c.status, "refused " + std::to_string(c.status));
        server.SetDefault(ScriptedAnswer::Status(c.status, body));
        Clear();
        EXPECT_EQ(SendTwitchDeviceCodeRequest(kClient, "", &code), c.deviceCode) << c.status;
        EXPECT_EQ(Poll(), c.poll) << c.status;
        EXPECT_EQ(Refresh(nullptr), c.refresh) << c.status;
        EXPECT_EQ(access[0], 'x') << c.status;
        login[0] = 'x';
        EXPECT_EQ(CheckTwitchAccessToken("t", login, &loginSize, userId, &userIdSize, scopes, &scopesSize, &left), c.check)
            << c.status;
        EXPECT_EQ(login[0], 'x') << c.status;
        EXPECT_EQ(LastReport().httpStatus, c.status);
        if (c.status != 204) {
            EXPECT_EQ(std::string(LastReport().serviceReason), "refused " + std::to_string(c.status));
        }
    }
}

// https://dev.twitch.tv/docs/authentication/revoke-tokens: 200 with no body; 400 "Invalid
// token" for a known client; 404 "client does not exist".
TEST_F(TwitchDevice, RevokeSignsOut) {
    server.Enqueue(ScriptedAnswer::Status(200, ""));
    ASSERT_EQ(RevokeTwitchToken(kClient, "rfx2uswqe8l4g1mkagrvg5tv0ks3"), ResultOk);
    const ReceivedRequest request = server.OnlyRequest();
    EXPECT_EQ(request.method + " " + request.target, "POST /oauth2/revoke");
    EXPECT_EQ(request.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.body, std::string("client_id=") + kClient + "&token=rfx2uswqe8l4g1mkagrvg5tv0ks3");

    const struct {
        int status;
        std::string body;
        int result;
        const char* reason;
    } cases[] = {
        {400, Refusal(400, "Invalid token"), ResultUnauthorized, "Invalid token"},
        {404, Refusal(404, "client does not exist"), ResultFailed, "client does not exist"},
        {429, Refusal(429, "Too Many Requests"), ResultRateLimited, "Too Many Requests"},
        {500, "", ResultFailed, ""},
    };
    for (const auto& c : cases) {
        server.Enqueue(ScriptedAnswer::Status(c.status, c.body));
        EXPECT_EQ(RevokeTwitchToken(kClient, "rfx2uswqe8l4g1mkagrvg5tv0ks3"), c.result) << c.status;
        EXPECT_STREQ(LastReport().serviceReason, c.reason);
        EXPECT_EQ(ReportTexts().find("rfx2uswqe8l4g1mkagrvg5tv0ks3"), std::string::npos);
    }

    // A refresh token or device code kept with its newline is named, not sent (Twitch would
    // refuse it as if the sign-in had ended).
    server.ClearRequests();
    EXPECT_EQ(Refresh(nullptr, "eyJfMzUtNDU0OC4\r\n"), ResultInvalidArgument);
    EXPECT_NE(std::string(LastReport().serviceMessage).find("refreshToken holds a line break"), std::string::npos);
    EXPECT_EQ(GetTwitchDeviceAccessToken(kClient, "", "ike3GM8QIdYZs\n", access, &accessSize, refresh, &refreshSize,
                                         &expiresIn),
              ResultInvalidArgument);
    EXPECT_NE(std::string(LastReport().serviceMessage).find("deviceCode holds a line break"), std::string::npos);
    EXPECT_EQ(server.RequestCount(), 0u);

    // Nothing to send: empty texts, and the original face, which has no sign-out.
    server.ClearRequests();
    EXPECT_EQ(RevokeTwitchToken(kClient, ""), ResultInvalidArgument);
    EXPECT_EQ(RevokeTwitchToken("", "tok"), ResultInvalidArgument);
    EXPECT_EQ(RevokeTwitchToken(nullptr, "tok"), ResultInvalidArgument);
    ASSERT_EQ(SetVendrelSetting("ServiceApi", "original"), 0);
    EXPECT_EQ(RevokeTwitchToken(kClient, "tok"), ResultInvalidArgument);
    EXPECT_NE(std::string(LastReport().serviceMessage).find("today's Twitch API only"), std::string::npos);
    EXPECT_EQ(server.RequestCount(), 0u);
}

}  // namespace
