#pragma once
// The operating-system side of the latency probe: the socket library's start and release,
// one blocking IPv4 TCP connect, and a millisecond wall clock. Windows Sockets 2 on Windows,
// BSD sockets elsewhere; the probe itself is written once, against this interface.
#include <cstdint>

namespace vendrel::platform {

// Starts the socket library for the lifetime of the object (Windows Sockets 2.2; nothing
// to start elsewhere). Start and release are counted by the system, so objects on several
// threads at once are fine.
class SocketLibrary {
public:
    SocketLibrary();
    ~SocketLibrary();
    SocketLibrary(const SocketLibrary&) = delete;
    SocketLibrary& operator=(const SocketLibrary&) = delete;

    bool started() const { return started_; }

private:
    bool started_ = false;
};

// One IPv4 TCP stream socket, closed when the object goes (or by Close).
class TcpSocket {
public:
    TcpSocket();
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // False when the system could not create the socket.
    bool valid() const;

    // Connects, blocking, with no time limit of its own (the system's connect time-out
    // applies). `address` is dotted IPv4 text converted without any name lookup; a text
    // that does not convert is a failed connection and nothing is tried. `port` is in
    // host byte order. True when the connection was made.
    bool Connect(const char* address, std::uint16_t port);

    void Close();

private:
    std::intptr_t handle_;
};

// LocalTimeTicks units in a millisecond.
inline constexpr std::uint64_t kTicksPerMillisecond = 10000;

// The local wall-clock time as a count of 100-nanosecond units since 1601-01-01 (the
// Windows FILETIME form), to the millisecond. 0 when the time cannot be read or converted.
std::uint64_t LocalTimeTicks();

}  // namespace vendrel::platform
