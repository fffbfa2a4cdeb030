#pragma once

#include "chat/ChatComponent.h"
#include "processor/SettingsStore.h"
#include "processor/state/SettingsKeys.h"
#include "tests/chat/ChatComponentTestAccess.h"
#include "tests/processor/HandWrittenReaders.h"
#include "tests/support/PluginTestHost.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <memory>

namespace tonvo::test
{

//==============================================================================
/** The chat's first-run flags of the process start clear in every case. */
inline const bool chatFirstRunFlagsReset = []
{
    TestSandbox::addResetHook ([]
    {
        ChatAccess::resetFirstRunOfProcess();
    });
    return true;
}();

/** Whether the user went through the first-run cards (consent given and delivered,
    welcome needing no showing) before the panel opens, or starts from nothing. */
enum class FirstRun
{
    done,
    fresh
};

//==============================================================================
/** The plug-in window the panel sits in: a plain grey fill around it. */
struct PluginWindowStandIn : juce::Component
{
    static constexpr juce::uint32 colour = 0xff808080;

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (colour)); }
};

/** A chat panel on a real main processor whose shared block the test writes Readers
    into, placed in a stand-in of the plug-in window (the panel's top-level parent),
    as the editor places it. */
struct ChatPanelRig
{
    /** The panel's request thread waits as `timing` says (the product's own waits
        unless a case needs a time-out to end within it). */
    explicit ChatPanelRig (FirstRun firstRun = FirstRun::done, tonvo::chat::AdviceRequestTiming timing = {})
        : requestTiming (timing)
    {
        namespace keys = tonvo::processor::settings;

        if (firstRun == FirstRun::done)
            tonvo::processor::SettingsStore::writeAll ({ { keys::trainingConsent, true },
                                                         { keys::trainingConsentSynced, true },
                                                         { keys::shownWelcome, true } });

        window.setSize (400, 500);
        makePanel();
    }

    ~ChatPanelRig()
    {
        chat.reset();
        settle();
    }

    /** A new panel on the same processor, the old one destroyed first (the editor
        closed and opened again). Its first-run step has run when this returns. */
    void makePanel()
    {
        closePanel();
        openPanel();
    }

    /** The editor closes: the panel saves its conversations and goes. */
    void closePanel()
    {
        chat.reset();
        settle();
    }

    /** The editor opens: a panel on the processor, laid out in the window. */
    void openPanel()
    {
        chat = std::make_unique<chat::ChatComponent> (link.processor, requestTiming);
        window.addAndMakeVisible (*chat);
        chat->setBounds (50, 40, 300, 400);
        settle();
    }

    /** Delivers every message posted so far (the panel's posted scrolls). */
    static void settle()
    {
        bool arrived = false;
        juce::MessageManager::callAsync ([&arrived] { arrived = true; });
        pumpMessagesUntil ([&arrived] { return arrived; });
    }

    /** A Reader in slot 0..31 with a channel name (empty: none). */
    void connectReader (int slot, const char* name)
    {
        auto& reader = readers.emplace_back (std::make_unique<HandWrittenSlot> (link.readers, slot));
        reader->claim (100 + (std::uint64_t) slot, link.clock.nowMs());
        reader->publish (name, -16.0f, -15.0f, link.clock.nowMs());
    }

    /** The transcript's messages. */
    std::vector<prompts::ChatMessage> messages() const { return chat->conversations().messages(); }

    /** The processor's saved conversation lines. */
    juce::StringArray savedLines() const { return link.processor.session().getConversation().chatHistory; }

    /** Replaces the processor's saved lines (a project's, restored before an editor exists). */
    void setSavedLines (const juce::StringArray& lines)
    {
        auto conversation = link.processor.session().getConversation();
        conversation.chatHistory = lines;
        link.processor.session().setConversation (conversation);
    }

    tonvo::chat::AdviceRequestTiming requestTiming;
    LinkRig link;
    std::vector<std::unique_ptr<HandWrittenSlot>> readers;
    PluginWindowStandIn window;
    std::unique_ptr<chat::ChatComponent> chat;
};

} // namespace tonvo::test
