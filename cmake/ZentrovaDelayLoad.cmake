# System libraries that the programs need only for some steps or commands (a sound, a ping,
# a COM object, a socket) are loaded on first use instead of at start: each one loaded at start
# stays resident in every program for its whole life, the resident task service included.
#
# zv_delay_import(name [file]) makes the imported library zvdelay::<name>: an import library for
# the system library <name>.dll (or the file given, such as winspool.drv), built at configure time from the toolchain's own import library,
# whose calls go through the delay-load helper of the runtime (__delayLoadHelper2). Link it in
# place of the plain library name.
#
# A delay-loaded library that cannot be loaded raises an exception at the first call; every
# library named here is part of every Windows version the programs run on.

function(zv_delay_import name)
    set(file ${name}.dll)
    if(ARGC GREATER 1)
        set(file ${ARGV1})
    endif()
    if(TARGET zvdelay::${name})
        return()
    endif()
    if(NOT ZV_WINDOWS)
        message(FATAL_ERROR "zv_delay_import is for the Windows builds")
    endif()
    # The 32-bit delay-load libraries dlltool makes leave the program's import slots empty (the
    # first call jumps to address 0), so the 32-bit build imports these libraries at start.
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        string(REGEX REPLACE "\\.[^.]*$" "" plain "${file}")
        add_library(zvdelay::${name} INTERFACE IMPORTED GLOBAL)
        set_target_properties(zvdelay::${name} PROPERTIES INTERFACE_LINK_LIBRARIES ${plain})
        return()
    endif()
    string(REGEX REPLACE "(gcc|g\\+\\+)(-posix)?$" "" prefix "${CMAKE_CXX_COMPILER}")
    find_program(ZV_DLLTOOL NAMES ${prefix}dlltool REQUIRED)
    find_program(ZV_NM NAMES ${prefix}nm REQUIRED)
    find_library(ZV_IMPORTLIB_${name} NAMES lib${name}.a REQUIRED)

    # The exports are read from the plain import library: on 32-bit Windows they carry their
    # argument size (PlaySoundA@12), which the DLL itself exports without.
    execute_process(COMMAND ${ZV_NM} -g --defined-only ${ZV_IMPORTLIB_${name}}
                    OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "Could not list the exports of ${ZV_IMPORTLIB_${name}}")
    endif()
    string(REGEX MATCHALL "__imp__?[A-Za-z0-9_@?$]+" imports "${symbols}")
    list(REMOVE_DUPLICATES imports)
    set(def "LIBRARY ${file}\nEXPORTS\n")
    foreach(symbol IN LISTS imports)
        if(CMAKE_SIZEOF_VOID_P EQUAL 4)
            string(REGEX REPLACE "^__imp__" "" export "${symbol}")
        else()
            string(REGEX REPLACE "^__imp_" "" export "${symbol}")
        endif()
        string(APPEND def "${export}\n")
    endforeach()
    set(dir ${CMAKE_BINARY_DIR}/delayload)
    file(MAKE_DIRECTORY ${dir})
    # Made again only when the exports changed: dlltool's output differs from run to run, and a
    # new library on every configure would link every program again.
    set(old_def "")
    if(EXISTS ${dir}/${name}.def)
        file(READ ${dir}/${name}.def old_def)
    endif()
    if(NOT old_def STREQUAL def OR NOT EXISTS ${dir}/lib${name}_delay.a)
        # The .def file is written last, so that a failed run is made again next time.
        file(REMOVE ${dir}/${name}.def)
        file(WRITE ${dir}/${name}.def.new "${def}")
        execute_process(COMMAND ${ZV_DLLTOOL} --kill-at --input-def ${dir}/${name}.def.new --dllname ${file}
                                --output-delaylib ${dir}/lib${name}_delay.a
                        RESULT_VARIABLE rc ERROR_VARIABLE err)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "Could not make the delay-load library of ${name}.dll: ${err}")
        endif()
        file(RENAME ${dir}/${name}.def.new ${dir}/${name}.def)
    endif()
    add_library(zvdelay::${name} STATIC IMPORTED GLOBAL)
    set_target_properties(zvdelay::${name} PROPERTIES IMPORTED_LOCATION ${dir}/lib${name}_delay.a)
endfunction()
