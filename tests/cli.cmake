# --help, --version and unknown options of every program.
os_add_e2e_tests(NAME options_e2e_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/cli/options_e2e_test.cpp
  DEPENDS ossim ossm sbinfo viewgate plughost ossetup sbgen)
