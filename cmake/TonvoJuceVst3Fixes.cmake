# Two faults of the VST3 plug-in wrapper in JUCE 7.0.5 (Debian's juce-modules-source),
# found by holding our bundles to a strict validation (tests/hosting/strict), mended in
# a copy of the wrapper that our VST3 bundles compile instead of the system's:
#
# - Restoring a state whose trailing private-data length is damaged read outside the
#   state's bytes and crashed the host. The length is now checked against the bytes
#   there are; a state whose length does not fit goes to the plug-in whole, which
#   reads its own framing and refuses what it cannot read.
# - Every audio block copied each bus's channel mapping (a std::vector inside), one
#   heap allocation per block on the audio thread. The mapping is now read in place.
#
# The copy is made at configure time from the system's files; when a JUCE without
# these faults (or with other text there) is found, the system's wrapper is used as it
# is and the strict validation tells whether that is sound.
function(tonvo_mend_juce_vst3_wrapper)
    if(NOT TARGET juce_audio_plugin_client_VST3)
        return()
    endif()

    get_target_property(sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    list(FILTER sources INCLUDE REGEX "/juce_audio_plugin_client_VST3\\.cpp$")
    list(LENGTH sources found)
    if(NOT found EQUAL 1)
        message(STATUS "JUCE VST3 wrapper: its source was not found; built as it is")
        return()
    endif()

    get_filename_component(client_dir "${sources}" DIRECTORY)
    get_filename_component(modules_dir "${client_dir}" DIRECTORY)
    set(wrapper_in "${client_dir}/VST3/juce_VST3_Wrapper.cpp")
    set(common_in "${modules_dir}/juce_audio_processors/format_types/juce_VST3Common.h")
    set(out_dir "${CMAKE_BINARY_DIR}/juce-vst3-wrapper")

    file(READ "${wrapper_in}" wrapper)
    file(READ "${common_in}" common)
    string(REPLACE "\r" "" wrapper "${wrapper}")
    string(REPLACE "\r" "" common "${common}")

    set(state_old [[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);
                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);

                if (privateDataSize > 0)
                    setJucePrivateStateInformation (buffer + size, static_cast<int> (privateDataSize));

                size -= sizeof (uint64);
]])
    set(state_new [[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);

                // TONVO: the length is outside input; the private data and the zero word
                // before it must lie within the state's bytes.
                const auto room = size - jucePrivDataIdentifierSize - sizeof (uint64);

                if (room >= sizeof (uint64) && privateDataSize <= room - sizeof (uint64))
                {
                    size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);

                    if (privateDataSize > 0)
                        setJucePrivateStateInformation (buffer + size, static_cast<int> (privateDataSize));

                    size -= sizeof (uint64);
                }
]])
    set(include_old "#include <juce_audio_processors/format_types/juce_VST3Common.h>")
    set(include_new "#include \"juce_VST3Common.h\"")
    set(mapping_old "            const auto mapping = map[busIndex];\n\n            if (! mapping.isClientActive())")
    set(mapping_new "            const auto& mapping = map[busIndex];   // TONVO: no copy on the audio thread\n\n            if (! mapping.isClientActive())")

    foreach(pair "wrapper|state" "wrapper|include" "common|mapping")
        string(REPLACE "|" ";" pair "${pair}")
        list(GET pair 0 text)
        list(GET pair 1 fix)
        string(FIND "${${text}}" "${${fix}_old}" at)
        if(at EQUAL -1)
            message(STATUS "JUCE VST3 wrapper: '${fix}' is not as in JUCE 7.0.5; built as it is")
            return()
        endif()
        string(REPLACE "${${fix}_old}" "${${fix}_new}" ${text} "${${text}}")
    endforeach()

    file(WRITE "${out_dir}/juce_VST3_Wrapper.cpp.in" "${wrapper}")
    file(WRITE "${out_dir}/juce_VST3Common.h.in" "${common}")
    configure_file("${out_dir}/juce_VST3_Wrapper.cpp.in" "${out_dir}/juce_VST3_Wrapper.cpp" COPYONLY)
    configure_file("${out_dir}/juce_VST3Common.h.in" "${out_dir}/juce_VST3Common.h" COPYONLY)
    file(WRITE "${out_dir}/juce_audio_plugin_client_VST3.cpp.in" "#include \"juce_VST3_Wrapper.cpp\"\n")
    configure_file("${out_dir}/juce_audio_plugin_client_VST3.cpp.in" "${out_dir}/juce_audio_plugin_client_VST3.cpp" COPYONLY)
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${wrapper_in}" "${common_in}")

    # The wrapper's own relative includes ("../utility/...") resolve from its folder.
    set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES
        "${out_dir}/juce_audio_plugin_client_VST3.cpp")
    target_include_directories(juce_audio_plugin_client_VST3 INTERFACE "${client_dir}/VST3")
    message(STATUS "JUCE VST3 wrapper: built from the mended copy in ${out_dir}")
endfunction()

tonvo_mend_juce_vst3_wrapper()
