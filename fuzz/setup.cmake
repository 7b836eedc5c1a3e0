# Profile files (the installer's setup.ini and text files) are outside input.
os_add_fuzzer(NAME profile SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/profile.cpp LIBS setup_core)
# Answers files of unattended installs: the parser and the panels' checks (the port probe
# scripted by the test support's environment).
os_add_fuzzer(NAME answers SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/answers.cpp LIBS setup_core os_testing)
