/*
 * Publishes two hand-written reader slots into a test processor, builds the stems-overview and
 * mastering request bodies from it, and checks them as strict JSON. TonvoProcessorReads carries
 * the live state from the processor to the question builders, and contentWithSlots then decodes
 * the body and returns its single message. That message is compared whole with the prompt
 * builder's text, and a few fragments are searched for separately, so that two equally empty
 * prompts could not pass.
 */
#include "prompts/MasterQuestions.h"
#include "prompts/OverviewQuestions.h"
#include "prompts/adapter/TonvoProcessorReads.h"
#include "tests/processor/HandWrittenReaders.h"
#include "tests/support/StrictJsonQuery.h"

#include <gtest/gtest.h>

#include <algorithm>

using tonvo::prompts::ChatMessage;

using namespace tonvo::prompts;
using tonvo::test::HandWrittenSlot;
using tonvo::test::LinkRig;

namespace
{
    std::string utf8 (const char* text)    { return text; }

    /** The prompt as it goes out: a carriage return is never sent. */
    std::string sent (std::string prompt)
    {
        prompt.erase (std::remove (prompt.begin(), prompt.end(), '\r'), prompt.end());
        return prompt;
    }

    /** The single user message of a body whose "tonvo" slots are exactly `slots` (a
        Python literal), as strict JSON decodes it; fails the case otherwise. */
    std::string contentWithSlots (const juce::String& body, const std::string& slots)
    {
        std::string content, problem;
        EXPECT_TRUE (tonvo::test::queryStrictJson (body.toStdString(),
                                                   "doc['messages'][0]['content'] if len(doc['messages']) == 1 and "
                                                   "doc['messages'][0]['role'] == 'user' and doc['tonvo'] == "
                                                   "{'kind': 'followup', 'slots': " + slots + "} else None",
                                                   content, problem))
            << problem << "\n" << body;
        return content;
    }
}

TEST (QuestionBodiesOverTheProcessor, StemsOverviewAndMasteringNameBothReadersAsStrictJson)
{
    LinkRig link;
    link.processor.setGenre ("Pop");

    // Slots 1 and 3 are not adjacent, so the count of 2 below comes from the claimed slots and not
    // from a highest index. The names hold a quote, a tab and a two-byte UTF-8 letter, which must
    // come through JSON encoding unchanged.
    HandWrittenSlot bass (link.readers, 1);
    bass.claim (41, link.clock.nowMs());
    bass.publish ("02 Bass \"DI\"", -16.0f, -15.0f, link.clock.nowMs());

    HandWrittenSlot vocal (link.readers, 3);
    vocal.claim (42, link.clock.nowMs());
    vocal.publish ("Vocal \xc3\xa9\tlead", -20.0f, -19.0f, link.clock.nowMs());

    link.rig.run (200, 0, true, link.rig.sine (440.0, 0.3));

    const TonvoProcessorReads reads (link.processor);
    ASSERT_TRUE (reads.transportPlaying());
    ASSERT_EQ (reads.countLiveChannels(), 2);

    ChatPromptState state;
    std::vector<ChatMessage> transcript;
    const QuestionContext context { state, transcript, reads, PromptTolerances::processWide() };
    const juce::String question = juce::String::fromUTF8 ("Is the \"low end\" OK?\r\nCaf\xc3\xa9");

    const auto overview = contentWithSlots (buildStemsOverviewQuestion (question, context), "{}");
    EXPECT_EQ (overview, sent (buildStemsOverviewPrompt (question, context)));
    EXPECT_NE (overview.find ("Active stems:\n02 Bass \"DI\":  Sub NOT_MEASURED"), std::string::npos) << overview;
    EXPECT_NE (overview.find (utf8 ("\nVocal \xc3\xa9\tlead:  Sub NOT_MEASURED")), std::string::npos) << overview;
    EXPECT_NE (overview.find ("CROSS-CHANNEL MASKING & BUILDUP REPORT"), std::string::npos)
        << "the processor's own report";

    // The expected prompt takes this analysis as an argument, while the body builder gets just the
    // context. The two texts can match exactly because no audio is processed between the reads.
    const auto master = reads.getMasterAnalysis();
    ASSERT_EQ (master.genre, "Pop");
    // The mastering body carries reader_count 2, matching countLiveChannels, whereas the overview
    // body has an empty slots object.
    const auto mastering = contentWithSlots (buildMasteringQuestion (question, context), "{'reader_count': 2}");
    EXPECT_EQ (mastering, sent (buildMasteringQuestionPrompt (question, master, context)));
    EXPECT_NE (mastering.find ("Per-stem readings:\n02 Bass \"DI\":  LUFS -16.0"), std::string::npos) << mastering;
    EXPECT_NE (mastering.find (utf8 ("\nVocal \xc3\xa9\tlead:  LUFS -20.0")), std::string::npos) << mastering;
    EXPECT_NE (mastering.find ("Master bus readings (Measurement Core V2):"), std::string::npos);
}
