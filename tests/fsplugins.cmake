# The page plug-ins through plughost: over HTTP on loopback, and in a headless browser.
pkg_check_modules(FSPLUGINS_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
set(dir ${CMAKE_CURRENT_SOURCE_DIR}/fsplugins)

os_add_e2e_tests(NAME fsplugins_e2e_test
  SOURCES ${dir}/plughost_serve_test.cpp ${dir}/plughost_process.cpp
  LIBS PkgConfig::FSPLUGINS_HTTPLIB
  DEPENDS plughost monweb demoweb)

os_add_e2e_tests(NAME fsplugins_browser_test
  SOURCES ${dir}/browser_test.cpp ${dir}/webdriver.cpp ${dir}/plughost_process.cpp
  LIBS PkgConfig::FSPLUGINS_HTTPLIB
  DEPENDS plughost monweb
  LABEL browser)
