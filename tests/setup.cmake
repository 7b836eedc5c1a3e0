# ossetup end to end, through a pseudo-terminal.
os_add_e2e_tests(NAME setup_e2e_test
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/setup/setup_e2e_test.cpp
  LIBS setup_core util
  DEPENDS ossetup)
target_include_directories(setup_e2e_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/setup)

# ossetup unattended: answers files, dry runs, recorded dialogues and a parallel fleet.
os_add_e2e_tests(NAME setup_answers_e2e_test
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/setup/setup_answers_e2e_test.cpp
  DEPENDS ossetup)
