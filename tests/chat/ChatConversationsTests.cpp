// The chat's conversations on their own: a transcript and a processor seam held in
// memory, no panel around them.

#include "chat/ChatConversations.h"
#include "chat/ChatHistoryComponent.h"
#include "chat/ChatProcessorAccess.h"
#include "chat/TranscriptText.h"
#include "tests/chat/AdviceClientTestSupport.h"

#include <gtest/gtest.h>

using tonvo::chat::ChatHistoryComponent;
using tonvo::chat::normaliseDashes;

using tonvo::prompts::ChatMessage;

using tonvo::processor::ChannelMeasurement;

using namespace tonvo::chat;

namespace
{
    /** The processor's two saved lists, kept here. */
    struct SavedLinesInMemory final : ChatProcessorAccess
    {
        SavedChatLines readSavedChatLines() const override       { return lines; }
        // The dismissed topics are part of the saved lines, so a write of those lines replaces
        // both lists at once.
        juce::StringArray readDismissedAdvice() const override   { return lines.dismissedAdvice; }
        void writeSavedChatLines (const SavedChatLines& written) override { lines = written; }
        // A topic already in the list is not added twice.
        void addDismissedTopic (const juce::String& topic) override { lines.dismissedAdvice.addIfNotAlreadyThere (topic); }
        // This and the measurement below fill out the interface with neutral results; the tests
        // here check nothing that depends on them.
        void setSkillLevel (const juce::String&) override {}
        ChannelMeasurement getChannelMeasurement (int) override  { return {}; }

        SavedChatLines lines;
    };

    class Conversations : public testing::Test
    {
    protected:
        void SetUp() override { tonvo::test::ensureMessageManager(); }

        SavedLinesInMemory processor;
        ChatHistoryComponent transcript;
        // Declared last because it is built from the two members above; they exist before it and
        // are destroyed after it.
        ChatConversations conversations { transcript, processor };
    };
}

// An answer can arrive after the user has moved to another mode. It must land in the conversation
// that asked, and be saved, without touching the transcript on screen.
TEST_F (Conversations, AMessageForAConversationNotOnScreenGoesIntoItAndIsSavedThere)
{
    const ConversationKey fullMix { 1, -1 }, mastering { 2, -1 };
    conversations.switchTo (mastering, -1);
    conversations.append (mastering, "Is it loud enough?", true);

    // An answer for the Full Mix conversation while Mastering is on screen.
    const juce::String answer = juce::String::fromUTF8 ("Kick \xe2\x80\x94 boomy.");
    conversations.append (fullMix, answer, false);

    EXPECT_EQ (transcript.getMessages(), (std::vector<ChatMessage> { { "Is it loud enough?", true } }))
        << "the conversation on screen is untouched";
    EXPECT_EQ (conversations.messageCount(), 1);

    // at() throws when the key is absent, so a message that never reached the conversation fails
    // the test here.
    const auto& putAway = conversations.putAway().at (fullMix);
    EXPECT_EQ (putAway.messageCount, 1);
    ASSERT_EQ (putAway.messages.size(), 1u);
    EXPECT_EQ (putAway.messages[0], (ChatMessage { normaliseDashes (answer), false }))
        << "kept as the transcript would keep it";
    // The first two fields are the key { 1, -1 }, which ties the saved messages to Full Mix and
    // not to the conversation on screen.
    EXPECT_TRUE (processor.lines.chatHistory.contains ("CTX|1|-1|1"));
    EXPECT_TRUE (processor.lines.chatHistory.contains ("MSG|A|" + normaliseDashes (answer)));

    // Going back shows that the put-away copy is what the transcript is refilled from, with its
    // count.
    conversations.switchTo (fullMix, -1);
    EXPECT_EQ (transcript.getMessages(), (std::vector<ChatMessage> { { normaliseDashes (answer), false } }));
    EXPECT_EQ (conversations.messageCount(), 1);
}

// The index passed to switchTo belongs to the conversation being left; the one returned belongs to
// the conversation being entered, or is -1 if it has none.
TEST_F (Conversations, ASwitchHandsTheFirstAnalyzeIndexOverWithItsConversation)
{
    const ConversationKey fullMix { 1, -1 }, kick { 0, 3 };
    EXPECT_EQ (conversations.switchTo (fullMix, 7), -1) << "a conversation never analysed";
    // Marks the conversation now on screen, Full Mix, and not the one left a line earlier.
    conversations.markCaptured();

    // The 2 is put away with Full Mix; the 7 above went with the conversation before it and must
    // not reappear.
    EXPECT_EQ (conversations.switchTo (kick, 2), -1);
    EXPECT_FALSE (conversations.hasCapture());
    // The mark stays with Full Mix while Kick is shown, so it can be asked for by mode although
    // hasCapture() now answers for Kick.
    EXPECT_TRUE (conversations.hasCaptureFor (ChatMode::fullMix));
    EXPECT_EQ (conversations.stemChip(), 3);

    EXPECT_EQ (conversations.switchTo (fullMix, -1), 2) << "Full Mix's own index comes back";
    EXPECT_TRUE (conversations.hasCapture());
    // Full Mix has no chip, so the 3 taken from Kick's key must not linger.
    EXPECT_EQ (conversations.stemChip(), -1);
}
