# JUCE from Debian's juce-modules-source, compiled as few times as possible:
#   tonvo_juce_core - the non-GUI modules, for the measurement, evidence and prompt tests;
#   tonvo_juce_gui  - the GUI and audio-processor modules on top, for processor and GUI tests.
# Our own libraries only ever see JUCE's headers (tonvo_juce_config); the final executable
# or plug-in supplies JUCE's compiled code exactly once.
find_package(JUCE CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(TONVO_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg)

# Settings shared by every translation unit that includes a JUCE header. They must be
# identical everywhere, or class layouts would differ between our libraries and JUCE.
add_library(tonvo_juce_config INTERFACE)
target_include_directories(tonvo_juce_config SYSTEM INTERFACE "${JUCE_MODULES_DIR}")
target_compile_definitions(tonvo_juce_config INTERFACE
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_USE_CURL=1
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_INCLUDE_FLAC_CODE=0
    JUCE_INCLUDE_OGGVORBIS_CODE=0
    JUCE_INCLUDE_ZLIB_CODE=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_VST3_CAN_REPLACE_VST2=0)

set(TONVO_JUCE_CORE_MODULES
    juce::juce_core juce::juce_events juce::juce_data_structures
    juce::juce_audio_basics juce::juce_audio_formats juce::juce_cryptography)
set(TONVO_JUCE_GUI_MODULES
    juce::juce_graphics juce::juce_gui_basics juce::juce_gui_extra
    juce::juce_audio_devices juce::juce_audio_processors juce::juce_audio_utils juce::juce_dsp)

# Builds one static library of JUCE module code and re-exports the module flags as
# usage requirements (the modules themselves stay private, so their sources are not
# compiled again by whoever links the library).
function(tonvo_add_juce_bundle name)
    cmake_parse_arguments(ARG "" "" "MODULES;DEFINITIONS;LINK" ${ARGN})
    add_library(${name} STATIC)
    target_link_libraries(${name}
        PRIVATE ${ARG_MODULES}
        PUBLIC tonvo_juce_config ${ARG_LINK})
    target_compile_definitions(${name} PUBLIC ${ARG_DEFINITIONS})
    target_compile_definitions(${name} INTERFACE $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
    set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden)
endfunction()

# Tests drive the message loop by hand (runDispatchLoopUntil), which needs modal loops;
# the plug-ins compile their own JUCE without them.
tonvo_add_juce_bundle(tonvo_juce_core
    MODULES ${TONVO_JUCE_CORE_MODULES}
    DEFINITIONS JUCE_MODAL_LOOPS_PERMITTED=1
    LINK PkgConfig::TONVO_CODECS)
find_package(CURL REQUIRED)
target_link_libraries(tonvo_juce_core PUBLIC CURL::libcurl)

if(TONVO_BUILD_GUI_LIBS)
    # Linux GUI dependencies of juce_gui_basics / juce_gui_extra / juce_audio_devices,
    # and the system libpng and libjpeg that Debian's juce_graphics decodes images with.
    pkg_check_modules(TONVO_GUI_DEPS REQUIRED IMPORTED_TARGET freetype2 alsa x11 xext xinerama xrandr)
    tonvo_add_juce_bundle(tonvo_juce_gui
        MODULES ${TONVO_JUCE_GUI_MODULES}
        DEFINITIONS JUCE_PLUGINHOST_VST3=1 JUCE_JACK=0 JUCE_ALSA=1
        LINK tonvo_juce_core PkgConfig::TONVO_GUI_DEPS juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()
