/* A small host program: loads Vendrel the way an encoder does (through the public header
 * and the shared library) and prints what a few exports return. */
#include <stdio.h>
#include <string.h>

#include "vendrel.h"

int main(void) {
    char proxy[256];
    int proxySize = (int)sizeof proxy;
    CdnRecommendationList* list = NULL;
    CdnRecommendationItem item;
    int count = 0;
    int formats = 0;
    int i;
    int rc;

    printf("HelloWorld returned %d\n", HelloWorld());

    printf("SetVendrelProxy(\"\") = %d\n", SetVendrelProxy(""));
    rc = GetVendrelProxy(proxy, &proxySize);
    printf("GetVendrelProxy = %d, proxy \"%s\"\n", rc, proxy);

    rc = GetCdnSupportVideoFormat(8, &formats);
    printf("GetCdnSupportVideoFormat(8) = %d, formats %d\n", rc, formats);
    if (GetCdnRecommendationList(8, 64, &list, &count) == ResultOk) {
        printf("recommended settings for CDN type 8, 1280x720 (%d items):\n", count);
        for (i = 0; i < count; ++i) {
            if (GetCdnRecommendation(list, (unsigned int)i, &item) == ResultOk) {
                printf("  %-30s %s %d\n", item.name, item.required ? "required " : "suggested",
                       item.value);
            }
        }
        FreeCdnRecommendationList(list);
    }
    return 0;
}
