#pragma once

// Per-thread state with a destructor, freed when its thread ends.
//
// A `thread_local` object with a destructor is not safe in a MinGW build: GCC's emulated TLS
// may free the object's storage before the C++ runtime runs its destructor at thread exit, so
// the destructor works on freed (often already reused) memory and corrupts the heap
// (https://gcc.gnu.org/bugzilla/show_bug.cgi?id=80816,
// https://github.com/msys2/MINGW-packages/issues/2519). Such state lives on the heap instead,
// behind a trivially destructible `thread_local` reference, and the system's own per-thread
// key (a fiber-local slot on Windows, a pthread key elsewhere) hands the pointer to its release
// function as the thread ends, whatever became of the TLS block.

namespace vendrel::thread_exit {

using Release = void (*)(void* value);

// Calls `release(value)` when the calling thread ends. One release function per process is
// enough for the library (the call report); a second distinct function is refused (false).
// False too once the library is being unloaded: the value is then never released.
bool ReleaseAtExit(void* value, Release release);

}  // namespace vendrel::thread_exit
