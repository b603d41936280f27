# The layer check on a small tree (layers/): exactly the includes of a folder above are reported,
# whichever way they are spelt; the folder's own and lower headers, the test tools in tests and
# the listed exceptions pass.
#   cmake -DCHECK=<CheckLayers.cmake> -P CheckLayersTest.cmake
cmake_minimum_required(VERSION 3.20)
get_filename_component(here "${CMAKE_CURRENT_LIST_FILE}" DIRECTORY)
execute_process(
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${here}/layers "-DFOLDERS=base;forms;taskmodel;testsupport;settings"
        "-DTOOLS=testsupport" "-DEXCEPTIONS=base/allowed.h>settings" -P ${CHECK}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
set(expected
    "forms/tooluse.cpp: includes \"testsupport/t.h\" of testsupport/, a folder above forms/"
    "forms/upward.h: includes \"settings/x.h\" of settings/, a folder above forms/"
    "taskmodel/relative.cpp: includes \"../settings/x.h\" of settings/, a folder above taskmodel/")
string(REPLACE "\n" ";" lines "${output}")
set(reported "")
foreach(line IN LISTS lines)
    if(line MATCHES "^[^ ]+: includes \"")
        list(APPEND reported "${line}")
    endif()
endforeach()
list(SORT reported)
if(result EQUAL 0)
    message(FATAL_ERROR "the check passed a tree with includes of folders above:\n${output}")
endif()
if(NOT reported STREQUAL expected)
    string(REPLACE ";" "\n" reported_text "${reported}")
    string(REPLACE ";" "\n" expected_text "${expected}")
    message(FATAL_ERROR "reported:\n${reported_text}\nexpected:\n${expected_text}\nwhole output:\n${output}")
endif()
if(NOT output MATCHES "3 include\\(s\\) of a folder above")
    message(FATAL_ERROR "no count of the includes found:\n${output}")
endif()
message("The check reports exactly the three includes of a folder above.")
