# The user manual: Vintaro.pdf, rendered from docs/manual/Vintaro.ms by docs/manual/build.sh
# (groff), and copied beside the plug-in after each build: into the LV2 bundle, into the VST3
# bundle's Resources folder and next to the Standalone program, where the settings menu's
# "Open Manual..." looks for it.
# Include after cmake/VintaroPlugin.cmake.

set (VINTARO_MANUAL_SOURCE ${CMAKE_SOURCE_DIR}/docs/manual/Vintaro.ms)
set (VINTARO_MANUAL_PDF ${CMAKE_BINARY_DIR}/manual/Vintaro.pdf)
find_program (VINTARO_GROFF groff)

if (VINTARO_GROFF)
    add_custom_command (OUTPUT ${VINTARO_MANUAL_PDF}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/manual
        COMMAND bash ${CMAKE_SOURCE_DIR}/docs/manual/build.sh ${VINTARO_MANUAL_PDF}
        DEPENDS ${VINTARO_MANUAL_SOURCE} ${CMAKE_SOURCE_DIR}/docs/manual/build.sh
        COMMENT "Rendering the user manual"
        VERBATIM)
elseif (EXISTS ${CMAKE_SOURCE_DIR}/docs/manual/Vintaro.pdf)
    # Rendered earlier by the set-up script.
    add_custom_command (OUTPUT ${VINTARO_MANUAL_PDF}
        COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/docs/manual/Vintaro.pdf ${VINTARO_MANUAL_PDF}
        DEPENDS ${CMAKE_SOURCE_DIR}/docs/manual/Vintaro.pdf
        VERBATIM)
else()
    message (WARNING "groff is missing (Tools/install-deps.sh installs it): the plug-in is built without its manual")
    return()
endif()

add_custom_target (vintaro_manual ALL DEPENDS ${VINTARO_MANUAL_PDF})

foreach (format LV2 VST3 Standalone)
    set (target Vintaro_${format})

    if (NOT TARGET ${target})
        continue()
    endif()

    if (format STREQUAL "VST3")
        set (destination $<TARGET_FILE_DIR:${target}>/../Resources)
    else()
        set (destination $<TARGET_FILE_DIR:${target}>)
    endif()

    add_dependencies (${target} vintaro_manual)
    add_custom_command (TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E make_directory ${destination}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${VINTARO_MANUAL_PDF} ${destination}/Vintaro.pdf
        VERBATIM)
endforeach()
