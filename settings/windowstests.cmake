# The window tests of the configuration manager (Windows only).
target_sources(settings_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/settings_win32_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/propertiesdialog_win32_test.cpp)
target_link_libraries(settings_tests PRIVATE zvsettingsui zvuidriver zvuidriver_testmain)
add_dependencies(settings_tests Settings)
zv_test_path(settings_screenshots "${CMAKE_BINARY_DIR}/screenshots")
target_compile_definitions(settings_tests PRIVATE "ZV_SCREENSHOT_DIR=\"${settings_screenshots}\"")
