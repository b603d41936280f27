# The Windows side of the console (zvconsoleui, linked into Settings.exe). Included from this
# folder's CMakeLists.txt.
add_library(zvconsoleui STATIC ${CMAKE_CURRENT_LIST_DIR}/assembledeploy_win32.cpp)
target_link_libraries(zvconsoleui PUBLIC zvconsolecore zvforms zvtaskmodel zvbase user32 zvdelay::comctl32)
list(APPEND console_tests ${CMAKE_CURRENT_LIST_DIR}/tests/assembledeploy_win32_test.cpp)
# The push-tasks and push-status windows.
target_sources(zvconsoleui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pushstatus_win32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pushtasks_win32.cpp)
list(APPEND console_tests ${CMAKE_CURRENT_LIST_DIR}/tests/pushwindows_win32_test.cpp)
# The machine registration wizard, which the main window shows.
add_library(zvconsolewizard STATIC ${CMAKE_CURRENT_LIST_DIR}/netsettingswizard_win32.cpp)
target_link_libraries(zvconsolewizard PUBLIC zvconsolecore zvforms zvtaskmodel zvbase user32 zvdelay::comctl32)
list(APPEND console_tests ${CMAKE_CURRENT_LIST_DIR}/tests/netsettingswizard_win32_test.cpp)
list(APPEND console_test_libs zvconsoleui zvconsolewizard zvtestsupport zvuidriver zvuidriver_testmain)
set(console_locks desktop ZentrovaRegistry)
zv_test_path(console_screenshots "${CMAKE_BINARY_DIR}/screenshots")
set(console_definitions "ZV_SCREENSHOT_DIR=\"${console_screenshots}\"")
