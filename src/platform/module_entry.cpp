// The module entry point. The library keeps no per-process or per-thread state that needs
// setting up or tearing down, and libcurl initialises itself with the first handle.
#if defined(_WIN32)
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif
