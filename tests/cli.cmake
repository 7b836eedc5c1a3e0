# --help, --version and unknown options of every program.
os_add_e2e_tests(NAME options_e2e_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/cli/options_e2e_test.cpp
  DEPENDS ossim ossm sbinfo viewgate plughost ossetup sbgen)
# Standard output on /dev/full or a closed pipe: every printing program reports and fails.
os_add_e2e_tests(NAME output_failure_e2e_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/cli/output_failure_e2e_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/ossm/ossm_harness.cpp
  LIBS util
  DEPENDS ossim ossm sbinfo viewgate plughost sbgen lxevents)
target_include_directories(output_failure_e2e_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/ossm)
