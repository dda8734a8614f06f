#pragma once
// Captures what the process writes to its standard output while alive.
#include <string>

namespace vendrel::test {

class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;
    std::string Finish();

private:
    int savedFd_ = -1;
    int pipeRead_ = -1;
    bool finished_ = false;
    std::string captured_;
};

}  // namespace vendrel::test
