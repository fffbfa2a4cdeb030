/*
 * Follows an Analyze baseline through a project save and reload, for a single stem and for the
 * full mix. Hand-written Readers publish channels, an Analyze sends them and leaves its report in
 * the session, and the saved state is loaded into a second processor with its own Readers. A new
 * chat there must send the restored baseline on its first Analyze, then compare with that run
 * instead. Each body is read as strict JSON, and a last case covers a mix with no live Reader.
 */
#include "processor/SettingsStore.h"
#include "prompts/AntiPatternFlags.h"
#include "prompts/FullMixAnalyze.h"
#include "prompts/StemAnalyze.h"
#include "prompts/adapter/TonvoProcessorReads.h"
#include "tests/processor/HandWrittenReaders.h"
#include "tests/prompts/RecordingTextRequestChat.h"
#include "tests/support/StrictJsonQuery.h"

#include <gtest/gtest.h>

using tonvo::reader::ChannelSlot;
using tonvo::reader::ChannelSlotMemory;

using tonvo::analyzer::ValidBands;
using tonvo::analyzer::ValidDecay;
using tonvo::analyzer::ValidDynamics;
using tonvo::analyzer::ValidLevel;
using tonvo::analyzer::ValidLoudness;
using tonvo::analyzer::ValidStereo;
using tonvo::analyzer::ValidTransient;

using namespace tonvo::prompts;
using tonvo::processor::SettingsStore;
using tonvo::test::HandWrittenSlot;
using tonvo::test::LinkRig;
using tonvo::test::RecordingTextRequestChat;

namespace
{
    /** The string the expression picks from the body, read as strict JSON. */
    std::string strictly (const juce::String& body, const std::string& expression)
    {
        // A failed query is recorded without stopping the test, and the caller then compares
        // whatever result holds.
        std::string result, problem;
        EXPECT_TRUE (tonvo::test::queryStrictJson (body.toStdString(), expression, result, problem))
            << problem << "\n" << body;
        return result;
    }

    // The test name holds a two-byte character, so the bytes have to be decoded as UTF-8 before
    // they are compared with juce strings.
    juce::String text (const std::string& utf8)   { return juce::String::fromUTF8 (utf8.data(), (int) utf8.size()); }

    /** A Reader's channel as its engine would publish a 12 s take of it. */
    void publishChannel (HandWrittenSlot& reader, const char* name, float integrated, double nowMs)
    {
        // The levels hang together for any loudness: at -16 the sample peak is -6 and the active
        // RMS -19, which gives the fixed crest factor of 13.
        tonvo::test::publishByHand (reader.slot, name, nowMs, [integrated] (ChannelSlot& s)
        {
            s.integrated_lufs.store (integrated);
            s.momentary_lufs.store (integrated + 1.0f);
            s.sample_peak_db.store (integrated + 10.0f);
            s.active_rms_db.store (integrated - 3.0f);
            s.crest_factor_db.store (13.0f);

            for (int band = 0; band < 7; ++band)
            {
                // The shares sum to one: 0.4 for band 1 and 0.1 for each of the other six.
                s.band_fraction[band].store (band == 1 ? 0.4f : 0.1f);
                // Levels fall by 1 dB per band; at -16 they run from -24 in band 0 to -30 in band
                // 6.
                s.band_db[band].store (integrated - 8.0f - (float) band);
            }

            s.stereo_width.store (0.4f);
            s.stereo_correlation.store (0.7f);
            s.transient_index_db.store (6.0f);
            s.decay_time_ms.store (180.0f);
            s.dynamic_range_variance.store (4.0f);
            s.capture_seconds.store (12.0f);
            // The mask names the groups filled in above. True peak is neither stored nor marked
            // valid.
            s.validity_mask.store (ValidLevel | ValidLoudness | ValidBands | ValidDynamics | ValidTransient
                                   | ValidStereo | ValidDecay);
        });
    }

    /** A second main processor with Readers of its own on the same clock, as after the
        project was reopened. */
    struct ReopenedProject
    {
        ReopenedProject()
        {
            // EXPECT is used because gtest's ASSERT macros cannot be used in a constructor.
            EXPECT_TRUE (readers.openForWriting());
            rig.processor->countLiveChannels();
        }

        // Must be declared before readers, whose initializer takes the block name from it. Members
        // are built in this order and destroyed in reverse, so the rig also outlives the Readers.
        tonvo::test::ProcessorRig rig;
        ChannelSlotMemory readers { rig.blockName.get() };
    };

    // Quotes, a tab, a backslash and a two-byte character, but no carriage return, so the name can
    // be compared whole with what the body holds.
    const char* hostileName = "Lead \"Vox\"\t\\ \xC3\xA9";
}

TEST (AnalyzeBaselinesOverTheProcessor, AStemBaselineTravelsWithTheProjectAndIsSentOnItsFirstAnalyze)
{
    ASSERT_TRUE (SettingsStore::writeApiKey ("sk-sandbox-XYZ"));

    LinkRig link;
    HandWrittenSlot vocal (link.readers, 2);
    vocal.claim (43, link.clock.nowMs());
    publishChannel (vocal, hostileName, -16.0f, link.clock.nowMs());

    // One dismissal is for this stem and one for another channel, and both are kept in the same
    // session.
    link.processor.session().addDismissedAdvice (juce::String::fromUTF8 (hostileName) + ":reverb");
    link.processor.session().addDismissedAdvice ("Kick:sub");

    TonvoProcessorReads reads (link.processor);
    const auto& tolerances = PromptTolerances::processWide();
    RecordingTextRequestChat chat;
    runStemAnalyze (chat, reads, tolerances, 2, "Pop");

    ASSERT_FALSE (chat.stepsFrom ("start").empty()) << "the request was handed over";
    EXPECT_FALSE (chat.body.contains ("sk-sandbox-XYZ"));
    EXPECT_EQ (strictly (chat.body, "doc['tonvo']['kind'] + '|' + doc['tonvo']['slots']['stem_name']"),
               std::string ("analyze|") + hostileName);
    // The real alias table decides whether the name has a stem type (an empty one is left out).
    const std::string typed = tolerances.stemTypeFor (text (hostileName)).isNotEmpty() ? ",stem_type" : "";
    // No baseline slot yet: this first Analyze is the one that creates the baseline.
    EXPECT_EQ (strictly (chat.body, "','.join(doc['tonvo']['slots'])"), "stem_name" + typed + ",dismissed");
    // Index 3 skips the three lines that come before the first dismissed item. The channel name
    // and its colon are gone from the item.
    EXPECT_EQ (strictly (chat.body, "doc['tonvo']['slots']['dismissed'].split('\\n')[3]"), "- reverb");

    const auto baseline = link.processor.session().getBaselineStem (2);
    ASSERT_TRUE (baseline.isNotEmpty());
    // The message is the stored baseline between an opening line and the anti-pattern flags. The
    // flags are worked out from the frozen channel and are not part of the baseline.
    EXPECT_EQ (text (strictly (chat.body, "doc['messages'][-1]['content']")),
               "Analyze this stem:\n\n" + baseline.removeCharacters ("\r")
                   + juce::String (appendStemAntiPatternFlags (chat.state.frozenChannels.at (2), text (hostileName), "Pop",
                                                               tolerances)));
    EXPECT_TRUE (baseline.contains (juce::String ("Current measurements for ") + text (hostileName) + ":\n"));

    juce::MemoryBlock saved;
    link.processor.getStateInformation (saved);

    ReopenedProject reopened;
    reopened.rig.processor->setStateInformation (saved.getData(), (int) saved.getSize());
    // Compared before any Analyze runs in the reopened project, so the text can only have come
    // from the saved state.
    EXPECT_EQ (reopened.rig.processor->session().getBaselineStem (2), baseline);

    HandWrittenSlot again (reopened.readers, 2);
    again.claim (44, link.clock.nowMs());
    // At -12 instead of -16 the stem now reads 4 dB louder, so its new report differs from the
    // saved one. Otherwise the later check that the baseline was kept would prove nothing.
    publishChannel (again, hostileName, -12.0f, link.clock.nowMs());

    TonvoProcessorReads reopenedReads (*reopened.rig.processor);
    // A new chat has no earlier Analyze to compare with, and that is the case in which the
    // baseline is sent.
    RecordingTextRequestChat fresh;
    runStemAnalyze (fresh, reopenedReads, tolerances, 2, "Pop");

    EXPECT_EQ (strictly (fresh.body, "','.join(doc['tonvo']['slots'])"), "stem_name" + typed + ",dismissed,baseline");
    EXPECT_EQ (text (strictly (fresh.body, "doc['tonvo']['slots']['baseline']")),
               "\n\nBASELINE (the engineer's FIRST Analyze ever on this stem, restored from saved project state -- they "
               "are reopening after a previous session):\n" + baseline);
    EXPECT_EQ (reopened.rig.processor->session().getBaselineStem (2), baseline) << "the first report stays the baseline";

    // The same chip's next Analyze compares with this one and no longer sends the baseline.
    fresh.steps.clear();
    // The chat is kept from the run before, because its state is what turns this Analyze into a
    // comparison.
    runStemAnalyze (fresh, reopenedReads, tolerances, 2, "Pop");
    // The flag has to be a JSON true: a string or the number 1 would fail the "is True" test and
    // yield None.
    EXPECT_EQ (strictly (fresh.body, "','.join(doc['tonvo']['slots']) if doc['tonvo']['slots']['has_delta'] is True else None"),
               "stem_name" + typed + ",has_delta,dismissed");
}

TEST (AnalyzeBaselinesOverTheProcessor, AFullMixBaselineTravelsWithTheProjectAndEveryBodyIsStrictJson)
{
    LinkRig link;
    HandWrittenSlot kick (link.readers, 0);
    kick.claim (41, link.clock.nowMs());
    publishChannel (kick, "Kick", -10.0f, link.clock.nowMs());
    // Slot 5 leaves idle slots after the Kick in slot 0; the expected channel list has no gaps for
    // them.
    HandWrittenSlot vocal (link.readers, 5);
    vocal.claim (42, link.clock.nowMs());
    publishChannel (vocal, hostileName, -14.0f, link.clock.nowMs());

    TonvoProcessorReads reads (link.processor);
    const auto& tolerances = PromptTolerances::processWide();
    RecordingTextRequestChat chat;
    runFullMixAnalyze (chat, reads, tolerances, "Techno");

    ASSERT_FALSE (chat.stepsFrom ("start").empty());
    EXPECT_EQ (strictly (chat.body, "'|'.join(doc['tonvo']['slots']['channels'])"), std::string ("Kick|") + hostileName);
    // The types follow the order of the channels, and a name without a type contributes an empty
    // string so that the positions still match.
    EXPECT_EQ (strictly (chat.body, "'|'.join(doc['tonvo']['slots']['channel_types'])"),
               (tolerances.stemTypeFor ("Kick") + "|" + tolerances.stemTypeFor (text (hostileName))).toStdString());
    EXPECT_EQ (strictly (chat.body, "','.join(doc['tonvo']['slots'])"), "channels,channel_types,active");
    EXPECT_TRUE (link.processor.snapshots().getFullMixSnapshot().has_value()) << "the Full Mix snapshot was stored";

    const auto baseline = link.processor.session().getBaselineFullMix();
    // The stored text starts at the clashes heading and closes the message. What the message says
    // before that heading is not kept in the baseline.
    ASSERT_TRUE (baseline.startsWith ("=== FREQUENCY CLASHES ===\n")) << baseline;
    EXPECT_TRUE (text (strictly (chat.body, "doc['messages'][-1]['content']")).endsWith (baseline.removeCharacters ("\r")));

    juce::MemoryBlock saved;
    link.processor.getStateInformation (saved);

    ReopenedProject reopened;
    reopened.rig.processor->setStateInformation (saved.getData(), (int) saved.getSize());

    // Only the Kick returns, so the restored baseline describes more channels than are live now.
    // It is still expected whole.
    HandWrittenSlot again (reopened.readers, 0);
    again.claim (45, link.clock.nowMs());
    publishChannel (again, "Kick", -9.0f, link.clock.nowMs());

    TonvoProcessorReads reopenedReads (*reopened.rig.processor);
    RecordingTextRequestChat fresh;
    runFullMixAnalyze (fresh, reopenedReads, tolerances, "Techno");

    // The baseline takes the place that prev and delta have in the next run.
    EXPECT_EQ (strictly (fresh.body, "','.join(doc['tonvo']['slots'])"), "channels,channel_types,active,baseline");
    EXPECT_EQ (text (strictly (fresh.body, "doc['tonvo']['slots']['baseline']")),
               "\n\nBASELINE (the engineer's FIRST Full-Mix Analyze ever, restored from saved project state -- they are "
               "reopening after a previous session):\n" + baseline);

    // The next run sends what changed and the previous answer instead.
    fresh.state.previousFullMixAnswer = "Kick:\nCut 1 dB.";
    fresh.steps.clear();
    runFullMixAnalyze (fresh, reopenedReads, tolerances, "Techno");
    EXPECT_EQ (strictly (fresh.body, "','.join(doc['tonvo']['slots'])"), "channels,channel_types,active,prev,delta");

    // Without a live Reader the master goes alone, as strict JSON too.
    ReopenedProject empty;
    TonvoProcessorReads emptyReads (*empty.rig.processor);
    RecordingTextRequestChat fallback;
    runFullMixAnalyze (fallback, emptyReads, tolerances, "Techno");
    // No Reader was claimed in this project. The query yields None unless the slots are an empty
    // object, so it checks the kind and the lack of channel data together.
    EXPECT_EQ (strictly (fallback.body, "doc['tonvo']['kind'] if doc['tonvo']['slots'] == {} else None"), "master_fallback");
}
