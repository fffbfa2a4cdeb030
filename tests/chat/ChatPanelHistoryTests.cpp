/*
 * Checks the saved form of the chat's conversations along their whole way: from the panel into the
 * processor's lines, from those lines into a newly opened panel, and through a state block into a
 * second processor. The cases drive a real panel with setMode and addMessage and compare exact
 * text lines, so a change of the line format or of the line order shows here. Saved lines have to
 * be put in while no panel exists, because a panel writes its own on closing and reads them on
 * opening.
 */
#include "tests/chat/ChatPanelRig.h"

#include <gtest/gtest.h>

using tonvo::prompts::ChatMessage;

using namespace tonvo::test;
using tonvo::chat::ChatMode;

namespace
{
    // Reads the whole conversation, swaps the topics and writes it back, so chat lines set earlier
    // survive.
    void setDismissed (TonvoAudioProcessor& processor, const juce::StringArray& topics)
    {
        auto conversation = processor.session().getConversation();
        conversation.dismissedAdvice = topics;
        processor.session().setConversation (conversation);
    }

    juce::StringArray dismissedOf (TonvoAudioProcessor& processor) { return processor.session().getDismissedAdvice(); }

    juce::StringArray lines (std::initializer_list<const char*> texts)
    {
        juce::StringArray result;

        for (auto* text : texts)
            result.add (juce::String::fromUTF8 (text));

        return result;
    }
}

TEST (ChatPanelHistory, EveryMessageAndSwitchRewritesAllConversationsIntoTheProcessor)
{
    ChatPanelRig rig;
    setDismissed (rig.link.processor, { "Kick:mud" });

    rig.chat->setMode (ChatMode::fullMix, -1);
    rig.chat->addMessage ("How is my low end?", true);
    // The stems overview was put away empty; the conversation on screen comes last.
    EXPECT_EQ (rig.savedLines(), lines ({ "CTX|5|-1|0", "CTX|1|-1|1", "MSG|U|How is my low end?", "DIS|Kick:mud" }));

    rig.chat->addMessage ("Tight.", false);
    rig.chat->setMode (ChatMode::mastering, -1);

    // The last number of a CTX line counts its messages: full mix went from 1 to 2 with the
    // answer, and its MSG lines follow directly. Mastering, now on screen, stands last with 0.
    EXPECT_EQ (rig.savedLines(), lines ({ "CTX|1|-1|2", "MSG|U|How is my low end?", "MSG|A|Tight.", "CTX|5|-1|0",
                                          "CTX|2|-1|0", "DIS|Kick:mud" }));
    EXPECT_EQ (dismissedOf (rig.link.processor), juce::StringArray ("Kick:mud"));
}

TEST (ChatPanelHistory, ThePanelStartsOnItsKeysSavedConversationAndMergesTheTopics)
{
    // A project's lines, restored before the editor opens.
    ChatPanelRig rig;
    rig.closePanel();
    // Set after closePanel, whose save would otherwise replace these lines. The header says 3
    // messages but two follow, and Pad:reverb appears twice, to show what is taken literally and
    // what is merged.
    rig.setSavedLines (lines ({ "CTX|5|-1|3", "MSG|U|which stem?", "MSG|A|the kick", "DIS|Pad:reverb", "DIS|Kick:mud",
                                "DIS|Pad:reverb" }));
    setDismissed (rig.link.processor, { "Bass:harshness", "Kick:mud" });
    rig.openPanel();

    EXPECT_EQ (rig.messages(), (std::vector<ChatMessage> { { "which stem?", true }, { "the kick", false } }));
    EXPECT_EQ (rig.chat->conversations().messageCount(), 3) << "the count as written";
    // Topics from the lines come first, without the repeat; of the processor's own, just
    // Bass:harshness is new and goes to the end.
    EXPECT_EQ (dismissedOf (rig.link.processor), lines ({ "Pad:reverb", "Kick:mud", "Bass:harshness" }));

    // The posted scroll to the end has run: the view shows the end of the transcript.
    ChatPanelRig::settle();
    const auto& viewport = ChatAccess::transcriptViewport (*rig.chat);
    EXPECT_EQ (viewport.getViewPositionY(),
               juce::jmax (0, ChatAccess::transcript (*rig.chat).getHeight() - viewport.getHeight()));
}

TEST (ChatPanelHistory, AProjectSavedByOneProcessorReopensWithItsConversationsInAnother)
{
    juce::MemoryBlock state;
    const auto kick = juce::String::fromUTF8 ("Kick is b\xc3\xb6omy\nCut | 200 Hz") + juce::String::charToString (0x1f)
                      + "end";
    {
        ChatPanelRig first;
        first.chat->setMode (ChatMode::stem, 3);
        first.chat->addMessage ("And the kick?", true);
        first.chat->addMessage (kick, false);
        first.chat->setMode (ChatMode::mastering, -1);
        first.chat->addMessage ("Loud enough?", true);
        // The panel goes before the state is taken, so the block holds what its closing save
        // wrote.
        first.chat.reset();   // the editor closes
        first.link.processor.getStateInformation (state);
    }

    ChatPanelRig second;
    // Closed before the restore, so that this panel's empty conversations cannot overwrite the
    // restored lines.
    second.closePanel();
    second.link.processor.setStateInformation (state.getData(), (int) state.getSize());
    second.openPanel();

    // The saved key was Mastering, but a new panel starts on the stems overview.
    EXPECT_TRUE (second.messages().empty());
    second.chat->setMode (ChatMode::mastering, -1);
    EXPECT_EQ (second.messages(), (std::vector<ChatMessage> { { "Loud enough?", true } }));
    EXPECT_EQ (second.chat->conversations().messageCount(), 1);

    second.chat->setMode (ChatMode::stem, 3);
    ASSERT_EQ (second.messages().size(), 2u);
    EXPECT_EQ (second.messages()[0], (ChatMessage { "And the kick?", true }));
    // Bars are dropped; the saved state keeps a U+001F inside a line as U+241F.
    EXPECT_EQ (second.messages()[1].text, juce::String::fromUTF8 ("Kick is b\xc3\xb6omy\nCut  200 Hz")
                                               + juce::String::charToString (0x241f) + "end");
}
