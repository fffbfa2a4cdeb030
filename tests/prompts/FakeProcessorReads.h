#pragma once

#include "platform/NumberText.h"
#include "prompts/ProcessorReads.h"

#include <array>
#include <optional>

namespace tonvo::test
{

//==============================================================================
/** A processor whose Reader slots, master analysis, stored snapshots and references a
    case sets by hand; counts its slot reads. Its reference section is the marker
    "REF@" and the anchor with one decimal, so the anchor shows in goldens (and, as
    the processor's, empty without a loaded reference). */
struct FakeProcessorReads final : prompts::ProcessorReads
{
    ChannelMeasurement getChannelMeasurement (int slot) const override
    {
        ++reads;
        return slot >= 0 && slot < 32 ? channels[(std::size_t) slot] : ChannelMeasurement();
    }

    AudioAnalysis getMasterAnalysis() const override                        { return master; }
    std::optional<AudioAnalysis> masteringSnapshot() const override         { return mastering; }
    std::optional<AudioAnalysis> fullMixSnapshot() const override           { return fullMix; }
    std::array<bool, 3> referenceSlotsLoaded() const override               { return references; }

    /** Empty without a loaded reference, as the processor's section is. */
    juce::String buildReferenceTracksSection (float loudnessAnchor) const override
    {
        if (references == std::array<bool, 3> {})
            return {};

        return "REF@" + juce::String (platform::NumberText::fixed (loudnessAnchor, 1));
    }

    juce::String loadApiKey() const override                                { return apiKey; }
    void countLegacyPrompt() override                                       { ++legacyPrompts; }
    juce::String getBaselineMaster() const override                         { return baselineMaster; }

    bool storeBaselineMasterIfEmpty (const juce::String& readings) override
    {
        if (baselineMaster.isNotEmpty())
            return false;

        baselineMaster = readings;
        return true;
    }

    /** Slot `slot` live under the name (empty: a Reader that published none). */
    FakeProcessorReads& live (int slot, const juce::String& name)
    {
        auto& channel = channels[(std::size_t) slot];
        channel.present = true;
        channel.channelName = name;
        return *this;
    }

    /** A stored snapshot whose only reading is its integrated loudness. */
    static AudioAnalysis atLoudness (float integratedLufs)
    {
        AudioAnalysis analysis;
        analysis.integratedLufs = integratedLufs;
        return analysis;
    }

    std::array<ChannelMeasurement, 32> channels;
    AudioAnalysis master;                          ///< the live master analysis
    std::optional<AudioAnalysis> mastering;        ///< the stored Mastering snapshot
    std::optional<AudioAnalysis> fullMix;          ///< the stored Full Mix snapshot
    std::array<bool, 3> references {};            ///< loaded reference slots
    juce::String apiKey { "sk-test" };            ///< the stored key
    int legacyPrompts = 0;                         ///< countLegacyPrompt calls
    juce::String baselineMaster;                   ///< the saved Mastering baseline
    mutable int reads = 0;
};

} // namespace tonvo::test
