include(CMakePackageConfigHelpers)

install(TARGETS vendrel EXPORT VendrelTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT VendrelTargets NAMESPACE Vendrel::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vendrel)

file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/VendrelConfig.cmake.in
"@PACKAGE_INIT@\ninclude(\"\${CMAKE_CURRENT_LIST_DIR}/VendrelTargets.cmake\")\n")
configure_package_config_file(${CMAKE_CURRENT_BINARY_DIR}/VendrelConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/VendrelConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vendrel)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/VendrelConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/VendrelConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/VendrelConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vendrel)

# The pkg-config file finds its prefix from its own place, so an installed tree can move.
file(RELATIVE_PATH VENDREL_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" VENDREL_PC_TO_PREFIX "${VENDREL_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/vendrel.pc.in ${CMAKE_CURRENT_BINARY_DIR}/vendrel.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vendrel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
