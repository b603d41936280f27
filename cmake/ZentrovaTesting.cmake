# One test program per folder. Natively each test case is its own CTest entry; under Wine
# the whole program is one entry (each Wine start costs far more than a test case).
enable_testing()

if(ZV_WINDOWS)
    # GoogleTest from the sources that the googletest package installs.
    set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    set(ZV_GTEST_LIBS gmock gtest)
    # gtest's entry with each test's start time in the output (uidriver): a program that its time
    # limit stops shows how long its last test had run.
    set(ZV_GTEST_MAIN zvtestmain)
else()
    find_package(GTest REQUIRED)
    set(ZV_GTEST_LIBS GTest::gmock GTest::gtest)
    set(ZV_GTEST_MAIN GTest::gtest_main)
    include(GoogleTest)
endif()

# Test data folder as the test program sees it (Wine maps the Linux root to drive Z:).
function(zv_test_path out path)
    if(ZV_WINDOWS)
        string(REPLACE "/" "\\\\" winpath "${path}")
        set(${out} "Z:${winpath}" PARENT_SCOPE)
    else()
        set(${out} "${path}" PARENT_SCOPE)
    endif()
endfunction()

# zv_add_test_program(name SOURCES ... LIBS ... [LOCKS resource ...] [NO_MAIN] [ARGS ...] [TIMEOUT s]
#                     [PARTS part:filter ...])
# ARGS go to the Windows program's test run (a filter, for one that runs in several parts); TIMEOUT
# is each native test's limit in seconds (300: the native tests run beside a build, at a lower priority).
# PARTS: under Wine the program runs in parts, side by side, each a test entry <name>_<part> with
# the suites its filter names ("Suite.*:Other.*"), in a Wine prefix and a virtual X display of its
# own (so LOCKS do not apply to it: the desktop, the registry and named objects are the part's
# own), and the suites in no part in <name>_other. A part "part*n" runs in n shards
# (<name>_<part>_1 ... _n), its tests dealt out among them in turn (gtest's sharding): only for
# suites whose tests share no file nor server. A part's time limit is 600 s, as an end-to-end
# group's. Give a program parts when its run needs more than a third of its time limit (300 s) on a
# quiet machine: the time of each suite shows in Testing/Temporary/LastTest.log. Parts of one
# program share its work folder.
# The names of the test entries made are in <name>_TESTS afterwards (for more properties).
function(zv_add_test_program name)
    cmake_parse_arguments(ARG "NO_MAIN" "TIMEOUT" "SOURCES;LIBS;LOCKS;ARGS;PARTS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    set(main ${ZV_GTEST_MAIN})
    if(ARG_NO_MAIN)
        set(main "")
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} ${ZV_GTEST_LIBS} ${main})
    zv_test_path(data_dir "${CMAKE_CURRENT_SOURCE_DIR}/data")
    zv_test_path(work_dir "${CMAKE_CURRENT_BINARY_DIR}/work")
    file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/work")
    target_compile_definitions(${name} PRIVATE "ZV_TEST_DATA_DIR=\"${data_dir}\"" "ZV_TEST_WORK_DIR=\"${work_dir}\"")
    if(ZV_WINDOWS AND ARG_PARTS)
        set(in_parts "")
        set(entries "")
        foreach(part IN LISTS ARG_PARTS)
            zv_parse_group("${part}")
            list(APPEND in_parts "${group_filter}")
            zv_add_wine_group(${name}_${group_name} ${name}_${group_name} ${name} "${group_filter}"
                              SHARDS ${group_shards})
            list(APPEND entries ${group_entries})
        endforeach()
        string(JOIN ":" all_parts ${in_parts})
        zv_add_wine_group(${name}_other ${name}_other ${name} "-${all_parts}")
        set(${name}_TESTS ${entries} ${group_entries} PARENT_SCOPE)
    elseif(ZV_WINDOWS)
        add_test(NAME ${name} COMMAND ${name} ${ARG_ARGS})
        # 77: every test case that ran was skipped (tools/wine-run).
        set_tests_properties(${name} PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
        if(ARG_LOCKS)
            set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${ARG_LOCKS}")
        endif()
        set(${name}_TESTS ${name} PARENT_SCOPE)
    else()
        if(NOT ARG_TIMEOUT)
            set(ARG_TIMEOUT 300)
        endif()
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    endif()
endfunction()

# zv_parse_group("name:Suite.*:Other.*" or "name*n:..."): a group of suites as PARTS and the
# end-to-end groups give it, into group_name, group_shards (1 unless given) and group_filter.
function(zv_parse_group spec)
    string(FIND "${spec}" ":" colon)
    string(SUBSTRING "${spec}" 0 ${colon} name)
    math(EXPR first "${colon} + 1")
    string(SUBSTRING "${spec}" ${first} -1 filter)
    set(shards 1)
    if(name MATCHES "^(.*)\\*([0-9]+)$")
        set(name ${CMAKE_MATCH_1})
        set(shards ${CMAKE_MATCH_2})
    endif()
    set(group_name ${name} PARENT_SCOPE)
    set(group_shards ${shards} PARENT_SCOPE)
    set(group_filter "${filter}" PARENT_SCOPE)
endfunction()

# zv_add_wine_group(entry prefix program filter [SHARDS n])
# A test entry that runs the program's tests of the filter (--gtest_filter) under Wine in a prefix
# (<prefix>-wineprefix in the current build folder) and a virtual X display of its own, so that it
# can run beside any other. With SHARDS n, n entries <entry>_1 ... _n, each in a prefix of its own
# (<prefix>-1-wineprefix, ...), the tests dealt out among them in turn (gtest's sharding). Its time
# limit is 600 s; it is started among the first (a group takes far longer than a unit test
# program). A group in which every test case that ran was skipped counts as skipped (exit code
# 77); one in which some were names them at its end. The entries made are in group_entries
# afterwards.
function(zv_add_wine_group entry prefix program filter)
    cmake_parse_arguments(ARG "" "SHARDS" "" ${ARGN})
    if(NOT ARG_SHARDS)
        set(ARG_SHARDS 1)
    endif()
    set(made "")
    foreach(shard RANGE 1 ${ARG_SHARDS})
        set(name ${entry})
        set(dir ${prefix})
        if(ARG_SHARDS GREATER 1)
            set(name ${entry}_${shard})
            set(dir ${prefix}-${shard})
        endif()
        add_test(NAME ${name}
                 COMMAND ${PROJECT_SOURCE_DIR}/tools/with-own-display ${PROJECT_SOURCE_DIR}/e2etests/run-in-own-prefix
                         ${CMAKE_CURRENT_BINARY_DIR}/${dir}-wineprefix $<TARGET_FILE:${program}> --gtest_filter=${filter})
        # 77: every test case that ran was skipped (e2etests/run-in-own-prefix).
        set_tests_properties(${name} PROPERTIES TIMEOUT 600 COST 100 SKIP_RETURN_CODE 77)
        if(ARG_SHARDS GREATER 1)
            math(EXPR index "${shard} - 1")
            set_tests_properties(${name} PROPERTIES ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${index}")
        endif()
        list(APPEND made ${name})
    endforeach()
    set(group_entries ${made} PARENT_SCOPE)
endfunction()

# zv_add_fuzz_target(name SOURCES ... [LIBS ...] SEEDS dir [RSS_MB n] [FLAGS ...] [RUN_OPTIONS ...])
# A libFuzzer target over the given sources and the .cpp sources of LIBS, run for 10 seconds
# as a test. The native configuration builds with gcc, so the target is compiled by one clang
# command; without clang there is none. New inputs go to the build folder's corpus; the seeds
# stay as they are.
function(zv_add_fuzz_target name)
    if(ZV_WINDOWS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "SEEDS;RSS_MB" "SOURCES;LIBS;FLAGS;RUN_OPTIONS" ${ARGN})
    if(NOT ARG_RSS_MB)
        set(ARG_RSS_MB 1024)
    endif()
    find_program(ZV_CLANGXX NAMES clang++ clang++-14)
    if(NOT ZV_CLANGXX)
        return()
    endif()
    set(sources ${ARG_SOURCES})
    foreach(lib IN LISTS ARG_LIBS)
        get_target_property(lib_sources ${lib} SOURCES)
        get_target_property(lib_dir ${lib} SOURCE_DIR)
        foreach(source IN LISTS lib_sources)
            if(source MATCHES "\\.cpp$")
                list(APPEND sources ${lib_dir}/${source})
            endif()
        endforeach()
    endforeach()
    set(exe ${CMAKE_CURRENT_BINARY_DIR}/${name})
    add_custom_command(OUTPUT ${exe}
        COMMAND ${ZV_CLANGXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined ${ARG_FLAGS}
                -I${PROJECT_SOURCE_DIR} ${sources} -o ${exe}
        DEPENDS ${sources}
        COMMENT "Building the ${name} target with clang"
        VERBATIM)
    add_custom_target(${name} ALL DEPENDS ${exe})
    set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
    file(MAKE_DIRECTORY ${corpus})
    add_test(NAME ${name}
             COMMAND ${exe} -max_total_time=10 -rss_limit_mb=${ARG_RSS_MB} ${ARG_RUN_OPTIONS} ${corpus} ${ARG_SEEDS})
    set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endfunction()
