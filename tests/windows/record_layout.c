/* Prints the record layout of this build, one figure a line (see record_layout.h). Built
 * natively, its output is what the Windows build of the host-like program compares with. */
#include "record_layout.h"

int main(void) {
    RecordLayoutLine lines[512];
    const size_t count = record_layout(lines, sizeof lines / sizeof lines[0]);
    size_t i;
    if (count > sizeof lines / sizeof lines[0]) {
        fprintf(stderr, "record_layout: more than %lu figures\n", (unsigned long)(sizeof lines / sizeof lines[0]));
        return 1;
    }
    for (i = 0; i < count; ++i) puts(lines[i].text);
    return 0;
}
