# Checks of the public header that need no test program of their own. Included from
# tests/CMakeLists.txt to register them; run with -P to perform one (MODE selects which).

if(NOT CMAKE_SCRIPT_MODE_FILE)
  # The shared library exports exactly the functions the header declares, less those still
  # listed as pending, and each under its plain C name (a missing VENDREL_API hides it).
  if(UNIX AND NOT APPLE AND CMAKE_NM)
    add_test(NAME library_exports_match_header
      COMMAND ${CMAKE_COMMAND} -DMODE=exports
        -DHEADER=${PROJECT_SOURCE_DIR}/include/vendrel.h
        -DPENDING_DIR=${CMAKE_CURRENT_SOURCE_DIR}/pending
        -DLIBRARY=$<TARGET_FILE:vendrel> -DNM=${CMAKE_NM}
        -P ${CMAKE_CURRENT_LIST_FILE})
  endif()
  # The header compiles cleanly as C99, C11, C++98 and C++17, and in each of them a false
  # layout assertion stops the compilation.
  if(CMAKE_C_COMPILER_ID MATCHES "GNU|Clang" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    add_test(NAME header_assertions_fire
      COMMAND ${CMAKE_COMMAND} -DMODE=assertions
        -DINCLUDE_DIR=${PROJECT_SOURCE_DIR}/include
        -DSOURCE=${CMAKE_CURRENT_SOURCE_DIR}/header_c.c
        -DC_COMPILER=${CMAKE_C_COMPILER} -DCXX_COMPILER=${CMAKE_CXX_COMPILER}
        -P ${CMAKE_CURRENT_LIST_FILE})
  endif()
  return()
endif()

cmake_policy(VERSION 3.18)

if(MODE STREQUAL "exports")
  file(READ ${HEADER} header)
  string(REGEX MATCHALL "VENDREL_CALL[ \t\r\n]+[A-Za-z_][A-Za-z0-9_]*[ \t\r\n]*\\(" found "${header}")
  set(declared)
  foreach(match IN LISTS found)
    string(REGEX REPLACE "VENDREL_CALL[ \t\r\n]+([A-Za-z0-9_]+).*" "\\1" name "${match}")
    list(APPEND declared ${name})
  endforeach()

  # One list per family of exports still to come (tests/pending/<family>.txt).
  file(GLOB pending_lists ${PENDING_DIR}/*.txt)
  set(pending)
  foreach(pending_list IN LISTS pending_lists)
    file(STRINGS ${pending_list} names REGEX "[A-Za-z]")
    list(APPEND pending ${names})
  endforeach()
  list(TRANSFORM pending STRIP)

  execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
    OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot read the symbol table of ${LIBRARY}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
  set(exported)
  foreach(line IN LISTS lines)
    # Names starting with "_" are toolchain and C++ symbols, not ours.
    if(line MATCHES " ([A-Za-z][A-Za-z0-9_]*)$")
      list(APPEND exported ${CMAKE_MATCH_1})
    endif()
  endforeach()

  set(problems)
  foreach(name IN LISTS pending)
    if(NOT name IN_LIST declared)
      list(APPEND problems "${name} is listed as pending but the header does not declare it")
    elseif(name IN_LIST exported)
      list(APPEND problems "${name} is exported now: remove it from its list in tests/pending/")
    endif()
  endforeach()
  foreach(name IN LISTS declared)
    if(NOT name IN_LIST pending AND NOT name IN_LIST exported)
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
