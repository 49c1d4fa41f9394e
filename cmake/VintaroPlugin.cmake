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

target_sources (Vintaro PRIVATE
    Source/Editor/BaseEditor.cpp
    Source/Editor/DesktopServices.cpp
    Source/Editor/EditorImages.cpp
    Source/Editor/GuiSizeFit.cpp
    Source/Editor/Menu.cpp
    Source/Editor/Parts/About.cpp
    Source/Editor/Parts/DropDown.cpp
    Source/Editor/Parts/EmbeddedFont.cpp
    Source/Editor/Parts/ImageButton.cpp
    Source/Editor/Parts/Knob.cpp
    Source/Editor/Parts/LevelLabel.cpp
    Source/Editor/Parts/Meter.cpp
    Source/Editor/Parts/PresetManager.cpp
    Source/Editor/Parts/Toggle.cpp
    Source/Editor/PluginInfo.cpp
    Source/Editor/PresetExport.cpp
    Source/Editor/ProductLayout.cpp
    Source/Editor/SettingsFile.cpp
    Source/Editor/VintaroEditor.cpp
    Source/Processor/BaseProcessor.cpp
    Source/Processor/FactoryPrograms.cpp
    Source/Processor/ParameterLink.cpp
    Source/Processor/ParameterText.cpp
    Source/Processor/Programs.cpp
    Source/Processor/RegularFileReader.cpp
    Source/Processor/SavedState.cpp
    Source/Processor/VintaroProcessor.cpp)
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
# instead of compiling the JUCE modules once more; this gives them its includes and settings,
# the private ones (such as the JucePlugin_Build_ flags) included. They take every definition
# as the shared code has it: one given a second value would only be redefined.
function (vintaro_use_shared_code target)
    target_link_libraries (${target} PRIVATE Vintaro)
    target_include_directories (${target} PRIVATE $<TARGET_PROPERTY:Vintaro,INCLUDE_DIRECTORIES>)
    target_compile_definitions (${target} PRIVATE $<TARGET_PROPERTY:Vintaro,COMPILE_DEFINITIONS>)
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
