vendrel_test(ustream_oauth MODULES core platform parse ustream)
vendrel_test(ustream_stream MODULES core platform parse ustream)
vendrel_test(ustream_login MODULES core platform parse ustream)
# Stands in for curl_easy_init by symbol interposition, which needs the ELF dynamic linker.
if(NOT WIN32)
  vendrel_test(ustream_no_handle MODULES core platform parse ustream LIBS ${CMAKE_DL_LIBS})
endif()
