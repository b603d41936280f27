# What is installed, and how the shipped programs keep their debug information.
#
# zv_ship(target): installs the program or library into the installation folder (and builds it
# with the target "shipped"), and
# zv_split_debug(target) on it. With ZV_SPLIT_DEBUG (the release presets), the debug information
# of an optimised build is moved into <file>.debug beside the build's output and the program
# keeps only a link to it, so that the loaded image carries no debug sections; the .debug files
# install as the component "debug" (cmake --install <build> --component debug).
option(ZV_SPLIT_DEBUG "Keep the debug information of the shipped programs in separate .debug files" OFF)

function(zv_split_debug target)
    if(NOT ZV_WINDOWS OR NOT ZV_SPLIT_DEBUG)
        return()
    endif()
    if(NOT CMAKE_OBJCOPY)
        message(FATAL_ERROR "ZV_SPLIT_DEBUG needs objcopy for the target's toolchain")
    endif()
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> $<TARGET_FILE:${target}>.debug
        COMMAND ${CMAKE_OBJCOPY} --strip-debug --add-gnu-debuglink=$<TARGET_FILE:${target}>.debug
                $<TARGET_FILE:${target}>
        WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
        COMMENT "Moving the debug information of ${target} into its .debug file"
        VERBATIM)
endfunction()

# Everything zv_ship installs builds with the target "shipped":
#   cmake --build <build> --target shipped && cmake --install <build> --prefix <folder>
if(ZV_WINDOWS AND NOT TARGET shipped)
    add_custom_target(shipped)
endif()

function(zv_ship target)
    if(NOT ZV_WINDOWS)
        return()
    endif()
    add_dependencies(shipped ${target})
    install(TARGETS ${target} RUNTIME DESTINATION . COMPONENT programs ARCHIVE EXCLUDE_FROM_ALL)
    zv_split_debug(${target})
    if(ZV_SPLIT_DEBUG)
        install(FILES $<TARGET_FILE:${target}>.debug DESTINATION debug COMPONENT debug EXCLUDE_FROM_ALL)
    endif()
endfunction()
