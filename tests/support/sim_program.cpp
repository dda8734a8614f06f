#include "support/sim_program.hpp"

#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace vendrel::test {
namespace {

int StatusOf(int waited) { return WIFEXITED(waited) ? WEXITSTATUS(waited) : 128 + WTERMSIG(waited); }

// The argument vector of execv: the program's own path first, then `args`.
std::vector<char*> ArgvOf(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return argv;
}

bool Exists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args) {
    ProgramRun run;
    int out[2], err[2];
    if (::pipe(out) != 0) return run;
    if (::pipe(err) != 0) {
        ::close(out[0]), ::close(out[1]);
        return run;
    }
    std::vector<char*> argv = ArgvOf(program, args);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::close(out[0]), ::close(out[1]), ::close(err[0]), ::close(err[1]);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]), ::close(err[1]);
    // Both pipes at once, so that neither side waits on a full one.
    char chunk[4096];
    pollfd ends[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    for (int open = 2; open > 0;) {
        if (::poll(ends, 2, -1) < 0) break;
        for (pollfd& end : ends) {
            if (end.fd < 0 || !(end.revents & (POLLIN | POLLHUP))) continue;
            const ssize_t n = ::read(end.fd, chunk, sizeof chunk);
            if (n > 0) {
                (end.fd == out[0] ? run.out : run.err).append(chunk, static_cast<std::size_t>(n));
            } else {
                ::close(end.fd);
                end.fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& end : ends) {
        if (end.fd >= 0) ::close(end.fd);
    }
    if (pid < 0) return run;
    int waited = 0;
    ::waitpid(pid, &waited, 0);
    run.status = StatusOf(waited);
    return run;
}

BackgroundProgram::BackgroundProgram(const std::string& program, const std::vector<std::string>& args,
                                     std::size_t addressSpace) {
    std::vector<char*> argv = ArgvOf(program, args);
    pid_ = ::fork();
    if (pid_ == 0) {
        if (addressSpace) {
            const rlimit space{addressSpace, addressSpace};
            ::setrlimit(RLIMIT_AS, &space);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
}

void BackgroundProgram::Ended(int waited) {
    pid_ = -1;
    status_ = StatusOf(waited);
}

bool BackgroundProgram::Running() {
    if (pid_ <= 0) return false;
    int waited = 0;
    if (::waitpid(pid_, &waited, WNOHANG) != pid_) return true;
    Ended(waited);
    return false;
}

bool BackgroundProgram::WaitFor(const std::string& path, std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (!Exists(path)) {
        if (!Running() || std::chrono::steady_clock::now() >= until) return Exists(path);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

int BackgroundProgram::Stop(int signal) {
    if (pid_ <= 0) return status_;
    ::kill(pid_, signal);
    int waited = 0;
    ::waitpid(pid_, &waited, 0);
    Ended(waited);
    return status_;
}

BackgroundSim::BackgroundSim(const std::string& program, const std::string& settings, const std::string& ready,
                             const std::vector<std::string>& extra, std::size_t addressSpace)
    : BackgroundProgram(program, [&] {
          std::vector<std::string> args{"--settings-file", settings, "--ready-file", ready, "--quiet", "--for", "60"};
          args.insert(args.end(), extra.begin(), extra.end());
          return args;
      }(), addressSpace) {
    ready_ = WaitFor(ready);
}

}  // namespace vendrel::test
