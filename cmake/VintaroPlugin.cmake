# The plug-in: LV2, VST3 and Standalone, plus AAX when an AAX SDK is named.

set (VINTARO_FORMATS LV2 VST3 Standalone)
if (VINTARO_AAX_SDK)
    juce_set_aax_sdk_path (${VINTARO_AAX_SDK})
    list (APPEND VINTARO_FORMATS AAX)
endif()

juce_add_plugin (Vintaro
    PRODUCT_NAME "Vintaro"
    COMPANY_NAME "Solvane"
    COMPANY_WEBSITE "https://solvane.example"
    VERSION 3.0.0
    PLUGIN_MANUFACTURER_CODE Slvn
    PLUGIN_CODE Vint
    FORMATS ${VINTARO_FORMATS}
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE
    AAX_CATEGORY AAX_ePlugInCategory_EQ AAX_ePlugInCategory_Dynamics AAX_ePlugInCategory_Harmonic
    VST3_CATEGORIES Fx EQ Dynamics
    LV2URI "https://solvane.example/plugins/vintaro"
    LV2_SHARED_LIBRARY_NAME Vintaro)

juce_generate_juce_header (Vintaro)

file (GLOB_RECURSE VINTARO_PLUGIN_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/Source/Processor/*.cpp
    ${CMAKE_SOURCE_DIR}/Source/Editor/*.cpp)
target_sources (Vintaro PRIVATE ${VINTARO_PLUGIN_SOURCES})
target_include_directories (Vintaro PUBLIC
    ${CMAKE_SOURCE_DIR}/Source
    ${CMAKE_SOURCE_DIR}/Source/Processor
    ${CMAKE_SOURCE_DIR}/Source/Editor)

set (VINTARO_JUCE_DEFINITIONS
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
    JucePlugin_LV2URI="https://solvane.example/plugins/vintaro")

target_compile_definitions (Vintaro PUBLIC ${VINTARO_JUCE_DEFINITIONS})

# Embedded art and font (Resources/CMakeLists.txt defines the binary-data targets).
add_subdirectory (${CMAKE_SOURCE_DIR}/Resources ${CMAKE_BINARY_DIR}/Resources)

target_link_libraries (Vintaro
    PRIVATE
        vintaro_resources
        juce::juce_audio_utils
        juce::juce_dsp
    PUBLIC
        vintaro_dsp
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

if (VINTARO_ENABLE_LTO)
    target_link_libraries (Vintaro PRIVATE juce::juce_recommended_lto_flags)
endif()

# Programs that use the processor (tests, the offline host) link the plug-in's shared code
# instead of compiling the JUCE modules once more; this gives them its includes and settings.
function (vintaro_use_shared_code target)
    target_link_libraries (${target} PRIVATE Vintaro)
    target_include_directories (${target} PRIVATE $<TARGET_PROPERTY:Vintaro,INCLUDE_DIRECTORIES>)
    target_compile_definitions (${target} PRIVATE
        $<TARGET_PROPERTY:Vintaro,COMPILE_DEFINITIONS>
        JUCE_STANDALONE_APPLICATION=0)
endfunction()

# Runs after JUCE's own LV2 step has written dsp.ttl (commands of one target run in the order
# they were added): the choice "MetSwi" gets scale points at its plain values, the three
# gain-reduction outputs become readable only, and the empty mail address goes.
if (TARGET Vintaro_LV2)
    add_custom_command (TARGET Vintaro_LV2 POST_BUILD
        COMMAND ${CMAKE_COMMAND} -DTTL=$<TARGET_FILE_DIR:Vintaro_LV2>/dsp.ttl
                "-DCHOICE_PARAMETERS=MetSwi"
                "-DREAD_ONLY_PARAMETERS=GR_20Expander$<SEMICOLON>GR_20Compressor$<SEMICOLON>GR_20Limiter"
                -P ${CMAKE_SOURCE_DIR}/cmake/MendLv2Metadata.cmake
        VERBATIM)
endif()
