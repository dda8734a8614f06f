// The waiting part of a device sign-in, the same for Google and Twitch: the address and
// the code the user enters, the polls at the service's interval (longer when it asks to
// slow down), and the end when the code expires.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "cli.hpp"
#include "vendrel.h"

namespace vendrel::cli {

namespace {

// Slow-down answers add five seconds to the interval, as the device flows prescribe.
constexpr int kSlowDownStepSeconds = 5;
// When the service names no interval or lifetime: the device flows' own defaults.
constexpr int kDefaultIntervalSeconds = 5;
constexpr int kDefaultLifetimeSeconds = 1800;

bool CountdownOnTerminal() {
#if defined(_WIN32)
    const bool terminal = _isatty(_fileno(stderr)) != 0;
#else
    const bool terminal = isatty(STDERR_FILENO) != 0;
#endif
    return terminal && !JsonMode();
}

// Waits `seconds` before the next check, saying what the program waits for: on a terminal a
// line that counts down, elsewhere one line per wait.
void WaitBeforeCheck(const DeviceSignIn& signIn, int seconds) {
    const std::string waiting =
        signIn.url.empty()
            ? std::string("waiting for approval, next check in ")
            : "waiting for approval at " + signIn.url + ", code " + signIn.userCode +
                  ", next check in ";
    if (!CountdownOnTerminal()) {
        Note(waiting + std::to_string(seconds) + " s");
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        return;
    }
    const WaitIndicator::Hold quiet;
    for (int left = seconds; left > 0; --left) {
        std::fprintf(stderr, "\r\033[K%s%d s", Printable(waiting).c_str(), left);
        std::fflush(stderr);
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

}  // namespace

int WaitForApproval(const DeviceSignIn& signIn, const char* function,
                    const std::function<int()>& poll) {
    // A poll of a sign-in started elsewhere knows no address to show.
    if (!signIn.url.empty()) {
        Note("Open " + signIn.url + " and enter the code " + signIn.userCode);
        Data()["verificationUrl"] = signIn.url;
        Data()["userCode"] = signIn.userCode;
    }
    int interval = signIn.interval > 0 ? signIn.interval : kDefaultIntervalSeconds;
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::seconds(signIn.expiresIn > 0 ? signIn.expiresIn : kDefaultLifetimeSeconds);
    for (;;) {
        WaitBeforeCheck(signIn, interval);
        const int result = poll();
        if (result == ResultOk) return kExitOk;
        if (result == ResultSlowDown) {
            interval += kSlowDownStepSeconds;
            Note("asked to slow down: checking every " + std::to_string(interval) + " s");
        } else if (result != ResultPending) {
            return ReportFailure(function, result);
        }
        if (std::chrono::steady_clock::now() + std::chrono::seconds(interval) > deadline) {
            return ReportFailureText(function, result,
                                     (signIn.userCode.empty() ? std::string("the code")
                                                              : "the code " + signIn.userCode) +
                                         " expired before it was approved; sign in again");
        }
    }
}

}  // namespace vendrel::cli
