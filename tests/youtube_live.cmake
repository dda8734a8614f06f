vendrel_test(youtube_live MODULES core platform parse youtube)
# Stands in for curl_easy_init by symbol interposition, which needs the ELF dynamic linker.
if(NOT WIN32)
  vendrel_test(youtube_no_handle MODULES core platform parse youtube LIBS ${CMAKE_DL_LIBS})
endif()
