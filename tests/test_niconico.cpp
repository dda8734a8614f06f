// NicoNico Live's ticket login and publish status against two fake servers: the login over
// HTTPS and the status over plain HTTP, each reached through its own host and port setting.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support/service_test.hpp"

using namespace vendrel;
using namespace vendrel::fake;
using namespace vendrel::test;

namespace {

std::string LoginAnswer(const std::string& ticket) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<nicovideo_user_response status=\"ok\"><ticket>" +
           ticket + "</ticket></nicovideo_user_response>";
}

// The root carries a stream element of its own, so a lookup that does not go through rtmp
// finds the wrong one.
std::string StatusAnswer(const std::string& rtmpContent) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<getpublishstatus status=\"ok\"><stream><id>lv9</id><stream>wrong</stream></stream>"
           "<rtmp is_fms=\"1\">" +
           rtmpContent + "</rtmp></getpublishstatus>";
}

const char kUrlAndStream[] = "<url>rtmp://nl.example/live</url><stream>lv1</stream>";

constexpr unsigned kCapacity = 8192;

class NicoNico : public OriginalServiceTest {
protected:
    void SetUp() override {
        OriginalServiceTest::SetUp();
        Point("NicoSecureHost", "NicoSecurePort", server);
        Point("NicoLiveHost", "NicoLivePort", live);
        Clear();
    }
    static void Point(const char* host, const char* port, const FakeServer& target) {
        ASSERT_EQ(SetVendrelSetting(host, "localhost"), 0);
        ASSERT_EQ(SetVendrelSetting(port, std::to_string(target.port()).c_str()), 0);
    }
    void Clear() {
        url.assign(kCapacity, 'x');
        stream.assign(kCapacity, 'x');
        urlSize = kCapacity;
        streamSize = kCapacity;
        bitrate = -77;
        server.ClearRequests();
        live.ClearRequests();
    }
    int Run(const char* mail = "user@example.com", const char* password = "secret") {
        return GetNicoNicoStreamURLandURL(mail, password, url.data(), &urlSize, stream.data(),
                                          &streamSize, &bitrate);
    }
    // Both calls answered: the login with a ticket, the status with this rtmp content.
    int RunWith(const std::string& rtmpContent) {
        server.Enqueue(ScriptedAnswer::Ok(LoginAnswer("tk")));
        live.Enqueue(ScriptedAnswer::Ok(StatusAnswer(rtmpContent)));
        return Run();
    }
    std::string Url() const { return url.data(); }
    std::string Stream() const { return stream.data(); }

    FakeServer live{FakeServer::Tls::None};
    std::vector<char> url, stream;
    unsigned urlSize = 0, streamSize = 0;
    int bitrate = 0;
};

TEST_F(NicoNico, BothRequestsAsSent) {
    server.Enqueue(ScriptedAnswer::Ok(LoginAnswer("nico&amp;live 1/2")));
    live.Enqueue(ScriptedAnswer::Ok(StatusAnswer(kUrlAndStream)));
    ASSERT_EQ(Run("me+nico@example.com", "p&ss+w rd=1"), 0);

    const ReceivedRequest login = server.OnlyRequest();
    EXPECT_EQ(login.method, "POST");
    EXPECT_EQ(login.target, "/secure/login?site=nicolive_antenna");
    EXPECT_EQ(login.Header("Host"), "localhost:" + std::to_string(server.port()));
    EXPECT_EQ(login.body, "mail=me%2Bnico%40example.com&password=p%26ss%2Bw%20rd%3D1");
    EXPECT_EQ(login.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(login.Header("User-Agent"), "libcurl-agent/1.0");

    // The ticket as decoded from the login answer, percent-encoded into the query.
    const ReceivedRequest status = live.OnlyRequest();
    EXPECT_EQ(status.method, "GET");
    EXPECT_EQ(status.target, "/api/getpublishstatus?ticket=nico%26live%201%2F2");
    EXPECT_EQ(status.Header("Host"), "localhost:" + std::to_string(live.port()));
    EXPECT_EQ(status.Header("User-Agent"), "libcurl-agent/1.0");
    EXPECT_TRUE(status.body.empty());
}

TEST_F(NicoNico, AddressStreamAndBitrate) {
    const std::string longUrl = "rtmp://nl.example/" + std::string(3000, 'u');
    const std::string longTicket(2000, 't');
    const std::string longStream(3000, 's');
    struct Case {
        const char* name;
        std::string rtmp;
        std::string url;
        std::string stream;
        int bitrate;
    } cases[] = {
        {"ticket appended, bitrate before letters",
         "<url>rtmp://nl.example/live</url><stream>lv1</stream><ticket>tk2</ticket>"
         "<bitrate>1500kbps</bitrate>",
         "rtmp://nl.example/live?tk2", "lv1", 1500},
        {"no ticket, no bitrate", kUrlAndStream, "rtmp://nl.example/live", "lv1", 0},
        {"elements in another order",
         "<bitrate>800</bitrate><ticket>a b</ticket><stream>lv2</stream><url>rtmp://x/y</url>",
         "rtmp://x/y?a b", "lv2", 800},
        {"empty ticket still adds the question mark",
         "<url>rtmp://x/y</url><stream>lv1</stream><ticket/>", "rtmp://x/y?", "lv1", 0},
        {"high bytes arrive as blanks",
         "<url>rtmp://x/\xE3live</url><stream>lv\xE3\x81\x82</stream><ticket>t\xE3</ticket>",
         "rtmp://x/ live?t ", "lv   ", 0},
        {"values far beyond 1023 characters",
         "<url>" + longUrl + "</url><stream>" + longStream + "</stream><ticket>" + longTicket +
             "</ticket>",
         longUrl + "?" + longTicket, longStream, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        ASSERT_EQ(RunWith(c.rtmp), 0);
        EXPECT_EQ(Url(), c.url);
        EXPECT_EQ(Stream(), c.stream);
        EXPECT_EQ(bitrate, c.bitrate);
        EXPECT_EQ(urlSize, c.url.size()) << "the length, one less than the bytes written";
        EXPECT_EQ(streamSize, c.stream.size());
        EXPECT_EQ(url[c.url.size() + 1], 'x');
        EXPECT_EQ(stream[c.stream.size() + 1], 'x');
    }
}

TEST_F(NicoNico, BitrateAsLeadingInteger) {
    struct Case {
        const char* text;
        int bitrate;
    } cases[] = {
        {" \t\n-42x", -42},
        {"+7", 7},
        {"kbps", 0},
        {"", 0},
        {"- 5", 0},
        {"2147483647", INT_MAX},
        {"99999999999999999999", INT_MAX},  // saturates rather than overflowing
        {"-2147483648", INT_MIN},
        {"-99999999999999999999", INT_MIN},
    };
    for (const auto& c : cases) {
        Clear();
        ASSERT_EQ(RunWith(std::string(kUrlAndStream) + "<bitrate>" + c.text + "</bitrate>"), 0)
            << c.text;
        EXPECT_EQ(bitrate, c.bitrate) << c.text;
    }
}

TEST_F(NicoNico, NullBitrateIsSkipped) {
    server.Enqueue(ScriptedAnswer::Ok(LoginAnswer("tk")));
    live.Enqueue(
        ScriptedAnswer::Ok(StatusAnswer(std::string(kUrlAndStream) + "<bitrate>9</bitrate>")));
    ASSERT_EQ(GetNicoNicoStreamURLandURL("m", "p", url.data(), &urlSize, stream.data(), &streamSize,
                                         nullptr),
              0);
    EXPECT_EQ(Url(), "rtmp://nl.example/live");
    EXPECT_EQ(Stream(), "lv1");
    EXPECT_EQ(urlSize, 22u);
    EXPECT_EQ(streamSize, 3u);
}

TEST_F(NicoNico, FailuresReportBothSizesZero) {
    const ScriptedAnswer fullStatus =
        ScriptedAnswer::Ok(StatusAnswer(std::string(kUrlAndStream) + "<bitrate>1</bitrate>"));
    struct Case {
        const char* name;
        ScriptedAnswer login;
        std::optional<ScriptedAnswer> status;  // none: the status must not be asked for
        int result;
    } cases[] = {
        {"login refused", ScriptedAnswer::Status(401, LoginAnswer("tk")), {}, ResultFailed},
        {"login server error", ScriptedAnswer::Status(500, LoginAnswer("tk")), {}, ResultFailed},
        {"login redirected", ScriptedAnswer::Status(302, LoginAnswer("tk")), {}, ResultFailed},
        {"login without ticket",
         ScriptedAnswer::Ok("<nicovideo_user_response status=\"fail\"><error><code>1</code>"
                            "</error></nicovideo_user_response>"),
         {}, ResultLoginTicketMissing},
        {"login body empty", ScriptedAnswer::Ok(""), {}, ResultLoginTicketMissing},
        {"login body not XML", ScriptedAnswer::Ok("ticket=tk"), {}, ResultLoginTicketMissing},
        {"ticket of 1024 characters", ScriptedAnswer::Ok(LoginAnswer(std::string(1024, 't'))),
         {}, ResultBufferTooSmall},
        {"status refused", ScriptedAnswer::Ok(LoginAnswer("tk")),
         ScriptedAnswer::Status(500, fullStatus.body), ResultFailed},
        {"status body empty", ScriptedAnswer::Ok(LoginAnswer("tk")), ScriptedAnswer::Ok(""),
         ResultValueMissing},
        {"status without rtmp", ScriptedAnswer::Ok(LoginAnswer("tk")),
         ScriptedAnswer::Ok("<getpublishstatus status=\"fail\"><error><code>notfound</code>"
                            "</error></getpublishstatus>"),
         ResultValueMissing},
        {"rtmp without url", ScriptedAnswer::Ok(LoginAnswer("tk")),
         ScriptedAnswer::Ok(StatusAnswer("<stream>lv1</stream><ticket>t</ticket>")),
         ResultValueMissing},
        {"rtmp without stream", ScriptedAnswer::Ok(LoginAnswer("tk")),
         ScriptedAnswer::Ok(StatusAnswer("<url>rtmp://x/y</url><bitrate>5</bitrate>")),
         ResultValueMissing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        server.Enqueue(c.login);
        if (c.status) live.Enqueue(*c.status);
        EXPECT_EQ(Run(), c.result);
        EXPECT_EQ(urlSize, 0u);
        EXPECT_EQ(streamSize, 0u);
        EXPECT_EQ(url[0], 'x');
        EXPECT_EQ(stream[0], 'x');
        EXPECT_EQ(server.RequestCount(), 1u);
        EXPECT_EQ(live.RequestCount(), c.status ? 1u : 0u);
    }
}

TEST_F(NicoNico, TicketOf1023CharactersIsSentOn) {
    const std::string ticket(1023, 't');
    server.Enqueue(ScriptedAnswer::Ok(LoginAnswer(ticket)));
    live.Enqueue(ScriptedAnswer::Ok(StatusAnswer(kUrlAndStream)));
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(live.OnlyRequest().target, "/api/getpublishstatus?ticket=" + ticket);
}

TEST_F(NicoNico, CallerBuffersByLength) {
    // Address "rtmp://a/b?t" (12 characters) and stream "lv1" (3).
    const std::string rtmp = "<url>rtmp://a/b</url><stream>lv1</stream><ticket>t</ticket>";
    struct Case {
        unsigned urlCapacity, streamCapacity;
        int result;
        const char* urlAfter;  // the address already stands in url after a short stream
    } cases[] = {
        {12, 100, ResultBufferTooSmall, ""},
        {0, 100, ResultBufferTooSmall, ""},
        {13, 3, ResultBufferTooSmall, "rtmp://a/b?t"},
        {13, 4, ResultOk, "rtmp://a/b?t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.urlCapacity) + "/" + std::to_string(c.streamCapacity));
        Clear();
        urlSize = c.urlCapacity;
        streamSize = c.streamCapacity;
        ASSERT_EQ(RunWith(rtmp), c.result);
        EXPECT_EQ(url[0] == 'x' ? std::string() : Url(), c.urlAfter);
        if (c.result == ResultOk) {
            EXPECT_EQ(urlSize, 12u);
            EXPECT_EQ(streamSize, 3u);
            EXPECT_EQ(Stream(), "lv1");
        } else {
            EXPECT_EQ(urlSize, 0u);
            EXPECT_EQ(streamSize, 0u);
            EXPECT_EQ(stream[0], 'x');
        }
    }
}

TEST_F(NicoNico, TransportFailureOfEitherRequest) {
    const std::string closed = std::to_string(ClosedPort());
    ASSERT_EQ(SetVendrelSetting("NicoSecurePort", closed.c_str()), 0);
    EXPECT_EQ(Run(), ResultTransportFailed);
    EXPECT_EQ(urlSize, 0u);
    EXPECT_EQ(streamSize, 0u);
    EXPECT_EQ(live.RequestCount(), 0u);

    Clear();
    Point("NicoSecureHost", "NicoSecurePort", server);
    ASSERT_EQ(SetVendrelSetting("NicoLivePort", closed.c_str()), 0);
    server.Enqueue(ScriptedAnswer::Ok(LoginAnswer("tk")));
    EXPECT_EQ(Run(), ResultTransportFailed);
    EXPECT_EQ(urlSize, 0u);
    EXPECT_EQ(streamSize, 0u);
    EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(NicoNico, NullArgumentsSendNothing) {
    char* u = url.data();
    char* s = stream.data();
    EXPECT_EQ(GetNicoNicoStreamURLandURL(nullptr, "p", u, &urlSize, s, &streamSize, &bitrate), -2);
    EXPECT_EQ(GetNicoNicoStreamURLandURL("m", nullptr, u, &urlSize, s, &streamSize, &bitrate), -2);
    EXPECT_EQ(GetNicoNicoStreamURLandURL("m", "p", nullptr, &urlSize, s, &streamSize, &bitrate),
              -2);
    EXPECT_EQ(GetNicoNicoStreamURLandURL("m", "p", u, nullptr, s, &streamSize, &bitrate), -2);
    EXPECT_EQ(GetNicoNicoStreamURLandURL("m", "p", u, &urlSize, nullptr, &streamSize, &bitrate),
              -2);
    EXPECT_EQ(GetNicoNicoStreamURLandURL("m", "p", u, &urlSize, s, nullptr, &bitrate), -2);
    EXPECT_EQ(urlSize, kCapacity);
    EXPECT_EQ(streamSize, kCapacity);
    EXPECT_EQ(bitrate, -77);
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_EQ(live.RequestCount(), 0u);
}

}  // namespace
