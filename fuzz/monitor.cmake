# Fuzz targets of the monitor protocol client.
os_add_fuzzer(NAME monitor_config SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/monitor_config.cpp LIBS monitor)
