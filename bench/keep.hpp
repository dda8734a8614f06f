#pragma once
// Keeps a value the compiler must compute, as benchmark::DoNotOptimize does, but hands it to
// the barrier as an input only. For a variable, libbenchmark 1.7's DoNotOptimize(T&) under GCC
// is an asm with the in-out operand "+m,r", after which GCC may treat the variable as written
// by the asm and never stored: valgrind found the expat peer's byte count uninitialised after
// its loop, the count then read as 0, the repetition was marked an error, and libbenchmark
// 1.7.1's ComputeStats crashed on it (it reads the statistics of the first repetition, which
// an errored one does not carry). The const overload, an input of "r,m", leaves the variable
// as the code wrote it.
#include <benchmark/benchmark.h>

namespace vendrel::bench {

template <class T>
inline void Keep(const T& value) {
    benchmark::DoNotOptimize(value);
}

}  // namespace vendrel::bench
