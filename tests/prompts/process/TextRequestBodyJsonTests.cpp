/*
 * Feeds text full of quotes, backslashes and control characters through the mastering, fallback,
 * stem and full-mix request builders, and checks that it survives JSON encoding. Each test fills
 * the fake reads, tolerances and chat state, builds or runs the request, then queries the
 * resulting body with Python expressions in which doc is the parsed JSON. The decoded strings are
 * compared with the inputs, not with escaped text. Carriage returns do not reach the body, so
 * expected values lose theirs before the comparison.
 */
#include "prompts/FullMixAnalyze.h"
#include "prompts/MasterFallback.h"
#include "prompts/MasterReadings.h"
#include "prompts/MasteringAnalyze.h"
#include "prompts/StemAnalyze.h"
#include "tests/prompts/EchoPromptTolerances.h"
#include "tests/prompts/FakeProcessorReads.h"
#include "tests/prompts/RecordingTextRequestChat.h"
#include "tests/support/StrictJsonQuery.h"

#include <gtest/gtest.h>

using tonvo::processor::AudioAnalysis;
using tonvo::processor::ChannelMeasurement;

using tonvo::analyzer::ValidBands;
using tonvo::analyzer::ValidDynamics;
using tonvo::analyzer::ValidLevel;
using tonvo::analyzer::ValidLoudness;
using tonvo::analyzer::ValidStereo;
using tonvo::analyzer::ValidTransient;
using tonvo::analyzer::ValidTruePeak;

using namespace tonvo::prompts;
using tonvo::test::EchoPromptTolerances;
using tonvo::test::FakeProcessorReads;
using tonvo::test::RecordingTextRequestChat;

namespace
{
    /** Quotes, backslashes, CR LF, control characters, DEL and characters of every
        UTF-8 length. */
    const juce::String hostile = juce::String::fromUTF8 ("\"q\" \\ a\r\nb\x01\x1B\x7F \xC3\xA9 \xE2\x86\x92 \xF0\x9F\x8E\xB9");

    // The result is rebuilt from its UTF-8 bytes and explicit length, so multi-byte characters
    // compare correctly with juce strings. It uses EXPECT because gtest's ASSERT macros cannot be
    // used in a function that returns a value; after a failed query the caller goes on with
    // whatever result holds.
    juce::String decoded (const juce::String& body, const std::string& expression)
    {
        std::string result, problem;
        EXPECT_TRUE (tonvo::test::queryStrictJson (body.toStdString(), expression, result, problem)) << problem << "\n" << body;
        return juce::String::fromUTF8 (result.data(), (int) result.size());
    }

    // Serves as the current master and as the base of the earlier one. Dynamics are left out of
    // the validity mask.
    AudioAnalysis capture()
    {
        AudioAnalysis m;
        m.validityMask = ValidLevel | ValidLoudness | ValidTruePeak | ValidBands | ValidStereo;
        m.integratedLufs = -14.0f;
        m.momentaryLufs = -12.0f;
        m.durationSec = 30.0f;
        m.signalFingerprint.fill (1.0f / 16.0f);
        m.genre = "Techno";
        return m;
    }
}

TEST (TextRequestBodyJson, AMasteringBodyIsStrictJsonThatDecodesToItsTexts)
{
    RecordingTextRequestChat chat;
    FakeProcessorReads processor;
    EchoPromptTolerances tolerances;
    processor.mastering = capture();
    processor.references = { true, true, false };

    // A second Analyze, in German, so that every slot is written.
    auto before = capture();
    // The earlier analysis differs from the new capture in this field alone, which gives the delta
    // slot a change to report.
    before.activeRmsDb = -20.0f;
    chat.state.hasMasteringAnalysis = true;
    chat.state.lastMasteringAnalysis = before;
    chat.state.previousMasteringAnswer = hostile;
    chat.state.stemAdviceEntries = { { "Kick " + hostile, "- " + hostile, 0 } };
    chat.state.language = "Deutsch";
    chat.state.lastAnalyzeMessageIndex = 0;
    // The answer is made longer than the limit on history messages, so that its shortened form can
    // be checked below.
    chat.transcript = { { hostile, true }, { "- " + hostile + juce::String::repeatedString ("x", 700), false } };

    const juce::String mixSummary = "FULL MIX ANALYSIS\r\n" + hostile;
    runMasteringAnalyze (chat, processor, tolerances, mixSummary, "Techno");
    ASSERT_TRUE (chat.body.isNotEmpty());

    // The expected prompt comes from the same builder with the same inputs, so this checks how the
    // prompt travels, not its wording. The arguments must match those given to
    // runMasteringAnalyze.
    const auto prompt = juce::String (buildMasteringPrompt (capture(), mixSummary, "Techno", processor, tolerances));
    EXPECT_EQ (decoded (chat.body, "doc['messages'][-1]['content']"), prompt.removeCharacters ("\r"));
    EXPECT_EQ (decoded (chat.body, "doc['messages'][0]['content']"), hostile.removeCharacters ("\r"));
    // The limit is 600 characters before the dots: 2 for the dash and space, 19 for hostile and
    // 579 of the 700 x's. Each multi-byte character counts as one.
    EXPECT_EQ (decoded (chat.body, "doc['messages'][1]['role'] + '|' + doc['messages'][1]['content']"),
               "assistant|" + ("- " + hostile).removeCharacters ("\r") + juce::String::repeatedString ("x", 600 - 2 - 19) + "...");  // the CR counts before it is dropped
    // Joining the keys pins their order as well as their presence.
    EXPECT_EQ (decoded (chat.body, "','.join(doc['tonvo']['slots'])"), "crosstab,advice,prev,delta,lang_directive,lang_block");
    EXPECT_TRUE (decoded (chat.body, "doc['tonvo']['slots']['prev']").endsWith (hostile.removeCharacters ("\r")));
}

TEST (TextRequestBodyJson, TheFallbackBodyIsStrictJsonThatDecodesToItsPrompt)
{
    EchoPromptTolerances tolerances;
    auto master = capture();
    // The genre reaches the prompt through the echoing tolerances, so a name with quotes and
    // control characters has to be escaped there too.
    master.genre = hostile;

    const auto body = buildMasterFallbackRequest (master, tolerances);
    const juce::String prompt = "Please give me a full TONVO advisory analysis of my master bus.\n\n"
                              + juce::String (appendMasterReadings (master, tolerances))
                              + "\n\n<master tolerances " + hostile + ">\n";

    // The condition yields None unless there is exactly one message, so one comparison covers both
    // the count and the text.
    EXPECT_EQ (decoded (body, "doc['messages'][0]['content'] if len(doc['messages']) == 1 else None"),
               prompt.removeCharacters ("\r"));
    EXPECT_EQ (decoded (body, "doc['tonvo']['kind'] if doc['tonvo']['slots'] == {} else None"), "master_fallback");
}

TEST (TextRequestBodyJson, AStemAnalyzeBodyIsStrictJsonThatDecodesToItsTexts)
{
    RecordingTextRequestChat chat;
    FakeProcessorReads processor;
    EchoPromptTolerances tolerances;

    ChannelMeasurement vocal;
    vocal.present = true;
    vocal.channelName = "Vox " + hostile;
    vocal.displayLufs = vocal.integratedLufs = -16.0f;
    vocal.samplePeakDb = -4.0f;
    vocal.captureSeconds = 8.0f;
    // Clipping adds a slot and also replaces the usual request with the short clipping message
    // expected at the end.
    vocal.clipping = true;
    vocal.validityMask = ValidLevel | ValidLoudness | ValidBands | ValidDynamics | ValidTransient;
    processor.live (2, vocal);
    // A dismissed entry is the channel name, a colon and the advice. Neither text has a colon of
    // its own, and only the advice part is expected in the slot.
    processor.dismissedAdvice = { vocal.channelName + ":" + hostile };
    // The index is the slot number: the third entry belongs to slot 2, the one analyzed below.
    processor.baselineStems = { "", "", hostile };
    tolerances.stemTypes[vocal.channelName] = hostile;
    chat.state.language = "Deutsch";
    chat.state.lastAnalyzeMessageIndex = 0;
    chat.transcript = { { hostile, true }, { "- " + hostile, false } };

    runStemAnalyze (chat, processor, tolerances, 2, "Pop");
    ASSERT_TRUE (chat.body.isNotEmpty());

    const auto clean = [] (const juce::String& text) { return text.removeCharacters ("\r"); };
    EXPECT_EQ (decoded (chat.body, "','.join(doc['tonvo']['slots'])"),
               "stem_name,stem_type,dismissed,advice,baseline,clipping,lang_directive,lang_block");
    EXPECT_EQ (decoded (chat.body, "doc['tonvo']['slots']['stem_name']"), clean (vocal.channelName));
    EXPECT_EQ (decoded (chat.body, "doc['tonvo']['slots']['stem_type']"), clean (hostile));
    EXPECT_TRUE (decoded (chat.body, "doc['tonvo']['slots']['dismissed']").contains ("\n- " + clean (hostile) + "\n"));
    // Only the end is compared, because the slot puts an introduction before the stored baseline.
    EXPECT_TRUE (decoded (chat.body, "doc['tonvo']['slots']['baseline']").endsWith (clean (hostile)));
    EXPECT_EQ (decoded (chat.body, "doc['messages'][-1]['content']"),
               clean ("Channel '" + vocal.channelName + "' is CLIPPING. Focus exclusively on fixing the clipping -- do "
                      "not analyse any other aspect of the signal until the peak is below 0 dBFS."));
}

TEST (TextRequestBodyJson, AFullMixAnalyzeBodyIsStrictJsonThatDecodesToItsTexts)
{
    RecordingTextRequestChat chat;
    FakeProcessorReads processor;
    EchoPromptTolerances tolerances;

    // The slots are not adjacent, so the channel lists must close up over the idle ones between
    // them.
    for (int slot : { 1, 4 })
    {
        ChannelMeasurement channel;
        channel.present = true;
        // The leading digit keeps the two names distinct and shows which slot a list entry came
        // from.
        channel.channelName = juce::String (slot) + hostile;
        // Gives -13 for slot 1 and -16 for slot 4.
        channel.displayLufs = channel.integratedLufs = -12.0f - (float) slot;
        channel.captureSeconds = 8.0f;
        channel.clipping = true;
        channel.validityMask = ValidLevel | ValidBands;
        processor.live (slot, channel);
    }

    // Only the first channel gets a type. The second must still hold an empty place in
    // channel_types, hence the trailing bar in the expected text, so that both lists stay aligned
    // by index.
    tolerances.stemTypes["1" + hostile] = hostile;
    processor.maskingReport = "CROSS-CHANNEL MASKING & BUILDUP REPORT\r\n" + hostile;
    // The earlier reading equals the current one, and the delta slot is expected all the same.
    chat.state.lastFullMixChannels[1] = processor.channels[1];
    chat.state.previousFullMixAnswer = hostile;
    chat.state.language = "Nederlands";

    runFullMixAnalyze (chat, processor, tolerances, "Techno");
    ASSERT_TRUE (chat.body.isNotEmpty());

    const auto clean = [] (const juce::String& text) { return text.removeCharacters ("\r"); };
    EXPECT_EQ (decoded (chat.body, "','.join(doc['tonvo']['slots'])"),
               "channels,channel_types,active,prev,delta,clipping,lang_directive,lang_block");
    EXPECT_EQ (decoded (chat.body, "'|'.join(doc['tonvo']['slots']['channels'])"), clean ("1" + hostile + "|4" + hostile));
    EXPECT_EQ (decoded (chat.body, "'|'.join(doc['tonvo']['slots']['channel_types'])"), clean (hostile + "|"));
    EXPECT_EQ (decoded (chat.body, "doc['tonvo']['slots']['clipping']"), clean ("1" + hostile + ", 4" + hostile));
    EXPECT_TRUE (decoded (chat.body, "doc['tonvo']['slots']['prev']").endsWith (clean (hostile)));
    // The report must stand directly before the channel detail heading, with its own line breaks
    // reduced to plain newlines.
    EXPECT_TRUE (decoded (chat.body, "doc['messages'][-1]['content']")
                     .contains (clean (processor.maskingReport) + "\n=== FULL CHANNEL DETAIL ===\n"));
}
