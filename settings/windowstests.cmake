# The window tests of the configuration manager (Windows only).
target_sources(settings_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/settings_win32_test.cpp)
target_sources(settings_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/addtaskwizard_win32_test.cpp)
target_sources(settings_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/servicelink_win32_test.cpp)
target_sources(settings_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/prefsdialog_win32_test.cpp)
target_sources(settings_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/propertiesdialog_win32_test.cpp)
target_link_libraries(settings_tests PRIVATE zvsettingsui zvuidriver zvuidriver_testmain zvtestsupport)
add_dependencies(settings_tests Settings)
zv_test_path(settings_screenshots "${CMAKE_BINARY_DIR}/screenshots")
target_compile_definitions(settings_tests PRIVATE "ZV_SCREENSHOT_DIR=\"${settings_screenshots}\"")
# The enterprise log-on windows, against a stand-in task service in a process of its own.
target_sources(settings_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/logon_win32_test.cpp)
add_executable(logonservice_standin ${CMAKE_CURRENT_LIST_DIR}/tests/logonservice_standin.cpp)
target_link_libraries(logonservice_standin PRIVATE zvtestsupport zvtaskmodel)
add_dependencies(settings_tests logonservice_standin)
# Compiled on their own in a unity build: the service link's interface names a method as
# windows.h names a macro (StartService), and a test's helpers share names with another's.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/servicelink_win32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/servicelink_win32_test.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/prefsvalues_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/propertiesdialog_win32_test.cpp
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
