# sbinfo -r over a bandwidth directory, side by side with a plain C loop over the same files.
os_add_bench(NAME sbinfo_dir SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/sbinfo_dir.cpp LIBS sbgen_writer)
target_compile_definitions(bench_sbinfo_dir PRIVATE SBINFO_PATH="$<TARGET_FILE:sbinfo>")
add_dependencies(bench_sbinfo_dir sbinfo)
