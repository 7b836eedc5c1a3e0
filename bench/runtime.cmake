# Runtime library speed figures.
os_add_bench(NAME fsio SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fsio.cpp LIBS runtime)
