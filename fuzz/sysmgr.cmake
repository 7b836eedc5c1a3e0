# Fuzz targets of ossm's fleet modes.
os_add_fuzzer(NAME fleet_text SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/fleet_text.cpp LIBS sysmgr_fleet)
