# Keeps the folders in layers: a source file may include headers of its own folder and of the
# folders before it in FOLDERS, never of one after it (a library would then need the program or
# library it serves, and the two could no longer be built or understood one without the other).
# Tests and benchmarks (files under a "tests" or "bench" folder) may also include the test tools.
#
#   cmake -DSOURCE_DIR=<root> "-DFOLDERS=base;forms;..." "-DTOOLS=uidriver;testsupport"
#         "-DEXCEPTIONS=<file>><folder>;..." -P CheckLayers.cmake
#
# Both forms of an include are seen: "settings/x.h" from the root and "../settings/x.h" from the
# including file's folder. Each include that breaks the order is reported on a line of its own;
# the script fails when there is one.
cmake_minimum_required(VERSION 3.20)

if(NOT SOURCE_DIR OR NOT FOLDERS)
    message(FATAL_ERROR "CheckLayers.cmake needs SOURCE_DIR and FOLDERS")
endif()
get_filename_component(root "${SOURCE_DIR}" ABSOLUTE)

set(position 0)
foreach(folder IN LISTS FOLDERS)
    set(rank_${folder} ${position})
    math(EXPR position "${position} + 1")
endforeach()

set(violations 0)
set(checked 0)
foreach(folder IN LISTS FOLDERS)
    if(NOT IS_DIRECTORY "${root}/${folder}")
        continue()
    endif()
    file(GLOB_RECURSE sources RELATIVE "${root}" "${root}/${folder}/*.h" "${root}/${folder}/*.cpp"
        "${root}/${folder}/*.c")
    foreach(source IN LISTS sources)
        math(EXPR checked "${checked} + 1")
        set(test_code OFF)
        if(source MATCHES "/(tests|bench)/")
            set(test_code ON)
        endif()
        get_filename_component(source_dir "${root}/${source}" DIRECTORY)
        file(STRINGS "${root}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" header "${line}")
            # Beside the including file first, as the compiler looks; then from the root.
            if(EXISTS "${source_dir}/${header}")
                get_filename_component(full "${source_dir}/${header}" ABSOLUTE)
                file(RELATIVE_PATH header_path "${root}" "${full}")
            else()
                set(header_path "${header}")
            endif()
            string(REGEX MATCH "^[^/]+" target_folder "${header_path}")
            if(target_folder STREQUAL folder OR NOT DEFINED rank_${target_folder})
                continue()
            endif()
            if(rank_${target_folder} LESS rank_${folder})
                continue()
            endif()
            if(test_code AND target_folder IN_LIST TOOLS)
                continue()
            endif()
            if("${source}>${target_folder}" IN_LIST EXCEPTIONS)
                continue()
            endif()
            message("${source}: includes \"${header}\" of ${target_folder}/, a folder above ${folder}/")
            math(EXPR violations "${violations} + 1")
        endforeach()
    endforeach()
endforeach()

if(violations GREATER 0)
    message(FATAL_ERROR "${violations} include(s) of a folder above the includer; "
        "the order is ZV_FOLDERS in the top CMakeLists.txt")
endif()
message("Checked the includes of ${checked} files: each folder uses only those below it.")
