#include "core/schannel_turn.hpp"

#include <mutex>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace vendrel {
namespace {

bool UnderWine() {
#if defined(_WIN32)
    // Wine's ntdll exports its version; Windows' does not.
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

// Recursive: a handle given up while its thread holds the turn (a failed transfer's handle is
// closed at once) takes the turn again.
std::recursive_mutex& Turns() {
    // Never destroyed: a call may still end while the library is being unloaded.
    static auto* turns = new std::recursive_mutex;
    return *turns;
}

}  // namespace

bool SchannelTakesTurns() {
    static const bool takesTurns = UnderWine();
    return takesTurns;
}

SchannelTurn::SchannelTurn() : held_(SchannelTakesTurns()) {
    if (held_) Turns().lock();
}

SchannelTurn::~SchannelTurn() {
    if (held_) Turns().unlock();
}

}  // namespace vendrel
