# The Windows side of the push windows, added to zvconsoleui, with their window tests. Included
# from this folder's CMakeLists.txt.
target_sources(zvconsoleui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pushstatus_win32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pushtasks_win32.cpp)
target_link_libraries(zvconsoleui PUBLIC comctl32)
list(APPEND console_tests ${CMAKE_CURRENT_LIST_DIR}/tests/pushwindows_win32_test.cpp)
list(APPEND console_test_libs zvuidriver zvuidriver_testmain)
list(APPEND console_locks ZentrovaRegistry)
zv_test_path(console_screenshots "${CMAKE_BINARY_DIR}/screenshots")
set(console_definitions "ZV_SCREENSHOT_DIR=\"${console_screenshots}\"")
