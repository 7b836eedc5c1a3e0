# Fuzz targets of the format plug-ins: the event text compiler, the event database reader
# and the image-map parser.
os_add_fuzzer(NAME event_text SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/event_text.cpp LIBS lxevents_objects)
os_add_fuzzer(NAME event_db SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/event_db.cpp LIBS lxevents_objects)
os_add_fuzzer(NAME imagemap SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/imagemap.cpp LIBS lximap_objects)
