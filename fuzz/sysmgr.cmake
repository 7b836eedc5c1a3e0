# Fuzz targets of ossm's fleet modes (the documents are read back with nlohmann-json).
find_package(nlohmann_json REQUIRED)
os_add_fuzzer(NAME fleet_text SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/fleet_text.cpp LIBS sysmgr_fleet nlohmann_json::nlohmann_json)
# The exporter's targets and web configuration files (operators' YAML).
os_add_fuzzer(NAME exporter_config SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/exporter_config.cpp
              LIBS sysmgr_exporter)
