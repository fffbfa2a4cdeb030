/*
 * Feeds one extreme float at a time through the prompt builders, starting each value from a fresh
 * QuestionRig so that nothing carries over. channelFullOf makes the channels, the test stores them
 * in the rig, and rig.context() passes that state to the question builders, so the rig has to be
 * filled before the first body is built. The change-line and descriptor functions take their
 * values as arguments instead and share only the joined string.
 */
#include "prompts/ChangeLines.h"
#include "prompts/ChannelQuestion.h"
#include "prompts/MasterQuestions.h"
#include "prompts/MeasurementDescriptors.h"
#include "prompts/OverviewQuestions.h"
#include "tests/prompts/QuestionRig.h"

#include <gtest/gtest.h>

#include <limits>

using tonvo::processor::ChannelMeasurement;

using tonvo::evidence::BandTolerances;

using namespace tonvo::prompts;
using tonvo::test::QuestionRig;

// A Reader's values come from another process and may be anything: every question body,
// change line and descriptor is built from channels full of NaN, infinities and huge
// values without undefined behaviour (the sanitizer tree checks float-to-integer
// conversions), and each body stays a JSON object.

namespace
{
    ChannelMeasurement channelFullOf (float v, const char* name)
    {
        ChannelMeasurement c;
        c.present = true;
        c.channelName = name;
        // Sets the low 20 bits (0xFFFFF), so the values written below are marked as measured and
        // not skipped as missing.
        c.validityMask = (1ull << 20) - 1;
        c.wetnessValid = true;
        c.clipping = true;

        // The braced list deduces one element type, so a field added here must be a float like the
        // others.
        for (auto* f : { &c.displayLufs, &c.integratedLufs, &c.samplePeakDb, &c.activeRmsDb, &c.crestFactorDb,
                         &c.stereoWidth, &c.stereoCorrelation, &c.transientIndexDb, &c.decayTimeMs, &c.pitchHz,
                         &c.pitchStabilityCents, &c.dynamicRangeVariance, &c.thdPercent, &c.oddEvenRatio,
                         &c.spectralFlatness, &c.wetnessTailDb, &c.resonance1Hz, &c.resonance1Db, &c.resonance1Q,
                         &c.resonance2Hz, &c.resonance2Db, &c.resonance2Q })
            *f = v;

        c.bandFraction.fill (v);
        c.bandDb.fill (v);
        return c;
    }
}

TEST (HostileQuestionBodies, EveryBodyAndChangeLineOfExtremeReaderValues)
{
    const float values[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), 1e30f, -1e30f,
                           std::numeric_limits<float>::denorm_min() };

    for (const float v : values)
    {
        QuestionRig rig;
        rig.processor.playing = true;
        rig.processor.lraForPrompts = v;
        rig.processor.master.genre = "Techno";
        rig.tolerances.stemTypes["Shaker"] = "percussion";

        // Loud enough to count as active and to have signal, whatever the other values.
        auto loud = channelFullOf (v, "Shaker");
        loud.displayLufs = -12.0f;
        rig.processor.live (1, loud).live (2, channelFullOf (v, "")).live (3, channelFullOf (v, "Kick"));
        // Channel 2 is nameless both live and frozen, so the question about it meets an empty name
        // whichever record is used.
        rig.state.frozenChannels[2] = channelFullOf (v, "");
        rig.state.stemAdviceEntries.push_back ({ "Shaker", "Cut 2 dB.", 1 });

        // All seven bodies are built before the first one is parsed. A failed parse gives a void
        // var, for which isObject() is false.
        for (const juce::String& body : { buildStemsOverviewQuestion ("all of it", rig.context()),
                                          buildSpectrumQuestion ("all of it", rig.context()),
                                          buildMasteringQuestion ("limiter?", rig.context()),
                                          buildFullMixQuestion ("q", rig.context()),
                                          buildChannelQuestion (1, "what about the eq, punch and reverb", rig.context()),
                                          buildChannelQuestion (2, "the lufs please", rig.context()),
                                          buildChannelQuestion (3, "more reverb", rig.context()) })
            EXPECT_TRUE (juce::JSON::parse (body).isObject()) << v << "\n" << body;

        BandTolerances bands;
        bands.bands.fill ({ -10.0f, -2.0f, -6.0f, true });
        const auto previous = channelFullOf (v, "Kick");
        // Negating v gives the widest swing: 1e30 to -1e30 is a change of -2e30, and infinity to
        // -infinity stays infinite. NaN stays NaN. The next line runs the pair in both directions,
        // so rises and falls are both covered.
        const auto current = channelFullOf (-v, "Kick");
        std::string lines = appendStemChangesBlock (previous, current, bands) + appendStemChangesBlock (current, previous, bands);

        appendBandChangeLines (previous, current, lines, "Sub", v, -v, bands.bands[0]);
        appendGradedChangeLine (lines, "Width", v, -v, 0.03f, "");
        lines += describeStemLevel (v) + describeBodyLength (v) + describeStereoWidthLegacy (v)
               + describeSpectralFlatness (v) + formatBandShare (v, v) + bodyClassName (v) + dynamicsClassName (v);
        // A weak check on purpose of the whole run: the calls above only have to return, and some
        // of them may add nothing.
        EXPECT_FALSE (lines.empty());
    }
}
