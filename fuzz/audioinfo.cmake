# The audio file reader over arbitrary bytes.
os_add_fuzzer(NAME sb_file SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/sb_file.cpp LIBS audioinfo)
# The same bytes through sbinfo into its JSON document, read back with nlohmann-json.
find_package(nlohmann_json REQUIRED)
os_add_fuzzer(NAME sbinfo_json SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/sbinfo_json.cpp
              LIBS audioinfo nlohmann_json::nlohmann_json)
