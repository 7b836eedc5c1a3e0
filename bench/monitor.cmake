# Monitor client speed figures: the session's client burst (bench_client_burst), the
# resident memory per tracked client (bench_client_memory), and the
# end-to-end flood against the simulator (client_flood.sh, with bench_plain_reader as the
# yardstick). See the heads of client_burst.cpp and client_flood.sh.
os_add_bench(NAME client_burst SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/client_burst.cpp LIBS monitor os_testing)
os_add_bench(NAME client_memory SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/client_memory.cpp LIBS monitor os_testing)
add_executable(bench_plain_reader ${CMAKE_CURRENT_SOURCE_DIR}/plain_reader.c)
set_target_properties(bench_plain_reader PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
target_link_libraries(bench_plain_reader PRIVATE byte_order)
# Rebuilding the cluster tree: a deep chain and repeated reports over a wide cluster.
os_add_bench(NAME server_tree SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/server_tree.cpp LIBS monitor)
# Page memory against the C library's allocator in one program (bench_client_alloc; see the
# head of client_alloc.cpp). The family is built twice under two names, on mappings and on
# the allocator, whatever OS_PAGE_MEMORY says; the two users of the family (the id and
# address tables, the client blocks) are built again to call the program's selectors, and
# these objects stand in for the monitor library's own.
foreach(kind Mapped Plain)
  string(TOLOWER ${kind} lower)
  add_library(bench_page_memory_${lower} OBJECT ${CMAKE_SOURCE_DIR}/runtime/page_memory.cpp)
  target_link_libraries(bench_page_memory_${lower} PRIVATE runtime)
  target_compile_definitions(bench_page_memory_${lower} PRIVATE
    OS_PAGE_MEMORY=$<STREQUAL:${kind},Mapped>
    PageMem_Alloc=PageMem${kind}_Alloc PageMem_AllocRaw=PageMem${kind}_AllocRaw
    PageMem_Resize=PageMem${kind}_Resize PageMem_Free=PageMem${kind}_Free)
endforeach()
foreach(use Index:mid_index Block:mblock_chain)
  string(REPLACE ":" ";" pair ${use})
  list(GET pair 0 prefix)
  list(GET pair 1 source)
  add_library(bench_${source}_selected OBJECT ${CMAKE_SOURCE_DIR}/monitor/${source}.cpp)
  target_link_libraries(bench_${source}_selected PRIVATE monitor)
  target_compile_definitions(bench_${source}_selected PRIVATE
    PageMem_Alloc=${prefix}Mem_Alloc PageMem_AllocRaw=${prefix}Mem_AllocRaw
    PageMem_Resize=${prefix}Mem_Resize PageMem_Free=${prefix}Mem_Free)
endforeach()
os_add_bench(NAME client_alloc SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/client_alloc.cpp
  $<TARGET_OBJECTS:bench_page_memory_mapped> $<TARGET_OBJECTS:bench_page_memory_plain>
  $<TARGET_OBJECTS:bench_mid_index_selected> $<TARGET_OBJECTS:bench_mblock_chain_selected>
  LIBS monitor os_testing)
