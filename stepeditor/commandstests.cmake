# Where the window tests of the dialog's commands put their screenshots (Windows only).
zv_test_path(stepeditor_screenshots "${CMAKE_BINARY_DIR}/screenshots")
target_compile_definitions(stepeditor_tests PRIVATE "ZV_SCREENSHOT_DIR=\"${stepeditor_screenshots}\"")
