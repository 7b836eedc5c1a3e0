# Profile files (the installer's setup.ini and text files) are outside input.
os_add_fuzzer(NAME profile SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/profile.cpp LIBS setup_core)
