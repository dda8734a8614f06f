# What `cmake --install` (and `make install PREFIX=... DESTDIR=...`) puts where, in three
# components that the packages follow (cmake/VendrelPackage.cmake):
#   runtime  the shared library (libvendrel.so.MAJOR.MINOR), the licence
#   dev      the header, the linker's libvendrel.so, the CMake package, pkg-config, man3
#   tools    vendrel and vendrel-sim with their man1 pages (the default component)
include(CMakePackageConfigHelpers)

install(TARGETS vendrel EXPORT VendrelTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)

install(EXPORT VendrelTargets NAMESPACE Vendrel::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vendrel COMPONENT dev)

file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/VendrelConfig.cmake.in
"@PACKAGE_INIT@\ninclude(\"\${CMAKE_CURRENT_LIST_DIR}/VendrelTargets.cmake\")\n")
configure_package_config_file(${CMAKE_CURRENT_BINARY_DIR}/VendrelConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/VendrelConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vendrel)
# While the major version is 0 every minor release may change the interface (as the soname
# says), so a request for 0.3 is met by 0.3.x only; from 1.0 on, by any 1.x.
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(_vendrel_compatibility SameMinorVersion)
else()
  set(_vendrel_compatibility SameMajorVersion)
endif()
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/VendrelConfigVersion.cmake
  COMPATIBILITY ${_vendrel_compatibility})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/VendrelConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/VendrelConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vendrel COMPONENT dev)

# The pkg-config file finds its prefix from its own place, so an installed tree can move.
file(RELATIVE_PATH VENDREL_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" VENDREL_PC_TO_PREFIX "${VENDREL_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/vendrel.pc.in ${CMAKE_CURRENT_BINARY_DIR}/vendrel.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vendrel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT dev)

# The licence, the README and the change log beside the library (the Debian packages carry
# them in the form Debian asks for instead).
if(NOT VENDREL_DEBIAN_PACKAGE)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md
    ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
endif()
