# Start-up time of every program (--help, or viewgate's three arguments) against a trivial
# C program built here with the same flags. Run in a tree built with OS_STATIC_RUNTIME and in
# one without, it shows what linking the runtime in saves.
add_executable(bench_startup_trivial ${CMAKE_CURRENT_SOURCE_DIR}/startup_trivial.c)
set_target_properties(bench_startup_trivial PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
os_add_bench(NAME startup SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/startup.cpp)
target_compile_definitions(bench_startup PRIVATE
  TRIVIAL_PATH="$<TARGET_FILE:bench_startup_trivial>"
  OSSM_PATH="$<TARGET_FILE:ossm>"
  SBINFO_PATH="$<TARGET_FILE:sbinfo>"
  OSSIM_PATH="$<TARGET_FILE:ossim>"
  VIEWGATE_PATH="$<TARGET_FILE:viewgate>"
  OSSETUP_PATH="$<TARGET_FILE:ossetup>"
  SBGEN_PATH="$<TARGET_FILE:sbgen>"
  PLUGHOST_PATH="$<TARGET_FILE:plughost>")
add_dependencies(bench_startup bench_startup_trivial ossm sbinfo ossim viewgate ossetup sbgen plughost)
