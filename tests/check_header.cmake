# Checks of the public header that need no test program of their own, run by ctest as
# `cmake -DMODE=<exports|assertions> ... -P check_header.cmake` (registered in
# tests/CMakeLists.txt):
#   exports     the shared library (LIBRARY, read with NM) exports exactly the functions
#               that HEADER declares
#   assertions  the header (INCLUDE_DIR, SOURCE) compiles as C99, C11, C++98 and C++17 with
#               C_COMPILER and CXX_COMPILER, and a false layout assertion stops each
cmake_policy(VERSION 3.18)

if(MODE STREQUAL "exports")
  include(${CMAKE_CURRENT_LIST_DIR}/../cmake/VendrelExports.cmake)
  vendrel_export_list(${HEADER} declared)

  execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
    OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot read the symbol table of ${LIBRARY}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
  set(exported)
  foreach(line IN LISTS lines)
    # Every defined dynamic symbol counts, C++ and toolchain names included: the library's
    # export list lets nothing but the header's functions out.
    if(line MATCHES " ([A-Za-z_][A-Za-z0-9_@.]*)$")
      list(APPEND exported ${CMAKE_MATCH_1})
    endif()
  endforeach()

  set(problems)
  foreach(name IN LISTS declared)
    if(NOT name IN_LIST exported)
      list(APPEND problems "${name} is declared but the library does not export it")
    endif()
  endforeach()
  foreach(name IN LISTS exported)
    if(NOT name IN_LIST declared)
      list(APPEND problems "${name} is exported but the header does not declare it")
    endif()
  endforeach()
  if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "export table and header disagree:\n  ${text}")
  endif()
  list(LENGTH exported count)
  message(STATUS "${count} exports match the header")

elseif(MODE STREQUAL "assertions")
  set(dialects "C:-std=c99" "C:-std=c11" "CXX:-std=c++98" "CXX:-std=c++17")
  foreach(dialect IN LISTS dialects)
    string(REPLACE ":" ";" parts "${dialect}")
    list(GET parts 0 language)
    list(GET parts 1 standard)
    if(language STREQUAL "C")
      set(compile ${C_COMPILER} -x c)
    else()
      set(compile ${CXX_COMPILER} -x c++)
    endif()
    list(APPEND compile ${standard} -fsyntax-only -Wall -Wextra -Wpedantic -Werror
      -I${INCLUDE_DIR} ${SOURCE})
    execute_process(COMMAND ${compile} RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "the header does not compile with ${standard}:\n${errors}")
    endif()
    execute_process(COMMAND ${compile} -DVENDREL_HEADER_C_FALSE_ASSERT
      RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(status EQUAL 0 OR NOT errors MATCHES "deliberately_false")
      message(FATAL_ERROR "a false layout assertion passes with ${standard}:\n${errors}")
    endif()
  endforeach()
  message(STATUS "layout assertions hold and fire in every dialect")

else()
  message(FATAL_ERROR "unknown MODE '${MODE}'")
endif()
