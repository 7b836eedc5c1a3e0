# --help, --version and unknown options of every program.
if(TARGET ossim AND TARGET ossm AND TARGET plughost AND TARGET ossetup AND TARGET sbgen)
  os_add_e2e_tests(NAME options_e2e_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/cli/options_e2e_test.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/ossm/child_process.cpp
    DEPENDS ossim ossm sbinfo viewgate plughost ossetup sbgen)
  target_include_directories(options_e2e_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/ossm)
endif()
