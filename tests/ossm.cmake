# ossm against ossim over 127.0.0.1.
if(TARGET ossm AND TARGET ossim)
  os_add_e2e_tests(NAME ossm_e2e_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ossm/ossm_e2e_test.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/ossm/child_process.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/ossm/ossm_harness.cpp
    LIBS util
    DEPENDS ossm ossim)
  os_add_e2e_tests(NAME ossm_console_e2e_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ossm/ossm_console_e2e_test.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/ossm/child_process.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/ossm/ossm_harness.cpp
    LIBS util
    DEPENDS ossm ossim)
  os_add_e2e_tests(NAME ossm_legacy_e2e_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ossm/legacy_e2e_test.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/ossm/child_process.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/ossm/ossm_harness.cpp
    LIBS util
    DEPENDS ossm ossim)
endif()
