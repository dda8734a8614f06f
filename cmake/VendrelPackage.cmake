# Debian packages with CPack (`make package`, which configures build-package/ with
# VENDREL_DEBIAN_PACKAGE=ON, CMAKE_INSTALL_PREFIX=/usr and VENDREL_INSTALL_RUNPATH=OFF):
#   libvendrel0.3   the shared library (the package name follows the soname)
#   libvendrel-dev  the header, libvendrel.so, the CMake package, pkg-config, the man3 pages
#                   and the HTML reference
#   vendrel         the command line and the simulator with their man1 pages
# Each carries the licence as its copyright file and a Debian change log; the manual pages
# are compressed as Debian installs them.
set(VENDREL_PACKAGE_RUNTIME libvendrel${VENDREL_SOVERSION})
set(VENDREL_PACKAGE_DEV libvendrel-dev)
set(VENDREL_PACKAGE_TOOLS vendrel)
set(VENDREL_PACKAGE_RELEASE 1)
# The maintainer named in the packages and their change log: set the team's real address
# when packages leave this project.
set(VENDREL_PACKAGE_CONTACT "The Vendrel developers <developers@vendrel.invalid>" CACHE STRING
  "Maintainer of the Debian packages")

if(VENDREL_DEBIAN_PACKAGE AND NOT WIN32)
  # /usr/share/doc/<package>/: copyright (the licence) and changelog.Debian.gz.
  string(TIMESTAMP _vendrel_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  set(_vendrel_doc_stage ${PROJECT_BINARY_DIR}/package-doc)
  file(MAKE_DIRECTORY ${_vendrel_doc_stage})
  file(WRITE ${_vendrel_doc_stage}/copyright
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: Vendrel\n\n"
    "Files: *\nCopyright: 2027 The Vendrel developers\nLicense: Expat\n")
  file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE _vendrel_license)
  # The licence text below "License: Expat", each line indented, blank lines as " .".
  list(REMOVE_AT _vendrel_license 0 1 2 3)
  foreach(_line IN LISTS _vendrel_license)
    if(_line STREQUAL "")
      file(APPEND ${_vendrel_doc_stage}/copyright " .\n")
    else()
      file(APPEND ${_vendrel_doc_stage}/copyright " ${_line}\n")
    endif()
  endforeach()
  file(WRITE ${_vendrel_doc_stage}/changelog.Debian
    "vendrel (${PROJECT_VERSION}-${VENDREL_PACKAGE_RELEASE}) unstable; urgency=medium\n\n"
    "  * Vendrel ${PROJECT_VERSION}; the changes are in changelog.gz.\n\n"
    " -- ${VENDREL_PACKAGE_CONTACT}  ${_vendrel_date}\n")
  find_program(VENDREL_GZIP gzip REQUIRED)
  foreach(_name changelog.Debian)
    execute_process(COMMAND ${VENDREL_GZIP} -9nf ${_vendrel_doc_stage}/${_name})
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${_vendrel_doc_stage}/changelog COPYONLY)
  execute_process(COMMAND ${VENDREL_GZIP} -9nf ${_vendrel_doc_stage}/changelog)

  foreach(_component runtime dev tools)
    string(TOUPPER ${_component} _upper)
    install(FILES ${_vendrel_doc_stage}/copyright ${_vendrel_doc_stage}/changelog.Debian.gz
      ${_vendrel_doc_stage}/changelog.gz
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${VENDREL_PACKAGE_${_upper}}
      COMPONENT ${_component})
  endforeach()

  # Debian installs manual pages compressed; the pages that only lead to another (".so")
  # keep pointing at the uncompressed name, which man resolves.
  foreach(_component tools dev)
    install(CODE "
      file(GLOB_RECURSE _pages \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/*.[13]\")
      foreach(_page IN LISTS _pages)
        execute_process(COMMAND ${VENDREL_GZIP} -9nf \"\${_page}\" RESULT_VARIABLE _rc)
        if(_rc)
          message(FATAL_ERROR \"cannot compress \${_page}\")
        endif()
      endforeach()" COMPONENT ${_component})
  endforeach()
endif()

set(CPACK_PACKAGE_NAME vendrel)
set(CPACK_PACKAGE_VENDOR "The Vendrel developers")
set(CPACK_PACKAGE_CONTACT "${VENDREL_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL runtime dev tools)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VENDREL_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${VENDREL_PACKAGE_RUNTIME})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# The shlibs file names the library package; ldconfig runs through Debian's trigger.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
file(WRITE ${PROJECT_BINARY_DIR}/package-control/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/package-control/triggers)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "Streaming-service client library with a C interface
Vendrel is a library with a C interface that a live-streaming encoder loads
to talk to streaming services: sign-in and tokens, ingest servers and stream
keys, live events, channel title and game, recommended encoder settings and a
TCP latency probe.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${VENDREL_PACKAGE_DEV})
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${VENDREL_PACKAGE_RUNTIME} (= ${PROJECT_VERSION}-${VENDREL_PACKAGE_RELEASE})")
set(CPACK_COMPONENT_DEV_DESCRIPTION
  "Streaming-service client library with a C interface - development files
The header, the CMake package (find_package(Vendrel)), the pkg-config file
and the reference manual (vendrel(3) and HTML) for building hosts of the
Vendrel library.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ${VENDREL_PACKAGE_TOOLS})
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION net)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "${VENDREL_PACKAGE_RUNTIME} (= ${PROJECT_VERSION}-${VENDREL_PACKAGE_RELEASE})")
set(CPACK_COMPONENT_TOOLS_DESCRIPTION
  "Command line and service simulator of the Vendrel library
vendrel calls every function of the Vendrel library from the command line, as
an encoder does; vendrel-sim is a local fake of every service the library
talks to, for trying and testing without a network or real accounts.")

include(CPack)
