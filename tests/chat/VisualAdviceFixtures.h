#pragma once

#include "analyzer/MeasurementRecords.h"
#include "chat/ChatProcessorAccess.h"
#include "tests/evidence/ToleranceFixtures.h"
#include "tests/processor/HandWrittenReaders.h"

#include <functional>

namespace tonvo::test
{

//==============================================================================
/** A tolerance document small enough to read: Techno (also the default genre) with a
    master profile, a kick and a snare profile and a stem hierarchy. The master has no
    harsh band range and the kick no harsh share, so each chart shows one row without
    a target. Every number is exact in binary where a test compares a sum. */
inline constexpr const char* visualToleranceDocument = R"({
    "default_genre": "Techno",
    "stem_type_aliases": { "kick": ["kick"], "bass": ["bass"], "snare": ["snare"] },
    "genres": {
        "Techno": {
            "master": {
                "lufs_integrated": [-14, -10, -12],
                "true_peak": [-2, -0.5, -1],
                "lra": [4, 8, 6],
                "stereo_width": [0.2, 0.6, 0.4],
                "band_db_below_rms": { "sub": [-12, -4, -8], "mud": [-14, -6, -10], "box": [-16, -8, -12],
                                       "mid": [-18, -10, -14], "presence": [-20, -12, -16], "air": [-28, -20, -24] }
            },
            "kick": {
                "lufs_short": [-12, -8, -10],
                "transient_index": [10, 16, 13],
                "attack_ms": [1, 5, 3],
                "decay_ms": [150, 400, 250],
                "fundamental_hz": [40, 80, 60],
                "sub_pct": [10, 25, 18], "mud_pct": [10, 25, 18], "box_pct": [5, 15, 10], "mid_pct": [15, 30, 20],
                "presence_pct": [10, 30, 20], "air_pct": [0, 5, 2]
            },
            "snare": {
                "sub_pct": [0, 10, 5], "mud_pct": [10, 27.5, 15], "mid_pct": [15, 30, 20], "presence_pct": [10, 40, 20]
            },
            "mixing_rules": { "stem_hierarchy_db": { "kick": [-3, -1, -2], "bass": [-4, 2, 0], "snare": [-3, 0, -1] } }
        }
    }
})";

/** The process-wide store answering from the small document for this case; the
    built-in document comes back after it. */
inline void useVisualToleranceDocument()
{
    installReplacementJson (visualToleranceDocument);
    evidence::GenreToleranceStore::instance().load();
    TestSandbox::addResetHook ([] { evidence::GenreToleranceStore::instance().load(); });
}

//==============================================================================
/** A live "Kick" as its Reader publishes it: every card's bit set, band shares with
    sub far over its target and box and mid under theirs. */
inline processor::ChannelMeasurement liveKick()
{
    processor::ChannelMeasurement m;
    m.present = true;
    m.channelName = "Kick";
    m.displayLufs = -10.0f;
    m.transientIndexDb = 12.5f;
    m.transientLevelDb = 18.4f;
    m.attackTimeMs = 3.0f;
    m.lastAttackTimeMs = 6.5f;
    m.decayTimeMs = 180.5f;
    m.lastDecayTimeMs = 181.5f;
    m.pitchHz = 55.5f;
    m.spectralFlatness = 0.123f;
    m.bandFraction = { 0.40f, 0.15f, 0.03f, 0.05f, 0.20f, 0.10f, 0.07f };
    m.bandDb = { -12.3f, -20.0f, -31.5f, -30.0f, -24.0f, -28.0f, -40.0f };
    m.validityMask = analyzer::ValidLoudness | analyzer::ValidTransient | analyzer::ValidAttack | analyzer::ValidDecay | analyzer::ValidPitch | analyzer::ValidSpectralFlatness
                     | analyzer::ValidBands | analyzer::ValidLevel;
    return m;
}

/** Publishes a record's measured fields in a hand-written Reader's slot, as its
    Reader would (the loudness as integrated and momentary value). */
inline void publishRecord (HandWrittenSlot& reader, const processor::ChannelMeasurement& m, double nowMs)
{
    publishByHand (reader.slot, m.channelName.toRawUTF8(), nowMs, [&m] (reader::ChannelSlot& s)
    {
        s.integrated_lufs.store (m.displayLufs);
        s.momentary_lufs.store (m.displayLufs);

        for (size_t band = 0; band < 7; ++band)
        {
            s.band_fraction[band].store (m.bandFraction[band]);
            s.band_db[band].store (m.bandDb[band]);
        }

        s.transient_index_db.store (m.transientIndexDb);
        s.transient_level_db.store (m.transientLevelDb);
        s.attack_time_ms.store (m.attackTimeMs);
        s.last_attack_time_ms.store (m.lastAttackTimeMs);
        s.decay_time_ms.store (m.decayTimeMs);
        s.last_decay_time_ms.store (m.lastDecayTimeMs);
        s.pitch_hz.store (m.pitchHz);
        s.spectral_flatness.store (m.spectralFlatness);
        s.validity_mask.store (m.validityMask);
    });
}

//==============================================================================
/** The processor seam answering each channel read with a record of the test's and
    counting the reads. */
struct RecordingProcessorAccess final : tonvo::chat::ChatProcessorAccess
{
    tonvo::chat::SavedChatLines readSavedChatLines() const override  { return {}; }
    juce::StringArray readDismissedAdvice() const override            { return {}; }
    void writeSavedChatLines (const tonvo::chat::SavedChatLines&) override {}
    void addDismissedTopic (const juce::String&) override {}
    void setSkillLevel (const juce::String&) override {}

    processor::ChannelMeasurement getChannelMeasurement (int slot) override
    {
        ++reads;
        lastSlot = slot;
        return live ? live (slot) : processor::ChannelMeasurement {};
    }

    std::function<processor::ChannelMeasurement (int)> live;
    int reads = 0;
    int lastSlot = -1;
};

} // namespace tonvo::test
