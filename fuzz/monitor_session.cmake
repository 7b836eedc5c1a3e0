# The protocol-2 session's receive machine over arbitrary server bytes.
if(TARGET monitor)
  os_add_fuzzer(NAME monitor_session2 SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/monitor_session2.cpp LIBS monitor)
endif()
