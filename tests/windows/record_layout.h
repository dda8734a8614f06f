/*
 * The layout of every record shared with the host, measured by the compiler at hand:
 * one line per record size and per field offset, for every figure that vendrel.h asserts
 * (the table comes from the header, see tools/windows/gen-smoke-tables.sh). Records that
 * hold a pointer are measured in pointers, so that the lines of a 32-bit and a 64-bit
 * build are equal exactly when the two layouts agree.
 */
#ifndef VENDREL_RECORD_LAYOUT_H
#define VENDREL_RECORD_LAYOUT_H

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "vendrel.h"

#define VENDREL_LAYOUT_LINE 128

typedef struct RecordLayoutLine {
    char text[VENDREL_LAYOUT_LINE];
} RecordLayoutLine;

static size_t record_layout_put(RecordLayoutLine* lines, size_t count, size_t capacity,
                                const char* what, size_t measured, size_t expected,
                                int perPointer) {
    if (count < capacity) {
        const size_t unit = perPointer ? sizeof(void*) : 1;
        snprintf(lines[count].text, sizeof lines[count].text, "%s %lu%s%s", what,
                 (unsigned long)(measured / unit), perPointer ? " pointers" : "",
                 measured == expected ? "" : " (differs from the header)");
    }
    return count + 1;
}

/* Fills up to capacity lines and returns how many there are. */
static size_t record_layout(RecordLayoutLine* lines, size_t capacity) {
    size_t count = 0;
#define VENDREL_LAYOUT_SIZE(type, expected, perPointer) \
    count = record_layout_put(lines, count, capacity, #type " size", sizeof(type), (expected), (perPointer));
#define VENDREL_LAYOUT_FIELD(type, field, expected, perPointer)                                  \
    count = record_layout_put(lines, count, capacity, #type "." #field " offset", offsetof(type, field), \
                              (expected), (perPointer));
#include "layout_table.h"
#undef VENDREL_LAYOUT_SIZE
#undef VENDREL_LAYOUT_FIELD
    return count;
}

#endif
