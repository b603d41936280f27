# The step parameter dialog's commands. Included from this folder's CMakeLists.txt before its test
# program is made. Portable: the browse table, the sorted system lists, the script editor and help
# topics (in zvstepeditor). Windows: the file dialogs, the system lists, the sound preview, the
# keystroke and field menus and the variable and constant picker (zvstepcommands).
target_sources(zvstepeditor PRIVATE ${CMAKE_CURRENT_LIST_DIR}/browsetable.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sortednames.cpp ${CMAKE_CURRENT_LIST_DIR}/editorhelp.cpp)
list(APPEND stepeditor_tests tests/browsetable_test.cpp tests/editorhelp_test.cpp tests/sortednames_test.cpp)
if(ZV_WINDOWS)
    add_library(zvstepcommands STATIC
        ${CMAKE_CURRENT_LIST_DIR}/stepfiledialog_win32.cpp
        ${CMAKE_CURRENT_LIST_DIR}/systemlists_win32.cpp
        ${CMAKE_CURRENT_LIST_DIR}/soundpreview_win32.cpp
        ${CMAKE_CURRENT_LIST_DIR}/selectvar_win32.cpp
        ${CMAKE_CURRENT_LIST_DIR}/stepmenus_win32.cpp
    )
    target_link_libraries(zvstepcommands PUBLIC zvstepeditor zvforms zvinterpreter zvdelay::winmm shell32 ole32 advapi32)
    list(APPEND stepeditor_tests tests/stepcommands_win32_test.cpp tests/stepmenus_win32_test.cpp)
    list(APPEND stepeditor_test_libs zvstepcommands zvuidriver zvuidriver_testmain)
    set(stepeditor_no_main NO_MAIN)
endif()
