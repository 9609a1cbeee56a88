# Static C and C++ runtimes: each .exe runs with no extra DLL.
add_link_options(-static -static-libgcc -static-libstdc++)
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)

include(${VESPERON_ROOT}/cmake/sources.cmake)
file(GLOB VESPERON_WIN32_SOURCES CONFIGURE_DEPENDS ${VESPERON_ROOT}/platform/win32/*.cpp)
vesperon_core_library(vesperon_core ${VESPERON_WIN32_SOURCES})
target_link_libraries(vesperon_core PUBLIC
    user32 gdi32 advapi32 shell32 winmm comctl32 comdlg32 ole32 version wtsapi32 userenv ntdll
    iphlpapi ws2_32 powrprof)

# The installed layout: Vesperon/Bin holds the programs and an empty Log folder,
# Vesperon/Config the event file.
set(VESPERON_BIN_DIR ${CMAKE_BINARY_DIR}/Vesperon/Bin)
file(MAKE_DIRECTORY ${VESPERON_BIN_DIR}/Log ${CMAKE_BINARY_DIR}/Vesperon/Config)

include(${VESPERON_ROOT}/cmake/resources.cmake)

# Our forms layer (windows, dialogs, action lists, controls) on plain Win32 and common controls.
file(GLOB VESPERON_FORMS_SOURCES CONFIGURE_DEPENDS ${VESPERON_ROOT}/platform/forms/*.cpp)
if(VESPERON_FORMS_SOURCES)
    add_library(vesperon_forms STATIC ${VESPERON_FORMS_SOURCES})
    target_link_libraries(vesperon_forms PUBLIC vesperon_core)
endif()
# The desktop program's Win32 layer is a library of its own, so that Windows tests can drive its
# windows; its resources (dialog templates, icons, manifest) are an object library linked into the
# program and into every Windows test, so a test creates the real dialogs.
if(VESPERON_DESKTOP_WIN32_SOURCES)
    add_library(vesperon_desktop_win32 STATIC ${VESPERON_DESKTOP_WIN32_SOURCES})
    target_link_libraries(vesperon_desktop_win32 PUBLIC vesperon_core)
    if(TARGET vesperon_forms)
        target_link_libraries(vesperon_desktop_win32 PUBLIC vesperon_forms)
    endif()
    file(GLOB VESPERON_DESKTOP_RC CONFIGURE_DEPENDS ${VESPERON_ROOT}/desktop/*.rc)
    if(VESPERON_DESKTOP_RC)
        add_library(vesperon_desktop_res OBJECT ${VESPERON_DESKTOP_RC})
        target_include_directories(vesperon_desktop_res PRIVATE ${VESPERON_ROOT}/desktop
            ${VESPERON_ROOT} ${VESPERON_GENERATED_DIR})
        set_source_files_properties(${VESPERON_DESKTOP_RC} PROPERTIES
            OBJECT_DEPENDS "${VESPERON_RESOURCE_FILES}")
    endif()
endif()
set(VESPERON_DESKTOP_ENTRY ${VESPERON_ROOT}/desktop/Vesperon.cpp)
if(EXISTS ${VESPERON_DESKTOP_ENTRY})
    add_executable(Vesperon WIN32 ${VESPERON_DESKTOP_ENTRY})
    # Resource objects go straight into each program: from an archive nothing would pull them.
    if(TARGET vesperon_desktop_res)
        target_sources(Vesperon PRIVATE $<TARGET_OBJECTS:vesperon_desktop_res>)
    endif()
    target_link_libraries(Vesperon PRIVATE vesperon_desktop_win32)
    set_target_properties(Vesperon PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VESPERON_BIN_DIR})
endif()
# The service's Win32 layer is a library of its own, so that Windows tests can link it.
if(VESPERON_SERVICE_WIN32_SOURCES)
    add_library(vesperon_service_win32 STATIC ${VESPERON_SERVICE_WIN32_SOURCES})
    target_link_libraries(vesperon_service_win32 PUBLIC vesperon_core)
endif()
set(VESPERON_SERVICE_ENTRY ${VESPERON_ROOT}/service/VesperonServiceApplication.cpp)
if(EXISTS ${VESPERON_SERVICE_ENTRY})
    file(GLOB VESPERON_SERVICE_RC CONFIGURE_DEPENDS ${VESPERON_ROOT}/service/*.rc)
    add_executable(VesperonServiceApplication ${VESPERON_SERVICE_ENTRY} ${VESPERON_SERVICE_RC})
    if(VESPERON_SERVICE_RC)
        set_source_files_properties(${VESPERON_SERVICE_RC} PROPERTIES
            OBJECT_DEPENDS "${VESPERON_RESOURCE_FILES}")
    endif()
    target_link_libraries(VesperonServiceApplication PRIVATE vesperon_service_win32)
    set_target_properties(VesperonServiceApplication PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${VESPERON_BIN_DIR})
endif()

# The console program for scripts and administrators, beside the other two.
set(VESPERON_CLI_ENTRY ${VESPERON_ROOT}/cli/VesperonCmd.cpp)
if(EXISTS ${VESPERON_CLI_ENTRY})
    file(GLOB VESPERON_CLI_RC CONFIGURE_DEPENDS ${VESPERON_ROOT}/cli/*.rc)
    add_executable(VesperonCmd ${VESPERON_CLI_ENTRY} ${VESPERON_CLI_WIN32_SOURCES}
        ${VESPERON_CLI_RC})
    if(VESPERON_CLI_RC)
        set_source_files_properties(${VESPERON_CLI_RC} PROPERTIES
            OBJECT_DEPENDS "${VESPERON_RESOURCE_FILES}")
    endif()
    target_link_libraries(VesperonCmd PRIVATE vesperon_core)
    set_target_properties(VesperonCmd PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VESPERON_BIN_DIR})
endif()

include(${VESPERON_ROOT}/cmake/package.cmake)

if(NOT BUILD_TESTING)
    return()
endif()

# GoogleTest, cross-built from Debian's sources.
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(t gtest gtest_main gmock gmock_main)
    target_compile_options(${t} PRIVATE -Wno-error)
endforeach()

add_library(vesperon_test_support STATIC ${VESPERON_TEST_SUPPORT_SOURCES})
target_link_libraries(vesperon_test_support PUBLIC vesperon_core gtest gmock)

# One program per Windows test file; helper programs the tests start live in tests/win32/helpers.
file(GLOB WIN_TEST_SOURCES CONFIGURE_DEPENDS ${VESPERON_ROOT}/tests/win32/*_test.cpp)
foreach(src ${WIN_TEST_SOURCES})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE vesperon_test_support gtest_main)
    if(TARGET vesperon_service_win32)
        target_link_libraries(${name} PRIVATE vesperon_service_win32)
    endif()
    if(TARGET vesperon_desktop_win32)
        target_link_libraries(${name} PRIVATE vesperon_desktop_win32)
    endif()
    if(TARGET vesperon_desktop_res)
        target_sources(${name} PRIVATE $<TARGET_OBJECTS:vesperon_desktop_res>)
    endif()
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endforeach()
file(GLOB WIN_HELPER_SOURCES CONFIGURE_DEPENDS ${VESPERON_ROOT}/tests/win32/helpers/*.cpp)
foreach(src ${WIN_HELPER_SOURCES})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE vesperon_core)
    # A helper may drive the desktop program's windows, as the Windows tests do.
    if(TARGET vesperon_desktop_win32)
        target_link_libraries(${name} PRIVATE vesperon_desktop_win32)
    endif()
    if(TARGET vesperon_desktop_res)
        target_sources(${name} PRIVATE $<TARGET_OBJECTS:vesperon_desktop_res>)
    endif()
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endforeach()
