# Monitor client speed figures: the session's client burst (bench_client_burst), the
# resident memory per tracked client (bench_client_memory), and the
# end-to-end flood against the simulator (client_flood.sh, with bench_plain_reader as the
# yardstick). See the heads of client_burst.cpp and client_flood.sh.
os_add_bench(NAME client_burst SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/client_burst.cpp LIBS monitor os_testing)
os_add_bench(NAME client_memory SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/client_memory.cpp LIBS monitor os_testing)
add_executable(bench_plain_reader ${CMAKE_CURRENT_SOURCE_DIR}/plain_reader.c)
set_target_properties(bench_plain_reader PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
target_link_libraries(bench_plain_reader PRIVATE byte_order)
# Rebuilding the cluster tree: a deep chain and repeated reports over a wide cluster, from
# the model and through the session.
os_add_bench(NAME server_tree SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/server_tree.cpp LIBS monitor os_testing)
