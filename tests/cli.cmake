# The command line, run as a subprocess against the fake server; built where the program is.
if(VENDREL_TOOLS AND EXISTS ${PROJECT_SOURCE_DIR}/tools/cli/CMakeLists.txt)
  vendrel_test(cli)
  add_dependencies(test_cli vendrel_cli)
  target_compile_definitions(test_cli PRIVATE VENDREL_CLI_PATH="$<TARGET_FILE:vendrel_cli>")
elseif(COMMAND vendrel_windows_plan)
  vendrel_windows_plan("test_cli: not built (the vendrel command line is not part of this build)")
endif()
