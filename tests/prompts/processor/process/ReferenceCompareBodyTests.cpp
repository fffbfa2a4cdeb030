/*
 * Loads two reference files into a test processor and checks that the comparison request carries
 * the processor's own reference section followed by the question. The files must be loaded before
 * the request is built, since both the section and the request read them back from the processor.
 */
#include "prompts/ReferenceComparison.h"
#include "prompts/adapter/TonvoProcessorReads.h"
#include "tests/processor/AudioFileFixtures.h"
#include "tests/processor/ProcessorTestRig.h"
#include "tests/support/StrictJsonQuery.h"

#include <gtest/gtest.h>

using namespace tonvo::prompts;
using tonvo::test::AudioFileFixtures;

TEST (ReferenceCompareBody, CarriesTheProcessorsReferenceSectionAsStrictJson)
{
    tonvo::test::ProcessorRig rig;
    auto& processor = *rig.processor;
    const auto first = AudioFileFixtures::file ("first \"ref\".wav");
    const auto second = AudioFileFixtures::file ("second.wav");
    // 96000 samples at 48000 Hz make 2 seconds. The quotes in the first file's name test the JSON
    // escaping.
    ASSERT_TRUE (AudioFileFixtures::write (first, AudioFileFixtures::sine (2, 96000, 48000.0, 440.0, 0.5), 48000.0));
    ASSERT_TRUE (AudioFileFixtures::write (second, AudioFileFixtures::sine (2, 96000, 48000.0, 880.0, 0.1), 48000.0));
    ASSERT_TRUE (processor.loadReferenceFile (0, first.getFullPathName()));
    ASSERT_TRUE (processor.loadReferenceFile (2, second.getFullPathName()));

    const TonvoProcessorReads reads (processor);
    const juce::String question = "Which is louder, ref 1 or ref 2?";
    ASSERT_TRUE (isReferenceQuestion (question, reads));

    // With "English" the slots stay empty and the message is exactly section plus question, so
    // this language leaves no trace in the body.
    const auto body = buildReferenceCompareRequest (question, "English", reads);

    // Nothing has played: the references are matched to -14 LUFS.
    const auto prompt = processor.buildReferenceTracksSection (-14.0f) + "\n\nQuestion: " + question;
    ASSERT_TRUE (prompt.contains ("REFERENCE TRACKS")) << prompt;

    std::string content, problem;
    // A wrong message count or wrong slots make the query yield None. The assertion ends the case
    // there, before the text is compared.
    ASSERT_TRUE (tonvo::test::queryStrictJson (body.toStdString(),
                                               "doc['messages'][0]['content'] if len(doc['messages']) == 1 "
                                               "and doc['tonvo'] == {'kind': 'refcompare', 'slots': {}} else None",
                                               content, problem))
        << problem << "\n" << body;
    EXPECT_EQ (juce::String::fromUTF8 (content.data(), (int) content.size()), prompt.removeCharacters ("\r"));
}
