# Event and window triggers, tray icon, service windows, end of the session, command line and
# watchdog of the task service. Included from this folder's CMakeLists.txt.
add_library(zvserviceevents STATIC
    ${CMAKE_CURRENT_LIST_DIR}/eventtrigger.cpp
    ${CMAKE_CURRENT_LIST_DIR}/windowtrigger.cpp
    ${CMAKE_CURRENT_LIST_DIR}/commandline.cpp
    ${CMAKE_CURRENT_LIST_DIR}/watchdog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/endsession.cpp
    ${CMAKE_CURRENT_LIST_DIR}/logoffrunner.cpp
    ${CMAKE_CURRENT_LIST_DIR}/trayicon.cpp
    ${CMAKE_CURRENT_LIST_DIR}/runningview.cpp)
target_link_libraries(zvserviceevents PUBLIC zvtaskmodel zvinterpreter)

target_sources(service_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/tests/eventtrigger_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/windowtrigger_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/commandline_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/watchdog_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/endsession_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/trayicon_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/runningview_test.cpp)
target_link_libraries(service_tests PRIVATE zvserviceevents)

if(ZV_WINDOWS)
    add_library(zvserviceparts STATIC
        ${CMAKE_CURRENT_LIST_DIR}/eventtriggers_win32.cpp
        ${CMAKE_CURRENT_LIST_DIR}/trayicon_win32.cpp
        ${CMAKE_CURRENT_LIST_DIR}/servicewindows_win32.cpp
        ${CMAKE_CURRENT_LIST_DIR}/sessionend_win32.cpp
        ${CMAKE_CURRENT_LIST_DIR}/commandline_win32.cpp
        ${CMAKE_CURRENT_LIST_DIR}/serviceparts_win32.cpp
        ${CMAKE_CURRENT_LIST_DIR}/servicedialogs_win32.cpp
        ${CMAKE_CURRENT_LIST_DIR}/servicethread_win32.cpp)
    target_link_libraries(zvserviceparts PUBLIC zvserviceevents zvinterpreter zvforms shell32 advapi32)
    target_sources(service_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/servicedialogs_win32_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/servicethread_win32_test.cpp)
    target_link_libraries(service_tests PRIVATE zvserviceparts)
endif()
