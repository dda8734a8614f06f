#pragma once
// The frame every export runs its body in: no exception crosses the C boundary. Memory
// exhaustion anywhere in the body becomes ResultOutOfMemory; anything else unexpected
// becomes ResultFailed.
#include <new>

#include "vendrel.h"

namespace vendrel {

template <class Body>
int GuardedCall(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return ResultOutOfMemory;
    } catch (...) {
        return ResultFailed;
    }
}

}  // namespace vendrel
