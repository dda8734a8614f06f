// Hitbox sign-in, token exchange and user name against the fake server: the requests as
// sent (values escaped for the JSON body, the form body and the path), the status mappings,
// the two buffer forms and the whole values behind them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/service_test.hpp"

using namespace vendrel;
using namespace vendrel::fake;
using namespace vendrel::test;

namespace {

class HitboxSignIn : public OriginalServiceTest {
protected:
    void SetUp() override {
        OriginalServiceTest::SetUp();
        PointAt("HitboxApiHost");
        std::memset(out, 'x', sizeof out);
    }

    // Runs one call against one scripted answer with the given capacity.
    template <class Call>
    int Run(Call call, const ScriptedAnswer& answer, unsigned capacity) {
        server.Enqueue(answer);
        std::memset(out, 'x', sizeof out);
        size = capacity;
        return call(out, &size);
    }

    static int ByAccount(char* token, unsigned* size) {
        return GetHitBoxAccessTokenByAccount("user", "secret", token, size);
    }
    static int Exchanged(char* token, unsigned* size) {
        return GetHitBoxAccessToken("request-token", token, size);
    }
    static int UserName(char* name, unsigned* size) { return GetHitBoxUserName("tok", name, size); }

    char out[5000];
    unsigned size = 0;
};

// A sign-in answer padded with spaces to exactly `bytes` bytes.
std::string SignInAnswerOfSize(std::size_t bytes, const std::string& token) {
    std::string body = "{\"success\":true,\"authToken\":\"" + token + "\"}";
    body.insert(1, bytes - body.size(), ' ');
    return body;
}

TEST_F(HitboxSignIn, SignInRequestCarriesTheCredentialsJsonEscaped) {
    server.Enqueue(ScriptedAnswer::Ok("{\"authToken\":\"t\"}"));
    size = 100;
    ASSERT_EQ(GetHitBoxAccessTokenByAccount("a\"b", "p\\w\"1\n", out, &size), 0);
    const ReceivedRequest request = server.OnlyRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/auth/token");
    EXPECT_EQ(request.body, "{\"login\":\"a\\\"b\",\"pass\":\"p\\\\w\\\"1\\n\",\"app\":\"desktop\"}");
    // The service takes the JSON body under the form content type.
    EXPECT_EQ(request.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_FALSE(request.HasHeader("User-Agent"));
}

TEST_F(HitboxSignIn, SignInResults) {
    const std::string longToken(2000, 't');
    struct Case {
        const char* what;
        ScriptedAnswer answer;
        unsigned capacity;
        int result;
        unsigned sizeAfter;
        const char* copied;  // null: the buffer stays untouched
    } cases[] = {
        {"fits with room for the zero; the size stays", ScriptedAnswer::Ok("{\"authToken\":\"abc\"}"), 4, 0, 4, "abc"},
        {"no room for the zero: the needed size", ScriptedAnswer::Ok("{\"authToken\":\"abc\"}"), 3, -6, 4, nullptr},
        {"a long token is not cut", ScriptedAnswer::Ok("{\"authToken\":\"" + longToken + "\"}"), 100, -6, 2001, nullptr},
        {"a long token in a buffer that holds it", ScriptedAnswer::Ok("{\"authToken\":\"" + longToken + "\"}"), 2001, 0, 2001, longToken.c_str()},
        {"an answer of exactly the cap", ScriptedAnswer::Ok(SignInAnswerOfSize(4096, "abc")), 10, 0, 10, "abc"},
        {"an answer above the cap", ScriptedAnswer::Ok(SignInAnswerOfSize(4097, "abc")), 10, -1, 10, nullptr},
        {"no token in the answer", ScriptedAnswer::Ok("{\"success\":false,\"error_msg\":\"auth_failed\"}"), 10, -4, 10, nullptr},
        {"empty answer", ScriptedAnswer::Ok(""), 10, -4, 10, nullptr},
        {"refused", ScriptedAnswer::Status(401, "{\"authToken\":\"abc\"}"), 10, -4, 10, nullptr},
        {"server error", ScriptedAnswer::Status(500, "{\"authToken\":\"abc\"}"), 10, -4, 10, nullptr},
        {"redirect not followed", ScriptedAnswer::Status(302, "{\"authToken\":\"abc\"}"), 10, -4, 10, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(ByAccount, c.answer, c.capacity), c.result) << c.what;
        EXPECT_EQ(size, c.sizeAfter) << c.what;
        if (c.copied) {
            EXPECT_STREQ(out, c.copied) << c.what;
        } else {
            EXPECT_EQ(out[0], 'x') << c.what;
        }
    }
}

TEST_F(HitboxSignIn, ExchangeRequestCarriesTheAppCredentialsFromTheSettings) {
    // A Base64 hash holds "+", "/" and "=", which a form body must not carry as they are.
    const char kAppToken[] = "App0Token1234567890abcdefghijklmnopqrstu";
    const std::string hash = std::string(80, 'H') + "a+b/c+d/" + std::string(19, 'h') + "=";
    ASSERT_EQ(hash.size(), 108u);
    ASSERT_EQ(SetVendrelSetting("HitboxAppToken", kAppToken), 0);
    ASSERT_EQ(SetVendrelSetting("HitboxAppHash", hash.c_str()), 0);
    server.SetDefault(ScriptedAnswer::Ok("{\"access_token\":\"a\"}"));
    size = 100;
    ASSERT_EQ(GetHitBoxAccessToken("req&x=1+2", out, &size), 0);
    const ReceivedRequest request = server.OnlyRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/oauth/exchange");
    EXPECT_EQ(request.body, "request_token=req%26x%3D1%2B2&app_token=" + std::string(kAppToken) + "&hash=" + std::string(80, 'H') + "a%2Bb%2Fc%2Bd%2F" +
                                std::string(19, 'h') + "%3D");
    EXPECT_EQ(request.Header("User-Agent"), "libcurl-agent/1.0");
}

TEST_F(HitboxSignIn, ExchangeResults) {
    const std::string answer = "{\"access_token\":\"a\",\"refresh_token\":\"r\",\"expires_in\":3600}";
    const std::string longToken(1500, 'k');
    struct Case {
        const char* what;
        ScriptedAnswer answer;
        unsigned capacity;
        int result;
        unsigned sizeAfter;
        const char* copied;
    } cases[] = {
        {"fits: the length is written", ScriptedAnswer::Ok(answer), 2, 0, 1, "a"},
        {"no room for the zero: size untouched", ScriptedAnswer::Ok(answer), 1, -6, 1, nullptr},
        {"a long token is not cut", ScriptedAnswer::Ok("{\"access_token\":\"" + longToken + "\"}"), 1501, 0, 1500, longToken.c_str()},
        {"a long token that does not fit", ScriptedAnswer::Ok("{\"access_token\":\"" + longToken + "\"}"), 1500, -6, 1500, nullptr},
        {"no token", ScriptedAnswer::Ok("{\"error\":\"x\"}"), 5, -4, 5, nullptr},
        {"no token and no room even for an empty one", ScriptedAnswer::Ok("{\"error\":\"x\"}"), 0, -6, 0, nullptr},
        {"bad request token", ScriptedAnswer::Status(400, answer), 100, -5, 100, nullptr},
        {"refused", ScriptedAnswer::Status(401, answer), 100, -5, 100, nullptr},
        {"forbidden", ScriptedAnswer::Status(403, answer), 100, -1, 100, nullptr},
        {"server error", ScriptedAnswer::Status(500, answer), 100, -1, 100, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(Exchanged, c.answer, c.capacity), c.result) << c.what;
        EXPECT_EQ(size, c.sizeAfter) << c.what;
        if (c.copied) {
            EXPECT_STREQ(out, c.copied) << c.what;
        } else {
            EXPECT_EQ(out[0], 'x') << c.what;
        }
    }
}

TEST_F(HitboxSignIn, UserNameRequestAndResults) {
    server.Enqueue(ScriptedAnswer::Ok("{\"user_name\":\"bob\"}"));
    size = 10;
    ASSERT_EQ(GetHitBoxUserName("to+k&en=1", out, &size), 0);
    const ReceivedRequest request = server.OnlyRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/userfromtoken/to%2Bk%26en%3D1");
    EXPECT_EQ(request.Header("User-Agent"), "libcurl-agent/1.0");

    struct Case {
        const char* what;
        ScriptedAnswer answer;
        unsigned capacity;
        int result;
        unsigned sizeAfter;
        const char* copied;
    } cases[] = {
        {"fits: the length is written", ScriptedAnswer::Ok("{\"user_name\":\"bob\",\"user_id\":\"7\"}"), 4, 0, 3, "bob"},
        {"no room for the zero", ScriptedAnswer::Ok("{\"user_name\":\"bob\"}"), 3, -6, 3, nullptr},
        {"the next string after the key, whatever it is", ScriptedAnswer::Ok("{\"user_name\":null,\"x\":\"y\"}"), 10, 0, 1, "x"},
        {"no string after the key: the token names no user", ScriptedAnswer::Ok("{\"user_name\":null}"), 10, -5, 10, nullptr},
        {"no user name at all", ScriptedAnswer::Ok("{}"), 10, -5, 10, nullptr},
        {"refused", ScriptedAnswer::Status(401, "{\"user_name\":\"bob\"}"), 10, -5, 10, nullptr},
        {"bad request", ScriptedAnswer::Status(400, "{\"user_name\":\"bob\"}"), 10, -1, 10, nullptr},
        {"not found", ScriptedAnswer::Status(404, "{\"user_name\":\"bob\"}"), 10, -1, 10, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(UserName, c.answer, c.capacity), c.result) << c.what;
        EXPECT_EQ(size, c.sizeAfter) << c.what;
        if (c.copied) {
            EXPECT_STREQ(out, c.copied) << c.what;
        } else {
            EXPECT_EQ(out[0], 'x') << c.what;
        }
    }
}

TEST_F(HitboxSignIn, NullArgumentsSendNothing) {
    EXPECT_EQ(GetHitBoxAccessTokenByAccount(nullptr, "p", out, &size), ResultInvalidArgument);
    EXPECT_EQ(GetHitBoxAccessTokenByAccount("l", nullptr, out, &size), ResultInvalidArgument);
    EXPECT_EQ(GetHitBoxAccessTokenByAccount("l", "p", nullptr, &size), ResultInvalidArgument);
    EXPECT_EQ(GetHitBoxAccessTokenByAccount("l", "p", out, nullptr), ResultInvalidArgument);
    EXPECT_EQ(GetHitBoxAccessToken(nullptr, out, &size), ResultInvalidArgument);
    EXPECT_EQ(GetHitBoxAccessToken("r", nullptr, &size), ResultInvalidArgument);
    EXPECT_EQ(GetHitBoxAccessToken("r", out, nullptr), ResultInvalidArgument);
    EXPECT_EQ(GetHitBoxUserName(nullptr, out, &size), ResultInvalidArgument);
    EXPECT_EQ(GetHitBoxUserName("t", nullptr, &size), ResultInvalidArgument);
    EXPECT_EQ(GetHitBoxUserName("t", out, nullptr), ResultInvalidArgument);
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(HitboxSignIn, TransportFailure) {
    ASSERT_EQ(SetVendrelSetting("HitboxApiHost", ("localhost:" + std::to_string(ClosedPort())).c_str()), 0);
    for (auto call : {ByAccount, Exchanged, UserName}) {
        size = 100;
        EXPECT_EQ(call(out, &size), ResultTransportFailed);
        EXPECT_EQ(size, 100u);
        EXPECT_EQ(out[0], 'x');
    }
}

}  // namespace
