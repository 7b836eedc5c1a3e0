# ossm's fleet modes: the metrics exposition and JSON writers over a large snapshot.
os_add_bench(NAME fleet_writers SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fleet_writers.cpp LIBS sysmgr_fleet)
# The live view's model and frames against the console's notices on the client-record path.
os_add_bench(NAME top_view SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/top_view.cpp
             LIBS sysmgr_console sysmgr_top monitor os_testing)
# The exporter watching many churning clusters: bench/exporter_fleet.sh (shell-driven, like
# client_flood.sh; it needs ossm-exporter and ossim built).
# ossm --json against the simulator's client list (json_snapshot.sh), with bench_list_reader,
# which only receives the list, as the yardstick.
add_executable(bench_list_reader ${CMAKE_CURRENT_SOURCE_DIR}/list_reader.c)
set_target_properties(bench_list_reader PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
target_link_libraries(bench_list_reader PRIVATE byte_order)
