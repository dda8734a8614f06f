#pragma once
// The seam of the allocation-failure sweep: while a sweep is armed on the calling thread,
// its allocations are counted and the k-th fails. Counted are the library's own (operator
// new and delete in all their forms, and malloc, calloc, realloc and strdup called from the
// library's objects, which the sweep's program links with --wrap) and libcurl's, which go
// through the callbacks InstallCurlAllocators gives curl_global_init_mem. Allocations on
// other threads (the fake servers, libcurl's resolver) and outside an armed stretch are
// never counted. Only the sweep's program links this; the library itself is unchanged.
namespace vendrel::test::allocations {

// Routes libcurl's allocations through the counter. Must run before libcurl is first
// initialised in the process (the library lets curl_easy_init do that with its first
// handle); the sweep's program does it while it starts. False when libcurl refused.
bool InstallCurlAllocators();

// Counts from now on this thread, failing the allocation numbered `failAt` (1 the first);
// 0 counts without failing.
void Arm(long failAt);

// Stop and resume counting between Arm and Disarm, the count kept (the sweep's own work
// between the calls it sweeps is not counted).
void Pause();
void Resume();

// Stops counting; the number of allocations counted since Arm.
long Disarm();

// Whether the allocation numbered failAt was reached (and failed) since Arm.
bool Failed();

}  // namespace vendrel::test::allocations
