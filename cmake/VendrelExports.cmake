# vendrel_export_list(<header> <out-var>): the names of the functions the public header
# declares (every "VENDREL_CALL Name(" in it), in header order. Used by the build's export
# list and by the export check of the tests (tests/check_header.cmake).
function(vendrel_export_list header out_var)
  file(READ ${header} text)
  string(REGEX MATCHALL "VENDREL_CALL[ \t\r\n]+[A-Za-z_][A-Za-z0-9_]*[ \t]*\\(" matches "${text}")
  set(names)
  foreach(match IN LISTS matches)
    string(REGEX REPLACE "VENDREL_CALL[ \t\r\n]+([A-Za-z_][A-Za-z0-9_]*).*" "\\1" name "${match}")
    list(APPEND names ${name})
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${out_var} ${names} PARENT_SCOPE)
  # Re-run the configuration when the header changes, so the list never goes stale (not
  # in a script run by `cmake -P`, which has no configuration).
  if(NOT CMAKE_SCRIPT_MODE_FILE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
  endif()
endfunction()
