// The simulator's listeners as a server beside other users: connections kept alive as the
// services keep them, a bound on connections and on the time a head may take, the Host and
// control-token checks, and the program's refusal of files in folders others can write.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/settings.hpp"
#include "fake_server/fake_server.hpp"
#include "sim/simulator.hpp"
#include "support/go_live_records.hpp"
#include "support/sim_program.hpp"
#include "vendrel.h"

using namespace vendrel;
using namespace std::chrono_literals;

namespace {

constexpr char kGoogleToken[] = "sim-youtube-token";

int ConnectTo(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    timeval wait{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    return fd;
}

bool SendAll(int fd, const std::string& data) {
    for (std::size_t at = 0; at < data.size();) {
        const ssize_t n = ::send(fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

std::string ReadToEnd(int fd) {
    std::string answer;
    char chunk[4096];
    for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;) answer.append(chunk, static_cast<std::size_t>(n));
    return answer;
}

// One answer of a kept-alive connection: its head, and the body its Content-Length gives.
std::string ReadOneAnswer(int fd) {
    std::string answer;
    char c;
    while (answer.find("\r\n\r\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1) answer += c;
    const std::size_t length = answer.find("Content-Length: ");
    std::size_t body = length == std::string::npos ? 0 : std::strtoul(answer.c_str() + length + 16, nullptr, 10);
    for (; body > 0 && ::recv(fd, &c, 1, 0) == 1; --body) answer += c;
    return answer;
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

std::uint16_t PortOf(Setting host) {
    const std::string value = GetSetting(host);
    return static_cast<std::uint16_t>(std::stoi(value.substr(value.rfind(':') + 1)));
}

// One GET through a handle of its own, with the simulator's CA; the status, 0 when no answer.
long Get(const std::string& url, const std::vector<std::string>& headers = {}) {
    CURL* curl = curl_easy_init();
    curl_slist* list = nullptr;
    for (const std::string& header : headers) list = curl_slist_append(list, header.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_CAINFO, fake::TrustedCaFile().c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
    long status = 0;
    if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    return status;
}

// The simulator in-process as the services answer today, the library pointed at it.
class SimListener : public ::testing::Test {
protected:
    explicit SimListener(std::string token = {}) : simulator({}, 0, sim::ServiceApi::Current, std::move(token)) {}
    void SetUp() override {
        ResetSettings();
        for (const sim::SettingLine& line : simulator.Settings()) {
            ASSERT_EQ(SetVendrelSetting(line.name.c_str(), line.value.c_str()), 0) << line.name;
        }
    }
    void TearDown() override { ResetSettings(); }

    // A control request on a connection of its own; the status line's code, 0 when none.
    int Control(const std::string& method, const std::string& path, const std::string& extraHeaders = {}) {
        const int fd = ConnectTo(simulator.controlPort());
        const std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders +
                                    "Content-Type: application/json\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        std::string answer;
        if (fd >= 0 && SendAll(fd, request)) answer = ReadToEnd(fd);
        ::close(fd);
        lastBody = answer.substr(std::min(answer.size(), answer.find("\r\n\r\n") + 4));
        return answer.compare(0, 9, "HTTP/1.1 ") == 0 ? std::atoi(answer.c_str() + 9) : 0;
    }
    nlohmann::json Journal() {
        EXPECT_EQ(Control("GET", "/journal"), 200);
        return nlohmann::json::parse(lastBody, nullptr, false)["entries"];
    }

    std::string lastBody;
    sim::Simulator simulator;
};

class SimListenerWithToken : public SimListener {
protected:
    SimListenerWithToken() : SimListener("control-token-7f3a") {}
};

}  // namespace

// The library pools its handles and the simulator keeps connections alive, as YouTube does:
// a whole go-live (reads, inserts, bind, metadata) travels on one connection, not one per
// request.
TEST_F(SimListener, AWholeGoLiveTravelsOnOneConnection) {
    YoutubeOauth2Client client{};
    std::snprintf(client.clientId, sizeof client.clientId, "%s", "sim-client-id.apps.googleusercontent.com");
    test::GoLiveRecords records("One connection", "unlisted");
    YoutubeBroadcastInfo& info = records.info;
    YoutubeStreamInfo& stream = records.stream;
    YoutubeVideoInfo& video = records.video;
    char channel[1024] = {};
    ASSERT_EQ(Control("POST", "/reset"), 200);
    ASSERT_EQ(CreateStreamNow(&client, kGoogleToken, &info, &stream, &video, channel), ResultOk) << Journal().dump(1);

    const nlohmann::json journal = Journal();
    std::set<std::uint64_t> connections;
    for (const nlohmann::json& entry : journal) connections.insert(entry["connection"].get<std::uint64_t>());
    EXPECT_GE(journal.size(), 4u) << journal.dump(1);
    EXPECT_EQ(connections.size(), 1u) << journal.dump(1);
    EXPECT_EQ(connections.count(0), 0u);
}

// Requests follow one another on a connection, sent one after another or all at once; the
// connection ends when the client asks, speaks HTTP/1.0, or an answer's fault ends it.
TEST_F(SimListener, ConnectionsCarryRequestsUntilTheClientOrAFaultEndsThem) {
    const std::uint16_t port = PortOf(Setting::TwitchWebHost);  // plain HTTP
    const std::string get = "GET /no-such-page HTTP/1.1\r\nHost: localhost\r\n\r\n";
    const std::string last = "GET /no-such-page HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
    const struct {
        const char* what;
        std::string requests;
        std::size_t answers;
    } cases[] = {
        {"three, the last asking to close", get + get + last, 3},
        {"one at a time, the last asking to close", "", 3},
        {"HTTP/1.0", "GET /no-such-page HTTP/1.0\r\nHost: localhost\r\n\r\n", 1},
    };
    for (const auto& c : cases) {
        const int fd = ConnectTo(port);
        ASSERT_GE(fd, 0);
        std::string answers;
        if (c.requests.empty()) {
            for (const std::string* request : {&get, &get}) {
                ASSERT_TRUE(SendAll(fd, *request));
                answers += ReadOneAnswer(fd);
            }
            ASSERT_TRUE(SendAll(fd, last));
        } else {
            ASSERT_TRUE(SendAll(fd, c.requests));
        }
        answers += ReadToEnd(fd);  // ends only when the server closes
        ::close(fd);
        EXPECT_EQ(Count(answers, "HTTP/1.1 "), c.answers) << c.what << "\n" << answers;
    }

    // A hang-up fault closes the connection it met; the next request comes on a new one.
    ASSERT_EQ(Control("POST", "/reset"), 200);
    const int fd = ConnectTo(port);
    ASSERT_TRUE(SendAll(fd, get));
    EXPECT_EQ(ReadOneAnswer(fd).compare(0, 9, "HTTP/1.1 "), 0);  // answered, and still open
    const std::string fault = R"({"service": "twitch stream-key page", "kind": "hangup"})";
    const int control = ConnectTo(simulator.controlPort());
    ASSERT_TRUE(SendAll(control, "POST /faults HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                                 "Content-Length: " + std::to_string(fault.size()) + "\r\nConnection: close\r\n\r\n" + fault));
    ASSERT_EQ(ReadToEnd(control).compare(0, 12, "HTTP/1.1 200"), 0);
    ::close(control);
    ASSERT_TRUE(SendAll(fd, get));
    EXPECT_EQ(ReadToEnd(fd), "");
    ::close(fd);
    const nlohmann::json journal = Journal();
    ASSERT_GE(journal.size(), 2u);
    EXPECT_EQ(journal[journal.size() - 2]["connection"], journal.back()["connection"]);
    EXPECT_EQ(journal.back()["fault"], "hangup");
}

// More clients than the cap hold connections and send nothing (as another user of the
// machine may): the owner's request is still answered, on the listener they crowd.
TEST_F(SimListener, MoreSilentConnectionsThanTheCapAndTheOwnerIsStillAnswered) {
    const std::uint16_t port = PortOf(Setting::TwitchApiHost);
    std::vector<int> crowd;
    for (int i = 0; i < 300; ++i) {
        const int fd = ConnectTo(port);
        ASSERT_GE(fd, 0) << i;
        crowd.push_back(fd);
    }
    std::this_thread::sleep_for(200ms);  // every one accepted
    EXPECT_NE(Get("https://" + GetSetting(Setting::TwitchApiHost) + "/helix/users"), 0);
    for (int fd : crowd) ::close(fd);
}

// The bounds at small figures on the fake server itself: with every connection busy reading
// a head, the next is closed at once; a head trickled in a byte at a time is cut off at its
// deadline, not given the deadline again for each byte; the room is then free again.
TEST(SimListenerBounds, AFullServerRefusesAtOnceAndAHeadHasADeadline) {
    fake::FakeServer server(fake::FakeServer::Tls::None);
    server.SetRequestLimits({64 * 1024, 1024 * 1024, 3, 1500ms});
    server.KeepAlive(true);
    server.SetDefault(fake::ScriptedAnswer::Ok("ok"));

    std::vector<int> busy;
    for (int i = 0; i < 3; ++i) {
        busy.push_back(ConnectTo(server.port()));
        ASSERT_TRUE(SendAll(busy.back(), "GET / HTTP/1.1\r\n"));
    }
    std::this_thread::sleep_for(200ms);
    const auto refusedAt = std::chrono::steady_clock::now();
    const int extra = ConnectTo(server.port());
    EXPECT_EQ(ReadToEnd(extra), "");
    EXPECT_LT(std::chrono::steady_clock::now() - refusedAt, 1000ms);
    ::close(extra);
    EXPECT_EQ(server.Refused(), 1u);

    // One of them trickles its head on: a byte every 100 ms would never end a per-read timer.
    const auto trickleFrom = std::chrono::steady_clock::now();
    std::thread trickle([fd = busy[0]] {
        for (int i = 0; i < 40 && SendAll(fd, "X"); ++i) std::this_thread::sleep_for(100ms);
    });
    const std::string cutOff = ReadToEnd(busy[0]);
    const auto tookTo = std::chrono::steady_clock::now() - trickleFrom;
    trickle.join();
    EXPECT_EQ(cutOff.compare(0, 12, "HTTP/1.1 408"), 0) << cutOff;
    EXPECT_LT(tookTo, 3000ms);
    for (int fd : busy) ::close(fd);

    std::this_thread::sleep_for(200ms);
    const int owner = ConnectTo(server.port());
    ASSERT_TRUE(SendAll(owner, "GET / HTTP/1.1\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(ReadToEnd(owner).compare(0, 12, "HTTP/1.1 200"), 0);
    ::close(owner);
}

// The services answer only for the names the settings give them: a page elsewhere whose
// host name was made to resolve to 127.0.0.1 gets nothing of theirs.
TEST_F(SimListener, ServicesAnswerOnlyForLoopbackNames) {
    const std::uint16_t port = PortOf(Setting::TwitchWebHost);
    const std::string p = std::to_string(port);
    const struct {
        std::string host;
        bool served;
    } cases[] = {
        {"localhost:" + p, true}, {"127.0.0.1:" + p, true}, {"[::1]:" + p, true}, {"LocalHost", true},
        {"attacker.example:" + p, false}, {"localhost.attacker.example", false}, {"", false},
    };
    for (const auto& c : cases) {
        const int fd = ConnectTo(port);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(SendAll(fd, "GET /no-such-page HTTP/1.1\r\n" + (c.host.empty() ? "" : "Host: " + c.host + "\r\n") +
                                    "Connection: close\r\n\r\n"));
        const std::string answer = ReadToEnd(fd);
        ::close(fd);
        EXPECT_EQ(answer.compare(0, 12, "HTTP/1.1 421") != 0, c.served) << "Host: " << c.host << "\n" << answer;
    }
}

TEST_F(SimListenerWithToken, TheControlInterfaceTakesOnlyItsToken) {
    EXPECT_EQ(Control("GET", "/journal"), 401);
    EXPECT_EQ(Control("GET", "/journal", "Authorization: Bearer control-token-7f3\r\n"), 401);
    EXPECT_EQ(Control("GET", "/journal", "Authorization: Bearer control-token-7f3a0\r\n"), 401);
    EXPECT_EQ(Control("POST", "/reset", "Authorization: Basic Y29udHJvbC10b2tlbi03ZjNh\r\n"), 401);
    EXPECT_EQ(Control("GET", "/journal", "Authorization: Bearer control-token-7f3a\r\n"), 200);
    EXPECT_EQ(Control("POST", "/reset", "Authorization: Bearer control-token-7f3a\r\n"), 200);
}

// ------------------------------------------------------------------ the program

#ifdef VENDREL_SIM_PATH
namespace {

using test::ProgramRun;

ProgramRun RunSim(const std::vector<std::string>& args) { return test::RunProgram(VENDREL_SIM_PATH, args); }

class SimListenerProgram : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("TMPDIR");
        folder = std::string(base && *base ? base : "/tmp") + "/vendrel-sim-listener.XXXXXX";
        ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    }
    void TearDown() override {
        ::chmod(folder.c_str(), 0700);
        std::filesystem::remove_all(folder);
    }
    std::string folder;
};

}  // namespace

// Another user who can write the folder could plant or swap the settings, ready or lock file
// (and so read the tokens the library is given): such a folder is refused unless it is
// sticky, as /tmp is.
TEST_F(SimListenerProgram, RefusesFilesInAFolderOthersCanWriteWithoutTheStickyBit) {
    const std::string shared = folder + "/shared";
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    const struct {
        mode_t mode;
        const char* option;
        int status;
    } cases[] = {
        {0777, "--settings-file", 2}, {0777, "--ready-file", 2}, {0773, "--settings-file", 2},
        {01777, "--settings-file", 0}, {0775, "--settings-file", 0}, {0700, "--ready-file", 0},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(::chmod(shared.c_str(), c.mode), 0);
        const std::string file = shared + "/sim.file";
        const ProgramRun ran = RunSim({c.option, file, "--quiet", "--for", "0"});
        EXPECT_EQ(ran.status, c.status) << std::oct << c.mode << " " << c.option << "\n" << ran.err;
        if (c.status == 2) {
            EXPECT_NE(ran.err.find(file), std::string::npos) << ran.err;
            EXPECT_NE(ran.err.find("sticky"), std::string::npos) << ran.err;
        }
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    ::chmod(shared.c_str(), 0700);
}

// The help says who may use the control port, and its example names no file in a shared
// folder that another user could plant first.
TEST_F(SimListenerProgram, HelpSaysWhoMayUseTheControlPortAndNamesNoSharedFile) {
    const ProgramRun help = RunSim({"--help"});
    ASSERT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("any local user can\nreach"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--control-token-file"), std::string::npos);
    EXPECT_NE(help.out.find("mktemp -d"), std::string::npos);
    EXPECT_EQ(help.out.find("/tmp/"), std::string::npos) << help.out;
}

// The token file for both ends: the simulator requires it, ctl sends it.
TEST_F(SimListenerProgram, CtlSendsTheControlTokenTheSimulatorRequires) {
    const std::string token = folder + "/token", settings = folder + "/sim.settings", ready = folder + "/sim.ready";
    std::ofstream(token) << "0f8e2c4a9b7d\n";
    test::BackgroundSim simulator(VENDREL_SIM_PATH, settings, ready, {"--control-token-file", token});
    ASSERT_TRUE(simulator.ready());

    const ProgramRun without = RunSim({"ctl", "--settings-file", settings, "journal"});
    EXPECT_EQ(without.status, 1) << without.err;
    EXPECT_NE(without.err.find("HTTP 401"), std::string::npos) << without.err;
    const ProgramRun with = RunSim({"ctl", "--settings-file", settings, "--control-token-file", token, "journal"});
    EXPECT_EQ(with.status, 0) << with.err;
    std::ofstream(folder + "/empty").flush();
    EXPECT_EQ(RunSim({"ctl", "--settings-file", settings, "--control-token-file", folder + "/empty", "journal"}).status, 2);
    EXPECT_EQ(RunSim({"--control-token-file", folder + "/missing", "--for", "0"}).status, 2);

    EXPECT_EQ(simulator.Stop(), 0);
}
// When no thread can be made for a connection (here the address space is too small for
// another thread's stack; a thread limit does the same), that connection is closed and the
// simulator goes on: it neither aborts nor leaves its files behind, and serves the owner
// once the crowd has gone.
TEST_F(SimListenerProgram, NoThreadForAConnectionClosesItAndTheSimulatorGoesOn) {
    const std::string settings = folder + "/sim.settings", ready = folder + "/sim.ready";
    test::BackgroundSim simulator(VENDREL_SIM_PATH, settings, ready, {}, std::size_t(1) << 30);
    if (!simulator.ready()) {
        simulator.Stop(SIGKILL);
        GTEST_SKIP() << "vendrel-sim does not start in 1 GiB of address space (a sanitizer build)";
    }
    std::ifstream in(settings);
    std::stringstream text;
    text << in.rdbuf();
    const std::string page = text.str().substr(text.str().find("TwitchWebHost=localhost:") + 24);
    const auto port = static_cast<std::uint16_t>(std::stoi(page));

    std::vector<int> crowd;
    for (int i = 0; i < 300; ++i) {
        const int fd = ConnectTo(port);
        if (fd >= 0) crowd.push_back(fd);
    }
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(simulator.Running()) << "the simulator ended";
    for (int fd : crowd) ::close(fd);
    std::this_thread::sleep_for(300ms);
    const int owner = ConnectTo(port);
    ASSERT_GE(owner, 0);
    ASSERT_TRUE(SendAll(owner, "GET /no-such-page HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(ReadToEnd(owner).compare(0, 9, "HTTP/1.1 "), 0);
    ::close(owner);

    EXPECT_EQ(simulator.Stop(), 0);
    EXPECT_FALSE(std::filesystem::exists(settings));
    EXPECT_FALSE(std::filesystem::exists(ready));
}
#endif
