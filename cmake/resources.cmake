# What both programs' resources are made from, derived at every build from one place:
#  - generated/Version.h, and Version.nsh for the installer, from the project version and the
#    build number (cmake/BuildVersion.cmake);
#  - the program icon and the about box's pictures, drawn by ImageMagick from the vector sources
#    in desktop/art.
# VESPERON_RESOURCE_FILES lists them; every .rc of the programs depends on them.
set(VESPERON_BUILD_NUMBER "" CACHE STRING
    "The programs' build number; empty: the number of commits (0 outside a git checkout)")
set(VESPERON_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
set(_version_command ${CMAKE_COMMAND} -DROOT=${VESPERON_ROOT} -DOUT_DIR=${VESPERON_GENERATED_DIR}
    -DPROJECT_VERSION=${PROJECT_VERSION} -DVESPERON_BUILD_NUMBER=${VESPERON_BUILD_NUMBER}
    -P ${VESPERON_ROOT}/cmake/BuildVersion.cmake)
# Once now, so that the header exists for everything configured below; again at every build, so
# that a new commit gives a new build number without configuring again.
execute_process(COMMAND ${_version_command} RESULT_VARIABLE _version_rc)
if(NOT _version_rc EQUAL 0)
    message(FATAL_ERROR "The version header could not be generated")
endif()
add_custom_target(vesperon_version ALL COMMAND ${_version_command}
    BYPRODUCTS ${VESPERON_GENERATED_DIR}/Version.h ${VESPERON_GENERATED_DIR}/Version.nsh
    VERBATIM)
include_directories(${VESPERON_GENERATED_DIR})

find_program(VESPERON_CONVERT NAMES convert)
if(NOT VESPERON_CONVERT)
    message(FATAL_ERROR "ImageMagick's convert draws the program icon and the about box's "
        "pictures: install it (scripts/install-deps.sh, or apt-get install imagemagick)")
endif()
set(_art ${VESPERON_ROOT}/desktop/art)
add_custom_command(OUTPUT ${VESPERON_GENERATED_DIR}/Vesperon.ico
    COMMAND ${VESPERON_CONVERT} -background none mvg:${_art}/Vesperon.mvg
            -define icon:auto-resize=256,48,32,24,16 ${VESPERON_GENERATED_DIR}/Vesperon.ico
    DEPENDS ${_art}/Vesperon.mvg VERBATIM)
foreach(picture AboutBanner AboutProduct)
    add_custom_command(OUTPUT ${VESPERON_GENERATED_DIR}/${picture}.bmp
        COMMAND ${VESPERON_CONVERT} mvg:${_art}/${picture}.mvg -type TrueColor
                BMP3:${VESPERON_GENERATED_DIR}/${picture}.bmp
        DEPENDS ${_art}/${picture}.mvg VERBATIM)
endforeach()
set(VESPERON_RESOURCE_FILES ${VESPERON_GENERATED_DIR}/Version.h
    ${VESPERON_GENERATED_DIR}/Vesperon.ico ${VESPERON_GENERATED_DIR}/AboutBanner.bmp
    ${VESPERON_GENERATED_DIR}/AboutProduct.bmp)
