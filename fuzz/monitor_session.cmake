# The protocol-2 session's receive machine over arbitrary server bytes, with the console's
# model and displays attached.
os_add_fuzzer(NAME monitor_session2 SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/monitor_session2.cpp
              LIBS sysmgr_console monitor os_testing)

# The protocol-1 and protocol-1.7 sessions' receive machines over arbitrary server bytes.
os_add_fuzzer(NAME monitor_session1 SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/monitor_session1.cpp
              LIBS monitor os_testing)
