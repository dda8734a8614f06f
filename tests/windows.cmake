# The native HTTPS peer of the Windows smoke run (make windows-smoke); a Linux program.
if(NOT WIN32 AND TARGET vendrel_test_support)
  add_executable(smoke_server windows/smoke_server.cpp)
  target_link_libraries(smoke_server PRIVATE vendrel_test_support)
endif()
