# ossm against ossim over 127.0.0.1: one test program per group, sharing the harness.
foreach(name ossm_e2e_test ossm_console_e2e_test ossm_legacy_e2e_test ossm_hostile_e2e_test
             ossm_password_e2e_test ossm_memory_e2e_test)
  os_add_e2e_tests(NAME ${name}
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ossm/${name}.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/ossm/ossm_harness.cpp
    LIBS util
    DEPENDS ossm ossm-exporter ossim)
endforeach()

# The JSON snapshot and the metrics exporter; the last one is scraped by a real Prometheus.
find_package(nlohmann_json REQUIRED)
foreach(name ossm_json_e2e_test ossm_metrics_e2e_test ossm_prometheus_e2e_test)
  os_add_e2e_tests(NAME ${name}
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ossm/${name}.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/ossm/ossm_harness.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/ossm/metrics_harness.cpp
    LIBS util nlohmann_json::nlohmann_json
    DEPENDS ossm ossm-exporter ossim)
endforeach()

# ossm --metrics becoming its exporter program, and what it says when it cannot.
os_add_e2e_tests(NAME ossm_exporter_start_e2e_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ossm/ossm_exporter_start_e2e_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/ossm/ossm_harness.cpp
  LIBS util
  DEPENDS ossm ossm-exporter ossim)

# The live view, read off a tmux pane.
os_add_e2e_tests(NAME ossm_top_e2e_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ossm/ossm_top_e2e_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/ossm/ossm_harness.cpp
  LIBS util
  DEPENDS ossm ossim)

# The exporter's HTTP side against hostile clients.
os_add_e2e_tests(NAME ossm_exporter_guard_e2e_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ossm/ossm_exporter_guard_e2e_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/ossm/ossm_harness.cpp
  LIBS util
  DEPENDS ossm-exporter ossim)

# The exporter at rest beside a server of a million clients.
os_add_e2e_tests(NAME ossm_exporter_idle_e2e_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ossm/ossm_exporter_idle_e2e_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/ossm/ossm_harness.cpp
  LIBS util
  DEPENDS ossm-exporter ossim)

# The shipped Prometheus examples: the alert rules pass their unit tests, the scrape and web
# configurations are valid.
set(PROMETHEUS_EXAMPLES ${CMAKE_SOURCE_DIR}/examples/prometheus)
add_test(NAME prometheus_alert_rules_check COMMAND promtool check rules alerts.yml
         WORKING_DIRECTORY ${PROMETHEUS_EXAMPLES})
add_test(NAME prometheus_alert_rules_test COMMAND promtool test rules alerts_test.yml
         WORKING_DIRECTORY ${PROMETHEUS_EXAMPLES})
add_test(NAME prometheus_web_config_check COMMAND promtool check web-config web-config.yml
         WORKING_DIRECTORY ${PROMETHEUS_EXAMPLES})
add_test(NAME prometheus_scrape_config_check COMMAND promtool check config prometheus.yml
         WORKING_DIRECTORY ${PROMETHEUS_EXAMPLES})
set_tests_properties(prometheus_alert_rules_check prometheus_alert_rules_test
                     prometheus_web_config_check prometheus_scrape_config_check
                     PROPERTIES LABELS e2e TIMEOUT 60)
