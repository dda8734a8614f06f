#pragma once
// The raw libcurl peer of the exchange bench, in a translation unit of its own so that the
// compiler's layout of our code cannot move its figures. Every peer runs at its best: its
// handles are made, set up and connected before the clock starts, and kept with their
// connections from one repetition to the next, as the library keeps its pooled ones.
#include <cstddef>
#include <string>

#include "repeat.hpp"

namespace vendrel::bench::raw {

struct Target {
    std::string url;
    std::string caFile;  // CURLOPT_CAINFO
};

// Milliseconds per call of `calls` keep-alive GETs on one reused, already connected handle,
// and the process's CPU time per call.
Sample KeepAlive(const Target& target, int calls);
// The same calls without timing them (for instruction counts); false when one failed.
bool KeepAliveCalls(void* handle, int calls);
// A handle set up and connected for KeepAliveCalls; FreeHandle closes it.
void* ConnectedHandle(const Target& target);
void FreeHandle(void* handle);

// Milliseconds per call of `calls` GETs, each on a new handle (a new connection, a new parse
// of the CA file).
double FreshHandles(const Target& target, int calls);

// Calls per second of `threads` threads each making `calls` keep-alive GETs on a handle of
// its own, connected before the clock starts, and the process's CPU time per call.
Sample Threads(const Target& target, int threads, int calls);

// Milliseconds to receive one answer of `bytes` bytes on a connected handle whose sink
// discards what it is given.
double Discarding(const Target& target, std::size_t bytes);

}  // namespace vendrel::bench::raw
