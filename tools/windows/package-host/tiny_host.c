/* The smallest host of the Windows package: no C runtime, only Vendrel.dll through its import
 * library, so that linking it with lld-link (MSVC's command line) proves that Vendrel.lib
 * serves MSVC's linker. Exits 0 when the loaded library is the version of the header. */
#include "vendrel.h"

int __cdecl mainCRTStartup(void) {
    int major = -1, minor = -1, patch = -1;
    const char* text = GetVendrelVersion(&major, &minor, &patch);
    const char* expected = VENDREL_VERSION_STRING;
    if (!text) return 2;
    while (*text && *text == *expected) {
        ++text;
        ++expected;
    }
    if (*text || *expected) return 3;
    return major == VENDREL_VERSION_MAJOR && minor == VENDREL_VERSION_MINOR &&
                   patch == VENDREL_VERSION_PATCH
               ? 0
               : 4;
}
