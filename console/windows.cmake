# The Windows side of the console: the push-tasks and push-status windows (zvconsoleui, linked
# into Settings.exe). Included from this folder's CMakeLists.txt.
add_library(zvconsoleui STATIC ${CMAKE_CURRENT_LIST_DIR}/pushstatus_win32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pushtasks_win32.cpp)
target_link_libraries(zvconsoleui PUBLIC zvconsolecore zvforms zvtaskmodel zvbase user32 comctl32)
list(APPEND console_tests ${CMAKE_CURRENT_LIST_DIR}/tests/pushwindows_win32_test.cpp)
list(APPEND console_test_libs zvconsoleui zvtestsupport zvuidriver zvuidriver_testmain)
set(console_locks desktop ZentrovaRegistry)
zv_test_path(console_screenshots "${CMAKE_BINARY_DIR}/screenshots")
set(console_definitions "ZV_SCREENSHOT_DIR=\"${console_screenshots}\"")
