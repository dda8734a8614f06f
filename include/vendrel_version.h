/**
 * @file vendrel_version.h
 * @brief The version of the Vendrel interface this header describes.
 *
 * Made from the project version (include/vendrel_version.h.in) and kept in the source
 * tree, so that hosts which compile against the header alone find it too; the build's test
 * `version_header` fails when it no longer matches the project version.
 * GetVendrelVersion tells the version of the library actually loaded; compare the two to
 * find a host built against another version.
 */
#ifndef VENDREL_VERSION_H
#define VENDREL_VERSION_H

/** The major version: while it is 0, every minor release may change the interface. */
#define VENDREL_VERSION_MAJOR 0
/** The minor version. */
#define VENDREL_VERSION_MINOR 3
/** The patch version: fixes that change no interface. */
#define VENDREL_VERSION_PATCH 0
/** The version as text, "MAJOR.MINOR.PATCH", as GetVendrelVersion returns it. */
#define VENDREL_VERSION_STRING "0.3.0"

/** One number that grows with every release: major * 10000 + minor * 100 + patch. */
#define VENDREL_VERSION_NUMBER \
    (VENDREL_VERSION_MAJOR * 10000 + VENDREL_VERSION_MINOR * 100 + VENDREL_VERSION_PATCH)

#endif
