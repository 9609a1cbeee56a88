# Writes Version.h and Version.nsh into OUT_DIR from the project version and the build number,
# touching neither when its text is unchanged. The build number is VESPERON_BUILD_NUMBER when it
# is given, else the number of commits in the history of the source tree's git checkout, else 0
# (a source tree that is no git checkout, such as an unpacked archive).
#   cmake -DROOT=<source> -DOUT_DIR=<dir> -DPROJECT_VERSION=<x.y.z> [-DVESPERON_BUILD_NUMBER=<n>]
#         -P BuildVersion.cmake
cmake_minimum_required(VERSION 3.20)
foreach(var ROOT OUT_DIR PROJECT_VERSION)
    if(NOT ${var})
        message(FATAL_ERROR "BuildVersion.cmake: ${var} is not set")
    endif()
endforeach()
string(REPLACE "." ";" _parts "${PROJECT_VERSION}")
list(GET _parts 0 PROJECT_VERSION_MAJOR)
list(GET _parts 1 PROJECT_VERSION_MINOR)
list(GET _parts 2 PROJECT_VERSION_PATCH)

if(NOT "${VESPERON_BUILD_NUMBER}" STREQUAL "")
    set(_source "given")
else()
    set(VESPERON_BUILD_NUMBER 0)
    set(_source "no git checkout")
    find_program(_git git)
    if(_git)
        # Only the checkout whose top is the source tree counts, not one that happens to hold it.
        execute_process(COMMAND ${_git} rev-parse --show-toplevel WORKING_DIRECTORY ${ROOT}
            RESULT_VARIABLE _rc OUTPUT_VARIABLE _top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        file(REAL_PATH "${ROOT}" _root)
        if(_rc EQUAL 0)
            file(REAL_PATH "${_top}" _top)
        endif()
        if(_rc EQUAL 0 AND _top STREQUAL _root)
            execute_process(COMMAND ${_git} rev-list --count HEAD WORKING_DIRECTORY ${ROOT}
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _count OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET)
            if(_rc EQUAL 0 AND _count MATCHES "^[0-9]+$")
                set(VESPERON_BUILD_NUMBER ${_count})
                set(_source "commits")
            endif()
        endif()
    endif()
endif()
if(NOT VESPERON_BUILD_NUMBER MATCHES "^[0-9]+$" OR VESPERON_BUILD_NUMBER GREATER 65535)
    message(FATAL_ERROR "The build number must be a whole number from 0 to 65535, not "
        "\"${VESPERON_BUILD_NUMBER}\"")
endif()
math(EXPR VESPERON_BUILD_NUMBER "${VESPERON_BUILD_NUMBER}")  # no leading zeros

configure_file(${ROOT}/cmake/Version.h.in ${OUT_DIR}/Version.h @ONLY)
configure_file(${ROOT}/cmake/Version.nsh.in ${OUT_DIR}/Version.nsh @ONLY)
if(NOT _source STREQUAL "commits")
    message(STATUS "Build number ${VESPERON_BUILD_NUMBER} (${_source})")
endif()
