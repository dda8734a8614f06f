// The ingest latency probe: how long a plain TCP connection to an ingest server takes to
// open, once, or repeatedly through a service object that keeps the last 100 times.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <type_traits>

#include "core/call_frame.hpp"
#include "platform/tcp_probe.hpp"
#include "twitch/ping_ring.hpp"
#include "vendrel.h"

using namespace vendrel;

namespace {

constexpr std::size_t kShortestAddress = 7;   // "1.2.3.4"
constexpr std::size_t kLongestAddress = 15;   // "255.255.255.255"
constexpr std::size_t kLongestPort = sizeof(PingService::port) - 1;

// What InitPingService hands out: the service object the host sees, followed by the lock
// that makes the probes through one handle take turns (one probe's connect time would
// otherwise be measured while another probe is connecting, and the ring be written twice at
// once). The host holds a pointer to the first member, which is that of the whole.
struct ProbeHandle {
    PingService service{};
    std::mutex probing;
};
static_assert(std::is_standard_layout_v<ProbeHandle>, "a PingService pointer is its handle's");

ProbeHandle& HandleOf(PingService* service) { return *reinterpret_cast<ProbeHandle*>(service); }

// The port text read as a decimal number (leading blanks, an optional sign, the digits that
// follow; 0 when there are none), taken modulo 2^16 like the socket address's port field.
std::uint16_t PortNumber(const char* text) {
    const long value = std::strtol(text, nullptr, 10);
    return static_cast<std::uint16_t>(static_cast<unsigned long>(value));
}

}  // namespace

namespace vendrel {

PingStats PingRingAdd(PingService& service, int sample) {
    service.samples[service.nextSlot] = sample;
    if (service.sampleCount < kPingRingSlots) ++service.sampleCount;
    const std::uint32_t n = service.sampleCount;

    // The sums wrap as 32-bit unsigned numbers; the mean truncates.
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < n; ++i) sum += static_cast<std::uint32_t>(service.samples[i]);
    const std::uint32_t mean = sum / n;

    // Each squared deviation keeps its low 32 bits, read unsigned; population form.
    double squares = 0.0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t difference = static_cast<std::uint32_t>(service.samples[i]) - mean;
        squares += static_cast<double>(difference * difference);
    }

    PingStats stats;
    stats.lastMs = service.samples[service.nextSlot];
    stats.averageMs = static_cast<std::int32_t>(mean);
    stats.deviation = std::sqrt(squares / n);

    service.nextSlot = (service.nextSlot + 1) % static_cast<std::int32_t>(kPingRingSlots);
    return stats;
}

}  // namespace vendrel

extern "C" {

VENDREL_API PingService* VENDREL_CALL InitPingService(const char* address, const char* port) {
    PingService* service = nullptr;
    vendrel::ReportedCall("InitPingService", [&]() -> int {
        if (!address || !port) return ResultInvalidArgument;
        const std::size_t addressLength = std::strlen(address);
        if (addressLength < kShortestAddress || addressLength > kLongestAddress) {
            return ResultInvalidArgument;
        }
        // A longer port text would not fit its field, and cutting it would change the number.
        const std::size_t portLength = std::strlen(port);
        if (portLength > kLongestPort) return ResultInvalidArgument;

        auto* handle = new (std::nothrow) ProbeHandle{};
        if (!handle) return ResultOutOfMemory;
        std::memcpy(handle->service.address, address, addressLength);
        std::memcpy(handle->service.port, port, portLength);
        service = &handle->service;
        return ResultOk;
    });
    return service;
}

VENDREL_API int VENDREL_CALL TwitchPing(const char* address, const char* port, int* latencyMs) {
    return ReportedCall("TwitchPing", [&]() -> int {
        platform::SocketLibrary sockets;
        if (!sockets.started()) return ResultFailed;
        if (!address || !port || !latencyMs) return ResultInvalidArgument;
        *latencyMs = 0;

        platform::TcpSocket socket;
        if (!socket.valid()) return ResultFailed;
        const std::uint16_t portNumber = PortNumber(port);

        const std::uint64_t before = platform::LocalTimeTicks();
        if (!socket.Connect(address, portNumber)) return ResultTransportFailed;
        const std::uint64_t after = platform::LocalTimeTicks();
        socket.Close();

        *latencyMs = static_cast<int>(static_cast<std::uint32_t>((after - before) / platform::kTicksPerMillisecond));
        return ResultOk;
    });
}

VENDREL_API int VENDREL_CALL DoTwitchPing(PingService* service, int* lastMs, int* averageMs,
                                          double* deviation) {
    return ReportedCall("DoTwitchPing", [&]() -> int {
        if (!service) return ResultFailed;
        const std::lock_guard<std::mutex> turn(HandleOf(service).probing);
        // The time is taken aside and stored only after a successful probe, so a failed one
        // leaves the ring exactly as it was.
        int sample = 0;
        if (TwitchPing(service->address, service->port, &sample) != ResultOk) return ResultFailed;
        const PingStats stats = PingRingAdd(*service, sample);
        if (lastMs) *lastMs = stats.lastMs;
        if (averageMs) *averageMs = stats.averageMs;
        if (deviation) *deviation = stats.deviation;
        return ResultOk;
    });
}

VENDREL_API int VENDREL_CALL ClosePingService(PingService* service) {
    // Releasing leaves the report of the call that handed the list out: a host frees it
    // first and reads why that call failed after.
    return GuardedCall([&]() -> int {
        if (!service) return ResultFailed;
        delete &HandleOf(service);
        return ResultOk;
    });
}

}  // extern "C"
