/*
 * Runs the mastering Analyze over a working processor twice, before and after an API key is
 * stored. Without the key the run ends in a release and leaves no master baseline; with it the
 * request is handed over and the readings are kept. Both runs share one processor, so the key must
 * be written between them.
 */
#include "processor/SettingsStore.h"
#include "prompts/MasterReadings.h"
#include "prompts/MasteringAnalyze.h"
#include "prompts/adapter/TonvoProcessorReads.h"
#include "tests/processor/ProcessorTestRig.h"
#include "tests/prompts/RecordingTextRequestChat.h"

#include <gtest/gtest.h>

using namespace tonvo::prompts;
using tonvo::processor::SettingsStore;
using tonvo::test::RecordingTextRequestChat;

TEST (MasteringAnalyzeOverTheProcessor, TheStoredKeyOpensTheGateAndNeverEntersTheBody)
{
    tonvo::test::ProcessorRig rig;
    auto& processor = *rig.processor;
    // Audio has to be played before the snapshot is stored, since the Analyze works from that
    // snapshot.
    rig.run (300, 0, true, rig.sine (440.0, 0.3));
    processor.storeMasteringSnapshot();

    TonvoProcessorReads reads (processor);
    const auto& tolerances = PromptTolerances::processWide();
    const auto run = [&] (RecordingTextRequestChat& chat)
    {
        runMasteringAnalyze (chat, reads, tolerances, processor.buildFullMixAnalysisText(), processor.getGenre());
    };

    RecordingTextRequestChat withoutKey;
    run (withoutKey);
    EXPECT_EQ (withoutKey.steps.back(), "release");
    EXPECT_EQ (processor.session().getBaselineMaster(), "");

    ASSERT_TRUE (SettingsStore::writeApiKey ("sk-sandbox-XYZ"));
    RecordingTextRequestChat chat;
    run (chat);

    ASSERT_EQ (chat.stepsFrom ("start").size(), 1u) << "the request was handed over";
    EXPECT_FALSE (chat.body.contains ("sk-sandbox-XYZ"));
    EXPECT_EQ (processor.session().getLegacyPromptCount(), 2);

    const auto snapshot = processor.snapshots().getMasteringSnapshot();
    ASSERT_TRUE (snapshot.has_value());
    // The baseline must equal the readings text rebuilt from the stored snapshot, character for
    // character.
    EXPECT_EQ (processor.session().getBaselineMaster(), juce::String (appendMasterReadings (*snapshot, tolerances)))
        << "the first Analyze keeps its readings in the processor, saved with the project";
    EXPECT_EQ (chat.state.lastMasteringAnalysis.integratedLufs, snapshot->integratedLufs);
    EXPECT_TRUE (juce::JSON::parse (chat.body).isObject());
}
