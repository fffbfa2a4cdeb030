#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

//==============================================================================
// The chat's full-window cards besides the system notice: welcome, training consent,
// update offer and bug report. The chat owns one of each; its showOverlay puts a card
// over the whole plug-in window. Each starts hidden and takes every click itself
// while it shows, so nothing beneath it can be clicked. Their cards, layouts and
// actions belong to the onboarding, update and feedback flows that show them; what
// is here is what the panel itself touches (the bug report's text box takes the
// theme's colours with the chat). Message thread only.

/** Base of the four: hidden, intercepting clicks, passing them to its children. */
class ChatOverlayCard : public juce::Component
{
public:
    ChatOverlayCard()
    {
        setInterceptsMouseClicks (true, true);
        setVisible (false);
    }
};

/** The first-run welcome card. */
class ChatWelcomeOverlay : public ChatOverlayCard
{
public:
    std::function<void (bool dontShowAgain)> onDismiss;            ///< with the tick box's state
    juce::ToggleButton dontShowAgain { "Don't show again" };
    juce::TextButton startButton { "Get started" };
};

/** The training-data consent card. */
class ChatConsentOverlay : public ChatOverlayCard
{
public:
    std::function<void()> onAccepted;
    juce::TextButton agreeButton { "GOT IT, LET'S GO" };
};

/** The update offer card. */
class ChatUpdateOverlay : public ChatOverlayCard
{
public:
    std::function<void()> onDownload;
    std::function<void()> onFileOrPage;
    juce::String title, notes, savedTo;
    bool hasDirectInstaller = false;
    std::int32_t state = 0;
    float progress = -1.0f;                 ///< 0..1 of a download, -1 while its length is unknown
    juce::TextButton downloadButton { "DOWNLOAD NOW" };
    juce::TextButton laterButton { "LATER" };
    juce::TextButton fileButton { "SHOW FILE" };
};

/** The bug report card: a text box for the report and its two buttons. */
class ChatBugReportOverlay : public ChatOverlayCard
{
public:
    ChatBugReportOverlay()
    {
        reportEditor.setMultiLine (true, true);
        reportEditor.setReturnKeyStartsNewLine (true);
    }

    std::function<void (const juce::String& report)> onSend;
    juce::TextEditor reportEditor;
    juce::TextButton sendReportButton { "SEND REPORT" };
    juce::TextButton cancelButton { "CANCEL" };
    std::int32_t state = 0;
};
