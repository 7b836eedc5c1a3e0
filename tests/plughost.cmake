# plughost end to end: the program run as a process over the example files, bad files and a
# plug-in that lacks symbols.
add_library(plughost_partial_plugin MODULE ${CMAKE_CURRENT_SOURCE_DIR}/plughost/partial_plugin.c)
set_target_properties(plughost_partial_plugin PROPERTIES
  PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/plughost)

os_add_e2e_tests(NAME plughost_format_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/plughost/format_modes_test.cpp
  DEPENDS plughost lxevents lximap plughost_partial_plugin)
target_compile_definitions(plughost_format_tests PRIVATE
  PARTIAL_PLUGIN="$<TARGET_FILE:plughost_partial_plugin>")
