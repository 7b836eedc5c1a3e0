# Small helpers shared by the folders' CMakeLists.txt.

# os_add_unit_tests(NAME name SOURCES a_test.cpp ... LIBS lib ...)
# One GoogleTest program per subsystem folder, each test labelled "unit". Every test program
# links the shared test support (testing/).
function(os_add_unit_tests)
  cmake_parse_arguments(A "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(FUZZ)
    return()
  endif()
  add_executable(${A_NAME} ${A_SOURCES})
  set_target_properties(${A_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} os_testing GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${A_NAME} DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS unit TIMEOUT 120)
endfunction()

# os_add_e2e_tests(NAME name SOURCES ... LIBS ... DEPENDS program ... [LABEL browser])
# A GoogleTest program that runs the built programs; labelled "e2e" (or the label given).
function(os_add_e2e_tests)
  cmake_parse_arguments(A "" "NAME;LABEL" "SOURCES;LIBS;DEPENDS" ${ARGN})
  if(NOT A_LABEL)
    set(A_LABEL e2e)
  endif()
  add_executable(${A_NAME} ${A_SOURCES})
  set_target_properties(${A_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} os_testing GTest::gmock GTest::gtest_main)
  target_compile_definitions(${A_NAME} PRIVATE
    OS_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    OS_PLUGIN_DIR="${OS_PLUGIN_DIR}"
    OS_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(A_DEPENDS)
    add_dependencies(${A_NAME} ${A_DEPENDS})
  endif()
  gtest_discover_tests(${A_NAME} DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS ${A_LABEL} TIMEOUT 300)
endfunction()

# os_add_fuzzer(NAME name SOURCE fuzz/x.cpp LIBS ...)
# Built only in the clang tree (-DFUZZ=ON). The seed corpus is fuzz/corpus/<name>/; ctest
# runs each target briefly over it (label "fuzz"; OS_FUZZ_SECONDS sets the time).
set(OS_FUZZ_SECONDS 15 CACHE STRING "Seconds each fuzz target runs under ctest")
function(os_add_fuzzer)
  cmake_parse_arguments(A "" "NAME;SOURCE" "LIBS" ${ARGN})
  if(NOT FUZZ)
    return()
  endif()
  add_executable(fuzz_${A_NAME} ${A_SOURCE})
  set_target_properties(fuzz_${A_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  target_link_libraries(fuzz_${A_NAME} PRIVATE ${A_LIBS})
  target_link_options(fuzz_${A_NAME} PRIVATE -fsanitize=fuzzer)
  set(work ${CMAKE_BINARY_DIR}/fuzz-corpus/${A_NAME})
  file(MAKE_DIRECTORY ${work})
  add_test(NAME fuzz_${A_NAME}
           COMMAND fuzz_${A_NAME} -max_total_time=${OS_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048
                   -artifact_prefix=${CMAKE_BINARY_DIR}/fuzz/${A_NAME}-
                   ${work} ${CMAKE_SOURCE_DIR}/fuzz/corpus/${A_NAME})
  set_tests_properties(fuzz_${A_NAME} PROPERTIES LABELS fuzz TIMEOUT 300)
endfunction()

# os_add_bench(NAME name SOURCES ... LIBS ...): a Google Benchmark program in build/bench/.
function(os_add_bench)
  cmake_parse_arguments(A "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(FUZZ)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(bench_${A_NAME} ${A_SOURCES})
  set_target_properties(bench_${A_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_libraries(bench_${A_NAME} PRIVATE ${A_LIBS} benchmark::benchmark)
endfunction()

# os_add_plugin(NAME name SOURCES ... LIBS ...): a shared object loaded by the server,
# build/plugins/<name>.so, no "lib" prefix, only explicitly exported symbols visible.
function(os_add_plugin)
  cmake_parse_arguments(A "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_library(${A_NAME} MODULE ${A_SOURCES})
  set_target_properties(${A_NAME} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${OS_PLUGIN_DIR}
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(A_LIBS)
    target_link_libraries(${A_NAME} PRIVATE ${A_LIBS})
  endif()
  install(TARGETS ${A_NAME} LIBRARY DESTINATION ${OS_INSTALL_PLUGINDIR})
endfunction()

# os_add_program(NAME name SOURCES ... LIBS ... [SHARED_CXX_RUNTIME]): a program in
# build/bin/, installed.
# Programs link the shared C++ runtime, as a distribution ships them. With OS_STATIC_RUNTIME
# a program carries its own copy instead (-static-libstdc++ -static-libgcc), except one that
# says SHARED_CXX_RUNTIME because it links a C++ shared library or loads C++ plug-ins: two
# copies of the runtime must never meet across a library boundary. The sanitizer and fuzz
# trees keep the shared runtime everywhere.
function(os_add_program)
  cmake_parse_arguments(A "SHARED_CXX_RUNTIME" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  if(A_LIBS)
    target_link_libraries(${A_NAME} PRIVATE ${A_LIBS})
  endif()
  if(OS_STATIC_RUNTIME AND NOT A_SHARED_CXX_RUNTIME AND NOT SANITIZE AND NOT FUZZ)
    target_link_options(${A_NAME} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  install(TARGETS ${A_NAME} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
