# The Windows packages of the programs, once they are built:
#  - Vesperon-<version>-portable.zip: Vesperon\Bin (the two programs, the console program
#    VesperonCmd and an empty Log folder) and
#    Vesperon\Config, as the programs expect them;
#  - Vesperon-<version>-setup.exe, when NSIS's makensis is found (installer/Vesperon.nsi).
# Both take copies of the programs without their debugging information, staged in package/.
# <version> is the project version; the full version with the build number is inside.
if(NOT TARGET Vesperon OR NOT TARGET VesperonServiceApplication OR NOT TARGET VesperonCmd)
    return()
endif()
set(_stage ${CMAKE_BINARY_DIR}/package/Vesperon)
set(_staged ${_stage}/Bin/Vesperon.exe ${_stage}/Bin/VesperonServiceApplication.exe
    ${_stage}/Bin/VesperonCmd.exe)
add_custom_command(OUTPUT ${_staged}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${_stage}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_stage}/Bin/Log ${_stage}/Config
    COMMAND ${CMAKE_STRIP} --strip-debug -o ${_stage}/Bin/Vesperon.exe $<TARGET_FILE:Vesperon>
    COMMAND ${CMAKE_STRIP} --strip-debug -o ${_stage}/Bin/VesperonServiceApplication.exe
            $<TARGET_FILE:VesperonServiceApplication>
    COMMAND ${CMAKE_STRIP} --strip-debug -o ${_stage}/Bin/VesperonCmd.exe $<TARGET_FILE:VesperonCmd>
    DEPENDS Vesperon VesperonServiceApplication VesperonCmd VERBATIM)

set(VESPERON_PORTABLE_ZIP ${CMAKE_BINARY_DIR}/Vesperon-${PROJECT_VERSION}-portable.zip)
add_custom_command(OUTPUT ${VESPERON_PORTABLE_ZIP}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${VESPERON_PORTABLE_ZIP}
    COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/package
            ${CMAKE_COMMAND} -E tar cf ${VESPERON_PORTABLE_ZIP} --format=zip Vesperon
    DEPENDS ${_staged} VERBATIM)
add_custom_target(vesperon_portable ALL DEPENDS ${VESPERON_PORTABLE_ZIP})

find_program(VESPERON_MAKENSIS makensis)
if(NOT VESPERON_MAKENSIS)
    message(STATUS "makensis not found: the setup program is not built (apt-get install nsis)")
    return()
endif()
add_custom_command(OUTPUT ${VESPERON_GENERATED_DIR}/SetupWelcome.bmp
    COMMAND ${VESPERON_CONVERT} mvg:${VESPERON_ROOT}/installer/SetupWelcome.mvg -type TrueColor
            BMP3:${VESPERON_GENERATED_DIR}/SetupWelcome.bmp
    DEPENDS ${VESPERON_ROOT}/installer/SetupWelcome.mvg VERBATIM)
set(VESPERON_SETUP ${CMAKE_BINARY_DIR}/Vesperon-${PROJECT_VERSION}-setup.exe)
add_custom_command(OUTPUT ${VESPERON_SETUP}
    COMMAND ${VESPERON_MAKENSIS} -V2 -DBIN_DIR=${_stage}/Bin
            -DGENERATED_DIR=${VESPERON_GENERATED_DIR} -DOUTFILE=${VESPERON_SETUP}
            ${VESPERON_ROOT}/installer/Vesperon.nsi
    DEPENDS ${_staged} ${VESPERON_ROOT}/installer/Vesperon.nsi
            ${VESPERON_GENERATED_DIR}/Version.nsh ${VESPERON_GENERATED_DIR}/Vesperon.ico
            ${VESPERON_GENERATED_DIR}/SetupWelcome.bmp
    VERBATIM)
add_custom_target(vesperon_setup ALL DEPENDS ${VESPERON_SETUP})
