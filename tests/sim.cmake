# vendrel-sim's services in-process, driven through the library's exports. The services'
# library is defined in tools/sim, which is read after this folder, so it is named here
# and resolved when the build is generated. (A build that reads these files without the
# tools, such as the Windows suite, sees the library missing and leaves the test out.)
if(NOT DEFINED VENDREL_TOOLS OR (VENDREL_TOOLS AND EXISTS ${PROJECT_SOURCE_DIR}/tools/sim/CMakeLists.txt))
  vendrel_test(sim MODULES core platform parse twitch hitbox niconico ustream youtube LIBS vendrel_sim_services)
endif()
