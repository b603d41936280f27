# One test program per folder. Natively each test case is its own CTest entry; under Wine
# the whole program is one entry (each Wine start costs far more than a test case).
enable_testing()

if(ZV_WINDOWS)
    # GoogleTest from the sources that the googletest package installs.
    set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    set(ZV_GTEST_LIBS gmock gtest)
    set(ZV_GTEST_MAIN gtest_main)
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

# zv_add_test_program(name SOURCES ... LIBS ... [LOCKS resource ...] [NO_MAIN] [ARGS ...] [TIMEOUT s])
# ARGS go to the Windows program's test run (a filter, for one that runs in several parts); TIMEOUT
# is each native test's limit in seconds (120).
function(zv_add_test_program name)
    cmake_parse_arguments(ARG "NO_MAIN" "TIMEOUT" "SOURCES;LIBS;LOCKS;ARGS" ${ARGN})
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
    if(ZV_WINDOWS)
        add_test(NAME ${name} COMMAND ${name} ${ARG_ARGS})
        set_tests_properties(${name} PROPERTIES TIMEOUT 300)
        if(ARG_LOCKS)
            set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${ARG_LOCKS}")
        endif()
    else()
        if(NOT ARG_TIMEOUT)
            set(ARG_TIMEOUT 120)
        endif()
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    endif()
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
    set_tests_properties(${name} PROPERTIES TIMEOUT 120)
endfunction()
