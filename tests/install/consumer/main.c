/* A host built against an installed Vendrel. */
#include <vendrel.h>

int main(void) {
    char proxy[256];
    int size = (int)sizeof proxy;
    if (SetVendrelProxy("") != ResultOk) return 1;
    return GetVendrelProxy(proxy, &size) == ResultOk && proxy[0] == '\0' ? 0 : 1;
}
