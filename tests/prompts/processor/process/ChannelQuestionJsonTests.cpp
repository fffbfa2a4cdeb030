/*
 * Publishes one vocal channel with loudness and pitch through a hand-written Reader, asks a
 * question about it and reads the request body back as strict JSON. The decoded message is
 * compared with the prompt builder's own text, then searched for the lines that carry the measured
 * values.
 */
#include "prompts/ChannelQuestion.h"
#include "prompts/adapter/TonvoProcessorReads.h"
#include "tests/processor/HandWrittenReaders.h"
#include "tests/support/StrictJsonQuery.h"

#include <gtest/gtest.h>

#include <algorithm>

using tonvo::prompts::ChatMessage;

using tonvo::reader::ChannelSlot;

using tonvo::analyzer::ValidLoudness;
using tonvo::analyzer::ValidPitch;

using namespace tonvo::prompts;
using tonvo::test::HandWrittenSlot;
using tonvo::test::LinkRig;

TEST (ChannelQuestionOverTheProcessor, TheReadersPitchStabilityReachesTheBodyAsStrictJson)
{
    LinkRig link;
    link.processor.setGenre ("Pop");

    HandWrittenSlot vocal (link.readers, 2);
    vocal.claim (43, link.clock.nowMs());
    tonvo::test::publishByHand (vocal.slot, "Lead \"Vox\"", link.clock.nowMs(), [] (ChannelSlot& s)
    {
        s.integrated_lufs.store (-16.0f);
        s.momentary_lufs.store (-15.0f);
        s.pitch_hz.store (440.0f);
        s.pitch_stability_cents.store (12.5f);
        // Only loudness and pitch are marked valid, matching the four values stored above.
        s.validity_mask.store (ValidLoudness | ValidPitch);
    });

    const TonvoProcessorReads reads (link.processor);
    ASSERT_TRUE (reads.isChannelLive (2));

    // The state and the transcript stay empty, which leads to the wording about no prior full-mix
    // analysis.
    ChatPromptState state;
    std::vector<ChatMessage> transcript;
    const QuestionContext context { state, transcript, reads, PromptTolerances::processWide() };
    const juce::String question = "What is the pitch of the \"lead\"?\r\nThanks";

    const auto body = buildChannelQuestion (2, question, context);
    // Built from the same slot, question and context, so the comparison tests the encoding; the
    // searches further down pin the wording.
    auto expected = buildChannelQuestionPrompt (2, question, context).prompt;
    expected.erase (std::remove (expected.begin(), expected.end(), '\r'), expected.end());   // never sent

    std::string content, problem;
    // The content comes back only if there is a single message and the tonvo object matches
    // exactly, so an additional slot would fail here too.
    ASSERT_TRUE (tonvo::test::queryStrictJson (body.toStdString(),
                                               "doc['messages'][0]['content'] if len(doc['messages']) == 1 and "
                                               "doc['tonvo'] == {'kind': 'followup', 'slots': "
                                               "{'stem_name': 'Lead \"Vox\"'}} else None",
                                               content, problem))
        << problem << "\n" << body;
    EXPECT_EQ (content, expected);
    EXPECT_NE (content.find ("Live measurements for Lead \"Vox\" (no prior full-mix analysis available):\n"
                             "  LUFS: -16.0 dBFS\n"),
               std::string::npos) << content;
    // The stored stability of 12.5 is printed with two decimals, and 440 Hz is named as A4.
    EXPECT_NE (content.find ("\n  PitchConfidence: 12.50  (pitched content)\n  Fundamental: A4 (440 Hz)\n"),
               std::string::npos) << content;
}
