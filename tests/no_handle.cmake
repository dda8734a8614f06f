# Stands in for curl_easy_init by symbol interposition, which needs the ELF dynamic linker.
if(NOT WIN32)
  vendrel_test(no_handle MODULES core platform parse hitbox twitch niconico youtube LIBS ${CMAKE_DL_LIBS})
endif()
