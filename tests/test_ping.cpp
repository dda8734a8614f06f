// The latency probe: the service object's arguments, one probe against a live and a
// closed port on the loopback, the ring statistics fed directly, and the local clock.
// Portable on purpose: it also runs the Windows Sockets side under Wine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "platform/tcp_probe.hpp"
#include "twitch/ping_ring.hpp"
#include "vendrel.h"

using namespace vendrel;

namespace {

#if defined(_WIN32)
using NativeSocket = SOCKET;
const NativeSocket kNoSocket = INVALID_SOCKET;
void CloseNative(NativeSocket s) { closesocket(s); }
#else
using NativeSocket = int;
const NativeSocket kNoSocket = -1;
void CloseNative(NativeSocket s) { close(s); }
#endif

// A TCP listener on 127.0.0.1 at a port of the system's choosing. Connections wait in its
// queue until taken.
class Listener {
public:
    Listener() {
        socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        const bool ready =
            socket_ != kNoSocket &&
            ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(socket_, 8) == 0 &&
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0;
        EXPECT_TRUE(ready) << "no loopback listener";
        port_ = std::to_string(ntohs(address.sin_port));
    }
    ~Listener() { Close(); }

    const char* port() const { return port_.c_str(); }

    // Takes the next queued connection; true when its peer closed it without sending a byte.
    bool NextConnectionSentNothing() {
        const NativeSocket accepted = ::accept(socket_, nullptr, nullptr);
        if (accepted == kNoSocket) return false;
        char byte;
        const int received = static_cast<int>(::recv(accepted, &byte, 1, 0));
        CloseNative(accepted);
        return received == 0;
    }

    void Close() {
        if (socket_ != kNoSocket) CloseNative(socket_);
        socket_ = kNoSocket;
    }

private:
    platform::SocketLibrary sockets_;  // for the test's own sockets
    NativeSocket socket_ = kNoSocket;
    std::string port_;
};

// A loopback port that nothing listens on (any more).
std::string ClosedPort() {
    Listener listener;
    return listener.port();
}

struct ServiceDeleter {
    void operator()(PingService* service) const { ClosePingService(service); }
};
using ServiceHandle = std::unique_ptr<PingService, ServiceDeleter>;

TEST(PingService, AddressAndPortLimits) {
    struct Case {
        const char* address;
        const char* port;
        bool made;
    } cases[] = {
        {"1.2.3.4", "1935", true},
        {"255.255.255.255", "1935", true},
        {"1.2.34", "1935", false},            // 6 characters
        {"255.255.255.2555", "1935", false},  // 16 characters
        {nullptr, "1935", false},
        {"1.2.3.4", nullptr, false},
        {"1.2.3.4", "", true},
        {"1.2.3.4", "123456789", true},       // the port field's 9 characters
        {"1.2.3.4", "1234567890", false},     // would not fit the field
    };
    for (const auto& c : cases) {
        ServiceHandle service(InitPingService(c.address, c.port));
        ASSERT_EQ(service != nullptr, c.made) << (c.address ? c.address : "null") << " / "
                                              << (c.port ? c.port : "null");
        if (!service) continue;
        EXPECT_STREQ(service->address, c.address);
        EXPECT_STREQ(service->port, c.port);
        EXPECT_EQ(service->sampleCount, 0u);
        EXPECT_EQ(service->nextSlot, 0);
    }
}

TEST(PingService, NullHandles) {
    EXPECT_EQ(ClosePingService(nullptr), ResultFailed);
    int last = 7;
    EXPECT_EQ(DoTwitchPing(nullptr, &last, nullptr, nullptr), ResultFailed);
    EXPECT_EQ(last, 7);
    EXPECT_EQ(ClosePingService(InitPingService("1.2.3.4", "80")), ResultOk);
}

TEST(TwitchPing, NullArguments) {
    int latency = 7;
    EXPECT_EQ(TwitchPing(nullptr, "80", &latency), ResultInvalidArgument);
    EXPECT_EQ(TwitchPing("127.0.0.1", nullptr, &latency), ResultInvalidArgument);
    EXPECT_EQ(TwitchPing("127.0.0.1", "80", nullptr), ResultInvalidArgument);
    EXPECT_EQ(latency, 7);
}

TEST(TwitchPing, ConnectsToAListenerAndSendsNothing) {
    Listener listener;
    int latency = -1;
    ASSERT_EQ(TwitchPing("127.0.0.1", listener.port(), &latency), ResultOk);
    // A loopback connect takes well under a second; the value is whole milliseconds.
    EXPECT_GE(latency, 0);
    EXPECT_LT(latency, 1000);
    EXPECT_TRUE(listener.NextConnectionSentNothing());
}

TEST(TwitchPing, FailedConnections) {
    const std::string closed = ClosedPort();
    struct Case {
        const char* address;
        const char* port;
    } cases[] = {
        {"127.0.0.1", closed.c_str()},
        {"127.0.0.1", "none"},        // not a number: port 0
        {"not.an.address", "80"},     // no name lookup
        {"255.255.255.255", "80"},
    };
    for (const auto& c : cases) {
        int latency = 7;
        EXPECT_EQ(TwitchPing(c.address, c.port, &latency), ResultTransportFailed)
            << c.address << ":" << c.port;
        EXPECT_EQ(latency, 0) << "the time is reset before the attempt";
    }
}

TEST(DoTwitchPing, FillsTheRingAndSkipsFailedProbes) {
    Listener listener;
    ServiceHandle live(InitPingService("127.0.0.1", listener.port()));
    ASSERT_TRUE(live);

    int last = -1, average = -1;
    double deviation = -1;
    ASSERT_EQ(DoTwitchPing(live.get(), &last, &average, &deviation), ResultOk);
    EXPECT_EQ(last, live->samples[0]);
    EXPECT_EQ(average, last);
    EXPECT_EQ(deviation, 0.0);

    // Without outputs the probe still runs and the ring still moves.
    ASSERT_EQ(DoTwitchPing(live.get(), nullptr, nullptr, nullptr), ResultOk);
    EXPECT_EQ(live->sampleCount, 2u);
    EXPECT_EQ(live->nextSlot, 2);

    // A failed probe leaves every field as it was and writes no output.
    ServiceHandle dead(InitPingService("127.0.0.1", ClosedPort().c_str()));
    ASSERT_TRUE(dead);
    PingRingAdd(*dead, 10);
    PingService before;
    std::memcpy(&before, dead.get(), sizeof before);
    last = 77;
    average = 77;
    deviation = 77;
    EXPECT_EQ(DoTwitchPing(dead.get(), &last, &average, &deviation), ResultFailed);
    EXPECT_EQ(std::memcmp(&before, dead.get(), sizeof before), 0);
    EXPECT_EQ(last, 77);
    EXPECT_EQ(average, 77);
    EXPECT_EQ(deviation, 77);
}

TEST(PingRing, Statistics) {
    struct Case {
        std::vector<int> samples;
        int average;
        double deviation;
    } cases[] = {
        {{42}, 42, 0.0},
        {{10, 13}, 11, std::sqrt(2.5)},         // the mean truncates; deviations 1 and 2
        {{10, 10, 10, 14}, 11, std::sqrt(3.0)}, // population form: divided by n
        // Each squared deviation keeps its low 32 bits: 65536 squared is 2^32, read as 0.
        {{0, 131072}, 65536, 0.0},
    };
    for (const auto& c : cases) {
        PingService service{};
        PingStats stats;
        for (int sample : c.samples) stats = PingRingAdd(service, sample);
        EXPECT_EQ(stats.lastMs, c.samples.back());
        EXPECT_EQ(stats.averageMs, c.average) << c.samples.size();
        EXPECT_DOUBLE_EQ(stats.deviation, c.deviation) << c.samples.size();
    }
}

TEST(PingRing, HundredAndFirstSampleReplacesTheOldest) {
    PingService service{};
    PingStats stats;
    for (int i = 0; i < 100; ++i) stats = PingRingAdd(service, 10);
    EXPECT_EQ(service.sampleCount, 100u);
    EXPECT_EQ(service.nextSlot, 0);
    EXPECT_EQ(stats.averageMs, 10);

    stats = PingRingAdd(service, 110);  // replaces slot 0: the mean over 100 is 11
    EXPECT_EQ(service.samples[0], 110);
    EXPECT_EQ(service.sampleCount, 100u);
    EXPECT_EQ(service.nextSlot, 1);
    EXPECT_EQ(stats.lastMs, 110);
    EXPECT_EQ(stats.averageMs, 11);
    // 99 deviations of 1 and one of 99.
    EXPECT_DOUBLE_EQ(stats.deviation, std::sqrt((99.0 + 99.0 * 99.0) / 100.0));
}

// Seconds of the tick count since the Unix epoch (ticks count from 1601-01-01).
long long TickSeconds(std::uint64_t ticks) {
    return static_cast<long long>(ticks / 10000000) - 11644473600LL;
}

TEST(LocalClock, MillisecondTicksOfTheLocalCalendarTime) {
    const std::time_t now = std::time(nullptr);
    const std::uint64_t ticks = platform::LocalTimeTicks();
    ASSERT_NE(ticks, 0u);
    EXPECT_EQ(ticks % 10000, 0u) << "one-millisecond resolution";
    // Local time is UTC shifted by a zone offset: whole quarter hours, -12 to +14 hours.
    const long long offset = TickSeconds(ticks) - static_cast<long long>(now);
    EXPECT_GE(offset, -12 * 3600 - 2);
    EXPECT_LE(offset, 14 * 3600 + 2);
    const long long quarters = (offset + 450 + 12 * 3600) / 900 * 900 - 12 * 3600;
    EXPECT_NEAR(static_cast<double>(offset), static_cast<double>(quarters), 2.0);
}

#if !defined(_WIN32)
TEST(LocalClock, FollowsTheTimeZone) {
    // A zone nine hours east of UTC, without summer time, so the local shift shows.
    const char* savedZone = std::getenv("TZ");
    const std::string saved = savedZone ? savedZone : "";
    ASSERT_EQ(setenv("TZ", "JST-9", 1), 0);
    tzset();
    const std::time_t now = std::time(nullptr);
    const std::uint64_t ticks = platform::LocalTimeTicks();
    if (savedZone) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
    EXPECT_NEAR(static_cast<double>(TickSeconds(ticks)), static_cast<double>(now + 9 * 3600), 2.0);
}
#endif

}  // namespace
