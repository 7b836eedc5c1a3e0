# viewgate run as a process.
os_add_e2e_tests(NAME viewgate_e2e_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/viewgate/viewgate_e2e_test.cpp
  DEPENDS viewgate)
