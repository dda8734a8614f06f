#include "support/stdout_capture.hpp"

#include <cstdio>

#if defined(_WIN32)
#include <io.h>
#define STDOUT_FILENO 1
#else
#include <unistd.h>
#endif

namespace vendrel::test {

StdoutCapture::StdoutCapture() {
    std::fflush(stdout);
    FILE* file = std::tmpfile();
    pipeRead_ = dup(fileno(file));
    std::fclose(file);
    savedFd_ = dup(STDOUT_FILENO);
    dup2(pipeRead_, STDOUT_FILENO);
}

std::string StdoutCapture::Finish() {
    if (finished_) return captured_;
    finished_ = true;
    std::fflush(stdout);
    dup2(savedFd_, STDOUT_FILENO);
    ::close(savedFd_);
    lseek(pipeRead_, 0, SEEK_SET);
    char buf[4096];
    long n;
    while ((n = ::read(pipeRead_, buf, sizeof buf)) > 0) captured_.append(buf, static_cast<std::size_t>(n));
    ::close(pipeRead_);
    return captured_;
}

StdoutCapture::~StdoutCapture() { Finish(); }

}  // namespace vendrel::test
