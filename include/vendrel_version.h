/*
 * vendrel_version.h - the version of the Vendrel interface this header describes.
 *
 * Written by the build from the project version (include/vendrel_version.h.in); kept in
 * the source tree so that hosts which compile against the header alone find it too.
 * GetVendrelVersion tells the version of the library actually loaded.
 */
#ifndef VENDREL_VERSION_H
#define VENDREL_VERSION_H

#define VENDREL_VERSION_MAJOR 0
#define VENDREL_VERSION_MINOR 1
#define VENDREL_VERSION_PATCH 0
#define VENDREL_VERSION_STRING "0.1.0"

/* One number that grows with every release: major * 10000 + minor * 100 + patch. */
#define VENDREL_VERSION_NUMBER \
    (VENDREL_VERSION_MAJOR * 10000 + VENDREL_VERSION_MINOR * 100 + VENDREL_VERSION_PATCH)

#endif
