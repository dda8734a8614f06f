#pragma once

// Per-thread state with a destructor, freed when its thread ends.
//
// A `thread_local` object with a destructor is not safe in a MinGW build: GCC's emulated TLS
// may free the object's storage before the C++ runtime runs its destructor at thread exit, so
// the destructor works on freed (often already reused) memory and corrupts the heap
// (https://gcc.gnu.org/bugzilla/show_bug.cgi?id=80816,
// https://github.com/msys2/MINGW-packages/issues/2519). Such state lives on the heap instead,
// behind a trivially destructible `thread_local` reference, and the system's own per-thread
// key (a fiber-local slot on Windows, a pthread key elsewhere) hands the thread's list of
// values to be released to one function as the thread ends, whatever became of the TLS block.

namespace vendrel::thread_exit {

using Release = void (*)(void* value);

// The most values one thread may have released at its end (the library has two: the call
// report and the transfer slot).
inline constexpr int kMaxReleases = 4;

// Calls `release(value)` when the calling thread ends; the values of one thread are released
// in the reverse order of their asking. A release function must not ask for another. False
// when the thread already has kMaxReleases values, when there is no memory for its list, and
// once the library is being unloaded: the value is then never released.
bool ReleaseAtExit(void* value, Release release);

// Whether the library is being unloaded. On Windows giving back the fiber-local slot then
// releases every thread's values, under the loader lock: a release function that would do
// more than free memory checks this first.
bool Unloading();

}  // namespace vendrel::thread_exit
