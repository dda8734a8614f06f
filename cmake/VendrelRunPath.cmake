# Where the installed command line finds the library: RUNPATH $ORIGIN/../<libdir>, so that
# an installed tree works wherever it is moved, or none at all (VENDREL_INSTALL_RUNPATH=OFF,
# the Debian packages, whose library is in the system's path).
#
# The build tree's program carries the same RUNPATH, and a link <build>/tools/<libdir>
# to the build folder makes it find the library built beside it. CMake's own scheme (an
# absolute build-tree RUNPATH rewritten at install) pads that RUNPATH with a ':', an empty
# entry that the loader reads as the current directory.
option(VENDREL_INSTALL_RUNPATH "Installed programs find the library through \$ORIGIN/../<libdir>" ON)

if(WIN32 OR NOT TARGET vendrel_cli)
  return()
endif()

if(VENDREL_INSTALL_RUNPATH)
  set(_vendrel_runpath "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
else()
  set(_vendrel_runpath "")
endif()
set_target_properties(vendrel_cli PROPERTIES
  INSTALL_RPATH "${_vendrel_runpath}"
  BUILD_WITH_INSTALL_RPATH ON)

get_target_property(_vendrel_cli_dir vendrel_cli BINARY_DIR)
get_target_property(_vendrel_lib_dir vendrel LIBRARY_OUTPUT_DIRECTORY)
if(NOT _vendrel_lib_dir)
  set(_vendrel_lib_dir ${PROJECT_BINARY_DIR})
endif()
get_filename_component(_vendrel_link "${_vendrel_cli_dir}/../${CMAKE_INSTALL_LIBDIR}" ABSOLUTE)
get_filename_component(_vendrel_link_parent "${_vendrel_link}" DIRECTORY)
if(NOT EXISTS "${_vendrel_link}" OR IS_SYMLINK "${_vendrel_link}")
  file(MAKE_DIRECTORY "${_vendrel_link_parent}")
  file(RELATIVE_PATH _vendrel_target "${_vendrel_link_parent}" "${_vendrel_lib_dir}")
  if(_vendrel_target STREQUAL "")
    set(_vendrel_target ".")
  endif()
  file(REMOVE "${_vendrel_link}")
  file(CREATE_LINK "${_vendrel_target}" "${_vendrel_link}" SYMBOLIC)
endif()
