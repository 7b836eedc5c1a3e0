# The README's commands, run from the project's root against the built programs.
if(TARGET ossim AND TARGET ossm AND TARGET plughost AND TARGET ossetup)
  os_add_e2e_tests(NAME readme_e2e_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/readme/readme_e2e_test.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/ossm/child_process.cpp
    DEPENDS ossim ossm sbinfo viewgate plughost ossetup lxevents lximap monweb demoweb)
  target_include_directories(readme_e2e_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/ossm)
endif()
