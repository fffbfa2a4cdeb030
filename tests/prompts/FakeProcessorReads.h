#pragma once

#include "platform/NumberText.h"
#include "prompts/ProcessorReads.h"

#include <algorithm>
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
    processor::ChannelMeasurement getChannelMeasurement (int slot) const override
    {
        ++reads;
        return slot >= 0 && slot < 32 ? channels[(std::size_t) slot] : processor::ChannelMeasurement();
    }

    processor::AudioAnalysis getMasterAnalysis() const override             { return master; }
    std::optional<processor::AudioAnalysis> masteringSnapshot() const override { return mastering; }
    std::optional<processor::AudioAnalysis> fullMixSnapshot() const override { return fullMix; }
    std::array<bool, 3> referenceSlotsLoaded() const override               { return references; }

    /** Empty without a loaded reference, as the processor's section is. */
    juce::String buildReferenceTracksSection (float loudnessAnchor) const override
    {
        if (references == std::array<bool, 3> {})
            return {};

        return "REF@" + juce::String (platform::NumberText::fixed (loudnessAnchor, 1));
    }

    bool hasApiKey() const override                                         { return apiKey.isNotEmpty(); }
    void countLegacyPrompt() override                                       { ++legacyPrompts; }
    juce::String getBaselineMaster() const override                         { return baselineMaster; }

    bool storeBaselineMasterIfEmpty (const juce::String& readings) override
    {
        if (baselineMaster.isNotEmpty())
            return false;

        baselineMaster = readings;
        return true;
    }

    juce::String getBaselineStem (int chip) const override   { return baselineStems[chip]; }

    bool storeBaselineStemIfEmpty (int chip, const juce::String& report) override
    {
        if (chip < 0 || chip >= 32)
            return false;

        while (baselineStems.size() < 32)
            baselineStems.add ({});

        if (baselineStems[chip].isNotEmpty())
            return false;

        baselineStems.set (chip, report);
        return true;
    }

    juce::String getBaselineFullMix() const override          { return baselineFullMix; }

    bool storeBaselineFullMixIfEmpty (const juce::String& report) override
    {
        if (baselineFullMix.isNotEmpty())
            return false;

        baselineFullMix = report;
        return true;
    }

    juce::StringArray getDismissedAdvice() const override      { return dismissedAdvice; }
    void storeFullMixSnapshot() override                      { ++fullMixSnapshotsStored; }

    bool isChannelLive (int slot) const override              { return slot >= 0 && slot < 32 && liveSlots[(std::size_t) slot]; }
    bool transportPlaying() const override                    { return playing; }
    juce::String getGenre() const override                    { return genre; }
    juce::String buildCrossChannelMaskingReport() const override { return maskingReport; }
    float masterLraForPrompts() const override                { return lraForPrompts; }

    int countLiveChannels() const override
    {
        return (int) std::count (liveSlots.begin(), liveSlots.end(), true);
    }

    /** Slot `slot` live under the name (empty: a Reader that published none). */
    FakeProcessorReads& live (int slot, const juce::String& name)
    {
        auto& channel = channels[(std::size_t) slot];
        channel.present = true;
        channel.channelName = name;
        liveSlots[(std::size_t) slot] = true;
        return *this;
    }

    /** Slot `slot` live with the record as its summary read. */
    FakeProcessorReads& live (int slot, const processor::ChannelMeasurement& record)
    {
        channels[(std::size_t) slot] = record;
        liveSlots[(std::size_t) slot] = true;
        return *this;
    }

    /** Slot 0 without a Reader once the master played: the master bus stand-in, a
        record that is present though the slot is not live. */
    FakeProcessorReads& masterBusInSlotZero()
    {
        channels[0].present = true;
        channels[0].channelName = "Master Bus";
        channels[0].displayLufs = -12.0f;
        liveSlots[0] = false;
        return *this;
    }

    /** A stored snapshot whose only reading is its integrated loudness. */
    static processor::AudioAnalysis atLoudness (float integratedLufs)
    {
        processor::AudioAnalysis analysis;
        analysis.integratedLufs = integratedLufs;
        return analysis;
    }

    std::array<processor::ChannelMeasurement, 32> channels;
    processor::AudioAnalysis master;               ///< the live master analysis
    std::optional<processor::AudioAnalysis> mastering; ///< the stored Mastering snapshot
    std::optional<processor::AudioAnalysis> fullMix; ///< the stored Full Mix snapshot
    std::array<bool, 3> references {};            ///< loaded reference slots
    juce::String apiKey { "sk-test" };            ///< the stored key
    int legacyPrompts = 0;                         ///< countLegacyPrompt calls
    juce::String baselineMaster;                   ///< the saved Mastering baseline
    juce::StringArray baselineStems;               ///< the saved Stem baselines by chip (may be short)
    juce::String baselineFullMix;                  ///< the saved Full Mix baseline
    juce::StringArray dismissedAdvice;             ///< "name:topic" entries
    int fullMixSnapshotsStored = 0;                ///< storeFullMixSnapshot calls
    std::array<bool, 32> liveSlots {};             ///< slots with a fresh heartbeat
    bool playing = false;                          ///< the host transport
    juce::String genre { "Unknown" };              ///< the selected genre
    juce::String maskingReport { "<masking report>" }; ///< the report, a marker (may be set empty)
    float lraForPrompts = -1.0f;                   ///< the loudness range kept for prompts
    mutable int reads = 0;
};

} // namespace tonvo::test
