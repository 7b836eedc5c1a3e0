# The audio file reader over arbitrary bytes.
os_add_fuzzer(NAME sb_file SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/sb_file.cpp LIBS audioinfo)
