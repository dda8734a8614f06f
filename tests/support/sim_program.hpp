#pragma once
// Runs a program as a child of the test (vendrel-sim, above all): to its end with its output
// and errors captured, or in the background until the test stops it.
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace vendrel::test {

struct ProgramRun {
    int status = -1;  // the exit status, or 128 + the signal that ended it
    std::string out, err;
};

// Runs `program` with `args` to its end.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args);

// `program` with `args`, running until Stop() or the end of the scope (SIGTERM then).
// A nonzero `addressSpace` limits the child's address space to that many bytes.
class BackgroundProgram {
public:
    BackgroundProgram(const std::string& program, const std::vector<std::string>& args, std::size_t addressSpace = 0);
    ~BackgroundProgram() { Stop(); }
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    // Waits up to `wait` for `path` to exist; false when it does not, or the program ended first.
    bool WaitFor(const std::string& path, std::chrono::milliseconds wait = std::chrono::seconds(10));
    bool Running();
    // Sends `signal` (unless the program has ended) and returns the program's status.
    int Stop(int signal = SIGTERM);

private:
    void Ended(int status);
    pid_t pid_ = -1;
    int status_ = -1;
};

// vendrel-sim at `program` writing its settings file to `settings`, started and waited for
// until its ready file `ready` exists (or ten seconds have passed).
class BackgroundSim : public BackgroundProgram {
public:
    BackgroundSim(const std::string& program, const std::string& settings, const std::string& ready,
                  const std::vector<std::string>& extra = {}, std::size_t addressSpace = 0);
    bool ready() const { return ready_; }

private:
    bool ready_ = false;
};

}  // namespace vendrel::test
