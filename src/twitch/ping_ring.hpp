#pragma once
// The latency probe's service object and its statistics over the last 100 samples.
#include <cstdint>

#include "vendrel.h"

// Opaque to the host; laid out as the probe keeps it. InitPingService hands it out as the
// first part of a handle that also holds the lock its probes take turns on (ping.cpp).
struct PingService {
    char address[50];            // dotted IPv4 text, 7 to 15 characters
    char port[10];               // decimal port text, at most 9 characters
    std::int32_t samples[100];   // connect times in milliseconds, a ring
    std::uint32_t sampleCount;   // valid samples, 0 to 100
    std::int32_t nextSlot;       // slot the next sample goes to, 0 to 99
};

namespace vendrel {

inline constexpr std::uint32_t kPingRingSlots = 100;

struct PingStats {
    int lastMs = 0;
    int averageMs = 0;
    double deviation = 0.0;
};

// Stores one successful probe's time in the ring and returns the newest sample, the
// integer mean and the population standard deviation of the samples held.
PingStats PingRingAdd(PingService& service, int sample);

}  // namespace vendrel
