# tonvo_add_plugin(<target>
#     PRODUCT_NAME <name> PLUGIN_CODE <4 chars> FORMATS <VST3 [Standalone]>
#     [COMPANY_NAME <maker> MANUFACTURER_CODE <4 chars>] [VERSION <x.y.z>]
#     SOURCES <files...> LINK <our libraries...> [NEEDS_CURL])
#
# The maker defaults to "TONVO" ("Tnvo") and the version to the project's.
#
# One deliverable on JUCE's plug-in wrappers. The wrapper compiles its own copy of
# JUCE (the plug-in client module needs the plug-in's own definitions); it gets the
# same JUCE settings as our libraries, so class layouts agree, and hidden visibility,
# so that two of our modules loaded into one host keep their own statics.
function(tonvo_add_plugin target)
    cmake_parse_arguments(ARG "NEEDS_CURL" "PRODUCT_NAME;PLUGIN_CODE;COMPANY_NAME;MANUFACTURER_CODE;VERSION"
        "FORMATS;SOURCES;LINK" ${ARGN})
    if(NOT ARG_COMPANY_NAME)
        set(ARG_COMPANY_NAME "TONVO")
    endif()
    if(NOT ARG_MANUFACTURER_CODE)
        set(ARG_MANUFACTURER_CODE Tnvo)
    endif()
    if(NOT ARG_VERSION)
        set(ARG_VERSION "${PROJECT_VERSION}")
    endif()
    if(ARG_NEEDS_CURL)
        set(curl TRUE)
    else()
        set(curl FALSE)
    endif()
    juce_add_plugin(${target}
        PRODUCT_NAME "${ARG_PRODUCT_NAME}"
        COMPANY_NAME "${ARG_COMPANY_NAME}"
        VERSION "${ARG_VERSION}"
        BUNDLE_ID "com.tonvo.${target}"
        PLUGIN_MANUFACTURER_CODE ${ARG_MANUFACTURER_CODE}
        PLUGIN_CODE ${ARG_PLUGIN_CODE}
        FORMATS ${ARG_FORMATS}
        VST3_CATEGORIES Fx Analyzer
        IS_SYNTH FALSE
        NEEDS_MIDI_INPUT FALSE
        NEEDS_MIDI_OUTPUT FALSE
        IS_MIDI_EFFECT FALSE
        EDITOR_WANTS_KEYBOARD_FOCUS TRUE
        NEEDS_CURL ${curl}
        NEEDS_WEB_BROWSER FALSE
        COPY_PLUGIN_AFTER_BUILD FALSE)
    target_sources(${target} PRIVATE ${ARG_SOURCES})
    target_link_libraries(${target}
        PRIVATE ${ARG_LINK}
            juce::juce_audio_utils juce::juce_dsp juce::juce_cryptography juce::juce_gui_extra
            PkgConfig::TONVO_CODECS CURL::libcurl tonvo_warnings
        PUBLIC tonvo_juce_config juce::juce_recommended_config_flags)
    set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
        TONVO_NO_WERROR ON)
endfunction()
