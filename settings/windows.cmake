# The Windows side of the configuration manager. Included from this folder's CMakeLists.txt.
add_library(zvsettingsui STATIC
    ${CMAKE_CURRENT_LIST_DIR}/mainform_win32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/servicelink_win32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/chooser_win32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/addtaskwizard_win32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/productvalues_win32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/logondialog_win32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/logonpending_win32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/clientstats_win32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/remoteupdateparams_win32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/logonrequests_win32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/propertiesdialog_win32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/securitydialog_win32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/prioritydialog_win32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/depprops_win32.cpp
)
target_sources(zvsettingsui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/mainformlink_win32.cpp)
# Opening the console's push-tasks window from the main window.
target_sources(zvsettingsui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pushopen_win32.cpp)
target_link_libraries(zvsettingsui PUBLIC zvconsoleui)
target_sources(zvsettingsui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/prefsdialog_win32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/constantdialog_win32.cpp ${CMAKE_CURRENT_LIST_DIR}/recentmessageswindow_win32.cpp)
target_link_libraries(zvsettingsui PUBLIC zvsettingscore zvsettingsparts zvtaskmodel_ui zvforms shell32 version advapi32 ole32 user32)
# The step builder, which the main window owns and the properties dialog and the wizard open.
target_link_libraries(zvsettingsui PUBLIC zvstepeditorui)
# The console's registration wizard, which the main window shows.
target_link_libraries(zvsettingsui PUBLIC zvconsolewizard)
# The dial-up entries of the registration form come through the steps' dial-up link.
target_link_libraries(zvsettingsui PUBLIC zvinterpreter zvdelay::comctl32)
enable_language(RC)
add_executable(Settings WIN32 ${CMAKE_CURRENT_LIST_DIR}/main_win32.cpp ${CMAKE_CURRENT_LIST_DIR}/settings.rc)
target_link_libraries(Settings PRIVATE zvsettingsui)
# The step editor, so the step builder can open the step parameter dialog.
target_link_libraries(Settings PRIVATE zvstepeditorui)
zv_ship(Settings)

# The task list of 10,000 tasks beside the load alone (see the top of bench/listbench_win32.cpp).
add_executable(settings_list_bench_win32 ${CMAKE_CURRENT_LIST_DIR}/bench/listbench_win32.cpp)
target_link_libraries(settings_list_bench_win32 PRIVATE zvsettingsui)
