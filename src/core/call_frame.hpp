#pragma once
// The frame every export runs its body in: no exception crosses the C boundary. Memory
// exhaustion anywhere in the body becomes ResultOutOfMemory; anything else unexpected
// becomes ResultFailed. The body reads the settings as they were when it started, however
// other threads change them meanwhile.
#include <exception>
#include <new>

#include "core/call_report.hpp"
#include "core/settings.hpp"
#include "vendrel.h"

namespace vendrel {

// Thrown where the library refuses an argument while it builds a request (the reason is in
// the call report by then); the frame gives it back as ResultInvalidArgument.
class ArgumentRefused : public std::exception {
public:
    const char* what() const noexcept override { return "argument refused"; }
};

template <class Body>
int GuardedCall(Body&& body) noexcept {
    try {
        const SettingsPin settings;
        return body();
    } catch (const std::bad_alloc&) {
        return ResultOutOfMemory;
    } catch (const ArgumentRefused&) {
        return ResultInvalidArgument;
    } catch (...) {
        return ResultFailed;
    }
}

// The frame of an export that keeps a call report: the calling thread's report starts
// anew with the export's name, and ends with the result the body gives. A thread that cannot
// be given a report (no memory) does nothing and gets ResultOutOfMemory.
template <class Body>
int ReportedCall(const char* exportName, Body&& body) noexcept {
    if (!report::Begin(exportName)) return ResultOutOfMemory;
    return report::Finish(GuardedCall(body));
}

}  // namespace vendrel
