// Linked into every test program: a peer that closes while a test or one of its fake servers
// is still writing (libcurl giving up on an oversized head, a client hanging up mid-answer)
// must fail that write, not kill the whole program with SIGPIPE. SSL_write has no
// MSG_NOSIGNAL of its own, so the signal is ignored for the program, before main.
#include <csignal>

namespace {
#ifdef SIGPIPE
struct BrokenPipesIgnored {
    BrokenPipesIgnored() { std::signal(SIGPIPE, SIG_IGN); }
} brokenPipesIgnored;
#endif
}  // namespace
