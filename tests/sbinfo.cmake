# sbinfo run as a process over files made by the generator; its JSON read back with
# nlohmann-json.
find_package(nlohmann_json REQUIRED)
os_add_e2e_tests(NAME sbinfo_e2e_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/sbinfo/sbinfo_e2e_test.cpp
          ${CMAKE_SOURCE_DIR}/audioinfo/sb_test_util.cpp
  LIBS runtime sbgen_writer nlohmann_json::nlohmann_json
  DEPENDS sbinfo sbgen)
target_include_directories(sbinfo_e2e_test PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/sbinfo ${CMAKE_SOURCE_DIR}/audioinfo)
