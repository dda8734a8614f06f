// The per-thread call report as the exports fill it: a new report per call, masked
// secrets, the host of a URL and nothing of its path, and one report per thread.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "core/call_frame.hpp"
#include "core/call_report.hpp"
#include "core/exchange.hpp"
#include "support/service_test.hpp"
#include "vendrel.h"

using namespace vendrel;

namespace {

VendrelCallReport Read() {
    VendrelCallReport r;
    EXPECT_EQ(GetVendrelLastCallReport(&r), ResultOk);
    return r;
}

TEST(CallReport, EachCallStartsAnewAndASuccessKeepsNoReason) {
    ReportedCall("GetTwitchChannelInfo", [] {
        report::Step("read channel");
        report::NoteExchange("GET", "https://api.example:8443/kraken/channel?x=1", 401, 0, "", "");
        report::ServiceError("", "invalid oauth token");
        return ResultUnauthorized;
    });
    VendrelCallReport r = Read();
    EXPECT_STREQ(r.exportName, "GetTwitchChannelInfo");
    EXPECT_STREQ(r.step, "read channel");
    EXPECT_STREQ(r.method, "GET");
    EXPECT_STREQ(r.host, "api.example:8443");
    EXPECT_EQ(r.httpStatus, 401);
    EXPECT_STREQ(r.serviceMessage, "invalid oauth token");
    EXPECT_EQ(r.result, ResultUnauthorized);

    ReportedCall("GetHitBoxUserName", [] {
        report::Step("user");
        report::ServiceError("stale", "from an earlier try");
        report::NoteExchange("GET", "https://api.example/userfromtoken/abc", 200, 0, "", "");
        return ResultOk;
    });
    r = Read();
    EXPECT_STREQ(r.exportName, "GetHitBoxUserName");
    EXPECT_STREQ(r.step, "");
    EXPECT_STREQ(r.serviceReason, "");
    EXPECT_STREQ(r.serviceMessage, "");
    EXPECT_EQ(r.httpStatus, 200);
    EXPECT_EQ(r.result, ResultOk);
}

TEST(CallReport, SecretsAreMaskedWhereverAndWhenever) {
    ReportedCall("GetUStreamAccessToken", [] {
        report::NoteExchange("POST", "https://user:hunter2-secret@web.example/oauth2/token", 400, 0,
                         "", "detail naming hunter2-secret");
        report::ServiceError("bad_password", "password hunter2-secret is wrong for hunter2-secret");
        report::Secret("hunter2-secret");  // registered after the texts arrived
        report::LeftBehind("hunter2-secret");
        return ResultFailed;
    });
    const VendrelCallReport r = Read();
    const std::string all = std::string(r.serviceReason) + r.serviceMessage + r.host +
                            r.transportDetail + r.leftBehind;
    EXPECT_EQ(all.find("hunter2"), std::string::npos) << all;
    EXPECT_STREQ(r.serviceMessage, "password *** is wrong for ***");
    EXPECT_STREQ(r.host, "web.example");
}

// Services echo what they were sent in their own encodings; the report masks a secret in
// each of them, and blanks control characters so that no field breaks a host's log line.
TEST(CallReport, SecretsAreMaskedInEveryFormAServiceEchoesThem) {
    const std::string password = "pw SECRET@2/&";
    const std::string digest = "ABCDEF0123456789ABCDEF0123456789ABCDEF01";
    const struct {
        const char* label;
        std::string secret;
        std::string echoed;
        std::string shown;
        std::string proxy = "";  // set while the call runs
    } cases[] = {
        {"raw", password, "got pw SECRET@2/& here", "got *** here"},
        {"percent-encoded", password, "got pw%20SECRET%402%2F%26 here", "got *** here"},
        {"lower-case hex", password, "got pw%20SECRET%402%2f%26 here", "got *** here"},
        {"form-encoded", password, "password=pw+SECRET%402%2F%26&x=1", "password=***&x=1"},
        {"partly encoded", password, "[pw%20SECRET@2%2f&]", "[***]"},
        {"JSON-escaped", "a\"b\\c/SECRET", R"({"m":"a\"b\\c\/SECRET"})", R"({"m":"***"})"},
        {"JSON unicode escapes", "a@b&c-SECRET", R"(a\u0040b\u0026c-SECRET)", "***"},
        {"percent sign in the secret", "50%off-SECRET", "sent 50%25off-SECRET and 50%off-SECRET",
         "sent *** and ***"},
        {"high bytes blanked", "p\xC3\xA4ss-SECRET", "login p  ss-SECRET failed", "login *** failed"},
        {"high bytes encoded", "p\xC3\xA4ss-SECRET", "login p%C3%A4ss-SECRET failed", "login *** failed"},
        {"digest in lower case", digest, "sha1Password=abcdef0123456789abcdef0123456789abcdef01",
         "sha1Password=***"},
        {"short, a whole token", "ab", "password ab was wrong", "password *** was wrong"},
        {"short, at the edges", "ab", "ab=ab", "***=***"},
        {"short, encoded", "a&", "user a%26 refused", "user *** refused"},
        {"short, inside words", "ab", "about a tab, ab.c, ab-x, x_ab", "about a tab, ab.c, ab-x, x_ab"},
        {"one character", "7", "code 7, 17, 7a, (7)", "code ***, 17, 7a, (***)"},
        {"control characters", "unused-secret", "line1\r\nline2\tend\x1b[0m\x7f", "line1  line2 end [0m "},
        // Google escapes its messages for HTML.
        {"HTML entities", "it's \"<SECRET>&\"", "bad: it&#x27;s &quot;&lt;SECRET&gt;&amp;&quot;!",
         "bad: ***!"},
        {"HTML decimal references", "it's-SECRET", "(it&#39;s-SECRET)", "(***)"},
        {"HTML references of non-ASCII", "p\xC3\xA4ss-SECRET", "p&#228;ss-SECRET or p&#xE4;ss-SECRET",
         "*** or ***"},
        {"JSON escapes of non-ASCII", "p\xC3\xA4ss-SECRET", R"(p\u00e4ss-SECRET, p\u00C4ss-SECRET)",
         R"(***, p\u00C4ss-SECRET)"},
        {"JSON surrogate pair", "\xF0\x9F\x98\x80-SECRET", R"(m: \ud83d\ude00-SECRET)", "m: ***"},
        {"percent-encoded twice", "p@ss w-SECRET", "p%2540ss%2520w-SECRET via p%40ss%20w-SECRET",
         "*** via ***"},
        {"proxy credentials as Basic carries them", "unused-secret",
         "Proxy-Authorization: Basic Ym9iOnBjdCU0MXg= refused", "Proxy-Authorization: Basic *** refused",
         "http://bob:pct%2541x@proxy.invalid:3128"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(SetVendrelProxy(c.proxy.c_str()), 0);
        ReportedCall("GetUStreamAccessToken", [&] {
            report::Secret(c.secret);
            report::NoteExchange("POST", "https://web.example/oauth2/token", 400, 0, "", "");
            report::ServiceError(c.echoed, c.echoed);
            return ResultFailed;
        });
        const VendrelCallReport r = Read();
        EXPECT_EQ(std::string(r.serviceMessage), c.shown) << c.label;
        EXPECT_EQ(std::string(r.serviceReason), c.shown) << c.label;
    }
    SetVendrelProxy("");
}

// Every text of the report is cleaned and masked the same way, whichever call filled it and
// whenever the secret was registered: the step too (a step may name a value of the call,
// such as a game a host passed).
TEST(CallReport, EveryTextFieldIsCleanedAndMasked) {
    const std::string dirty = "tok-SECRET-3 \x1b[31m\tend\r\n";
    for (const bool secretFirst : {true, false}) {
        ReportedCall("SetTwitchChannelInfo", [&] {
            if (secretFirst) report::Secret("tok-SECRET-3");
            report::NoteExchange(("G" + dirty).c_str(), "https://" + dirty + "/path", 400, 0, dirty, dirty);
            report::Step(("game " + dirty).c_str());
            report::ServiceError(dirty, dirty);
            report::LeftBehind(dirty);
            if (!secretFirst) report::Secret("tok-SECRET-3");
            return ResultFailed;
        });
        const VendrelCallReport r = Read();
        const struct {
            const char* name;
            const char* text;
        } fields[] = {
            {"exportName", r.exportName},         {"step", r.step},
            {"method", r.method},                 {"host", r.host},
            {"transportText", r.transportText},   {"transportDetail", r.transportDetail},
            {"serviceReason", r.serviceReason},   {"serviceMessage", r.serviceMessage},
            {"leftBehind", r.leftBehind},
        };
        for (const auto& f : fields) {
            const std::string text = f.text;
            EXPECT_EQ(text.find("SECRET"), std::string::npos) << f.name << ": " << text;
            for (const char c : text) {
                EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << f.name << ": " << text;
            }
        }
        EXPECT_STREQ(r.step, "game ***  [31m end  ") << secretFirst;
        EXPECT_STREQ(r.serviceMessage, "***  [31m end  ") << secretFirst;
    }
}

// The texts are cleaned when the report is read or the call ends: a read in the middle of a
// call leaves a later secret to be masked all the same, and once the call has ended a secret
// registered outside any call masks the record as it stands, never bringing back what the
// ended call masked.
TEST(CallReport, ASecretAfterAReadOrAfterTheCallIsMaskedAndTheCallsOwnStayMasked) {
    ReportedCall("CreateStreamNow", [] {
        report::Step("bind tok-LATE-1");
        report::ServiceError("bad", "token tok-LATE-1 refused, tok-EARLY-2 also");
        report::Secret("tok-EARLY-2");
        EXPECT_STREQ(report::Copy().serviceMessage, "token tok-LATE-1 refused, *** also");
        report::Secret("tok-LATE-1");
        return ResultFailed;
    });
    VendrelCallReport r = Read();
    EXPECT_STREQ(r.step, "bind ***");
    EXPECT_STREQ(r.serviceMessage, "token *** refused, *** also");

    // Outside a call (an exchange a test makes on its own, for one).
    report::Secret("refused");
    r = Read();
    EXPECT_STREQ(r.serviceMessage, "token *** ***, *** also");
    EXPECT_STREQ(r.step, "bind ***");
    report::NoteExchange("GET", "https://api.example/x", 500, 0, "", "refused again");
    EXPECT_STREQ(Read().transportDetail, "*** again");
}

// A secret that the field's end cuts through is masked before the cut, so no piece of it
// shows.
TEST(CallReport, ASecretAtTheEndOfAFieldLeavesNoPiece) {
    const std::string secret = "tok-SECRET-9";
    ReportedCall("GetHitBoxUserName", [&] {
        report::Secret(secret);
        report::ServiceError("", std::string(sizeof(VendrelCallReport{}.serviceMessage) - 3, 'm') + secret);
        return ResultFailed;
    });
    const std::string shown = Read().serviceMessage;
    EXPECT_EQ(shown.substr(shown.size() - 2), "**");
    EXPECT_EQ(shown.find("tok"), std::string::npos);
}

TEST(CallReport, UrlHostKeepsNothingOfPathQueryOrCredentials) {
    const struct {
        const char* url;
        const char* host;
    } cases[] = {
        {"https://www.googleapis.com/youtube/v3/liveBroadcasts?access_token=t", "www.googleapis.com"},
        {"http://127.0.0.1:8080/live/stream_key?login=a&password=b", "127.0.0.1:8080"},
        {"https://[::1]:443?q", "[::1]:443"},
        {"https://u:p@host.example#frag", "host.example"},
        {"host.example/path", "host.example"},
    };
    for (const auto& c : cases) EXPECT_EQ(report::UrlHost(c.url), c.host) << c.url;
}

TEST(CallReport, LongTextsAreCutToFitTheirFields) {
    ReportedCall("CreateStreamNow", [] {
        report::ServiceError(std::string(1000, 'r'), std::string(5000, 'm'));
        return ResultFailed;
    });
    const VendrelCallReport r = Read();
    EXPECT_EQ(std::string(r.serviceReason), std::string(sizeof r.serviceReason - 1, 'r'));
    EXPECT_EQ(std::string(r.serviceMessage), std::string(sizeof r.serviceMessage - 1, 'm'));
}

TEST(CallReport, EachThreadReadsItsOwnCall) {
    auto call = [](const char* name, int result) {
        ReportedCall(name, [result] { return result; });
    };
    call("HelloWorld", ResultOk);
    std::thread other([&] {
        call("GetTwitchIngestServerCount", ResultTransportFailed);
        const VendrelCallReport r = Read();
        EXPECT_STREQ(r.exportName, "GetTwitchIngestServerCount");
        EXPECT_EQ(r.result, ResultTransportFailed);
    });
    other.join();
    const VendrelCallReport r = Read();
    EXPECT_STREQ(r.exportName, "HelloWorld");
    EXPECT_EQ(r.result, ResultOk);
    EXPECT_EQ(GetVendrelLastCallReport(nullptr), ResultInvalidArgument);
}

// A thread's report is freed as the thread ends. The Windows suite runs this again under
// Wine's heap checking, which fills freed blocks: a release that read the thread's TLS block
// after MinGW's emulated TLS had freed it (as a thread_local object's destructor does there)
// frees a filled pointer and shows as a heap warning. Under LeakSanitizer a report never
// released is a leak.
TEST(CallReport, ThreadsThatEndReleaseTheirReports) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([] {
            ReportedCall("HelloWorld", [] {
                report::Secret("a-secret-the-thread-registered");
                return ResultTransportFailed;
            });
            EXPECT_EQ(Read().result, ResultTransportFailed);
        });
    }
    for (auto& thread : threads) thread.join();
}

}  // namespace

namespace {

using namespace vendrel::fake;
using namespace vendrel::test;

class ExchangeReport : public OriginalServiceTest {};

// The exchange notes its method, the URL's host and nothing of the path or query, the
// status, and for a failed transfer libcurl's code, text and own detail; the credentials
// it carried are masked wherever a text repeats them.
TEST_F(ExchangeReport, NotesMethodHostStatusAndTransportFailure) {
    server.Enqueue(ScriptedAnswer::Status(403, R"({"message":"no for secret-token-123"})"));
    ReportedCall("GetTwitchChannelInfo", [&]() -> int {
        const Answer answer = Exchange(
            Request::Get(server.origin() + "/kraken/channel?oauth_token=secret-token-123")
                .Header("Authorization: OAuth secret-token-123"));
        report::ServiceError("", std::string(answer.body()));
        return ResultFailed;
    });
    VendrelCallReport r = Read();
    EXPECT_STREQ(r.method, "GET");
    EXPECT_EQ(std::string(r.host), server.origin().substr(server.origin().find("://") + 3));
    EXPECT_EQ(r.httpStatus, 403);
    EXPECT_EQ(r.transportCode, 0);
    EXPECT_EQ(std::string(r.serviceMessage).find("secret-token-123"), std::string::npos)
        << r.serviceMessage;

    const int port = ClosedPort();
    ReportedCall("GetHitBoxUserName", [&]() -> int {
        return Exchange(Request::Custom(Method::Put, "https://localhost:" + std::to_string(port) + "/x",
                                        std::string("{}")))
            .code();
    });
    r = Read();
    EXPECT_STREQ(r.method, "PUT");
    EXPECT_EQ(std::string(r.host), "localhost:" + std::to_string(port));
    EXPECT_EQ(r.httpStatus, 0);
    EXPECT_EQ(r.transportCode, 7);  // CURLE_COULDNT_CONNECT
    EXPECT_STRNE(r.transportText, "");
    EXPECT_NE(std::string(r.transportDetail).find(std::to_string(port)), std::string::npos)
        << r.transportDetail;
    EXPECT_EQ(r.result, ResultTransportFailed);
}

}  // namespace

namespace {

// The wait a refusal names, as the exchange reads it from the answer's headers.
TEST(NamedWait, RetryAfterInSecondsOrAsADateAndTwitchsResetTime) {
    // Wed, 21 Oct 2015 07:28:00 GMT, the example of RFC 9110's Retry-After.
    const std::time_t date = 1445412480;
    const struct {
        const char* what;
        long status;
        const char* retryAfter;
        const char* reset;
        std::time_t now;
        long wait;
    } cases[] = {
        {"seconds", 429, "120", "", date, 120},
        {"seconds on a quota refusal", 403, "3600", "", date, 3600},
        {"an HTTP date", 503, "Wed, 21 Oct 2015 07:28:00 GMT", "", date - 90, 90},
        {"a date already past", 429, "Wed, 21 Oct 2015 07:28:00 GMT", "", date + 5, 0},
        {"not a wait", 429, "soon", "", date, 0},
        {"a negative count", 429, "-5", "", date, 0},
        {"none on a success", 200, "120", "", date, 0},
        {"zero", 429, "0", "", date, 0},
        {"a week at the most", 429, "99999999999", "", date, kLongestNamedWait},
        {"Twitch's reset time", 429, "", "1445412497", date, 17},
        {"a reset time only counts on a 429", 403, "", "1445412497", date, 0},
        {"a reset time already past", 429, "", "1445412400", date, 0},
        {"Retry-After first", 429, "3", "1445412497", date, 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NamedWait(c.status, c.retryAfter, c.reset, c.now), c.wait) << c.what;
    }
}

}  // namespace
