// The library's own small exports.
#include <cstdio>

#include "vendrel.h"

extern "C" VENDREL_API int VENDREL_CALL HelloWorld(void) {
    const int written = std::printf("Hello World from DLL!\n");
    std::fflush(stdout);
    return written;
}
