# ossm's fleet modes: the metrics exposition and JSON writers over a large snapshot.
os_add_bench(NAME fleet_writers SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fleet_writers.cpp LIBS sysmgr_fleet)
