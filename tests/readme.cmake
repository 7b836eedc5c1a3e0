# The README's commands, run from the project's root against the built programs.
os_add_e2e_tests(NAME readme_e2e_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/readme/readme_e2e_test.cpp
  DEPENDS ossim ossm sbinfo viewgate plughost ossetup lxevents lximap monweb demoweb)
