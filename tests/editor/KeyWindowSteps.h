#pragma once

#include "editor/TonvoPluginEditor.h"
#include "ui/ThemeColours.h"

#include "tests/chat/ChatComponentTestAccess.h"
#include "tests/editor/PluginEditorRig.h"
#include "tests/support/ComponentImages.h"
#include "tests/support/WindowHarness.h"

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>

namespace tonvo::test
{

//==============================================================================
/** The plug-in window on screen and the steps a user takes with the key card: the
    settings panel opened, the card opened from its link, a key pasted or typed, Save
    and Remove clicked, a question asked in the chat. Each step waits until the window
    has done it and says whether it did. */
struct KeyWindow
{
    explicit KeyWindow (PluginEditorRig& r) : rig (r), window (*r.editor, { 20, 20, 1020, 680 })
    {
        // The chat's first card of its mode would cover the window.
        ChatAccess::systemNotice (rig.editor->chatPanel()).queue.clear();
        ChatAccess::systemNotice (rig.editor->chatPanel()).dismiss();
        PluginEditorRig::settle();
    }

    TonvoPluginEditor& editor() { return *rig.editor; }
    editor::SettingsPopdown& panel() { return rig.editor->settingsPanel(); }
    juce::TextEditor& field() { return panel().keyEntry.field(); }

    void clickOn (const juce::Component& child) { clickAt (child.getScreenBounds().getCentre()); }

    bool openSettings()
    {
        if (panel().isShowing())
            return true;

        clickOn (editor().header().settingsButton());
        return pumpMessagesUntil ([this] { return panel().isShowing(); });
    }

    bool openKeyCard()
    {
        clickOn (panel().keyLink);
        return pumpMessagesUntil ([this] { return panel().keyEntry.isShowing() && field().hasKeyboardFocus (true); });
    }

    /** Presses a key with a modifier held, as a user does for a paste. */
    static void chord (unsigned long modifier, unsigned long keysym)
    {
        xServer().setKey (modifier, true);
        xServer().setKey (keysym, true);
        xServer().setKey (keysym, false);
        xServer().setKey (modifier, false);
    }

    /** Puts the text on the clipboard and pastes it into the field with Ctrl+V. */
    bool paste (const juce::String& text)
    {
        juce::SystemClipboard::copyTextToClipboard (text);
        chord (XK_Control_L, XK_v);
        return pumpMessagesUntil ([&] { return field().getText().trim() == text.trim(); });
    }

    /** True when what the screen shows of the field is the same for another text of the
        field's length: the capture shows dots, nothing of the key. */
    bool fieldShowsOnlyDots()
    {
        const auto typed = field().getText();
        const auto area = field().getScreenBounds();
        field().setCaretVisible (false);   // its blinking would differ between captures
        const auto shown = captureScreen (area);
        field().setText (juce::String::repeatedString ("x", typed.length()), false);
        const auto other = captureScreen (area);
        field().setText (typed, false);
        field().setCaretVisible (true);

        int differing = 0;

        for (int y = 0; y < shown.getHeight(); ++y)
            for (int x = 0; x < shown.getWidth(); ++x)
                differing += shown.getPixelAt (x, y) != other.getPixelAt (x, y) ? 1 : 0;

        return typed.isNotEmpty() && differing == 0 && countOtherThan (shown, shown.getBounds().reduced (6), ui::ThemeColours::surface, 6) > 20;
    }

    /** Ctrl+A, Ctrl+C in the field leave the clipboard as it was. */
    bool nothingCopiesOutOfTheField()
    {
        juce::SystemClipboard::copyTextToClipboard ("kept");
        chord (XK_Control_L, XK_a);

        if (! pumpMessagesUntil ([this] { return field().getHighlightedRegion().getLength() == field().getTotalNumChars(); }))
            return false;

        chord (XK_Control_L, XK_c);

        // A key that collapses the selection comes after the copy: once it is handled,
        // so is the copy.
        xServer().setKey (XK_End, true);
        xServer().setKey (XK_End, false);

        if (! pumpMessagesUntil ([this] { return field().getHighlightedRegion().isEmpty(); }))
            return false;

        return juce::SystemClipboard::getTextFromClipboard() == "kept";
    }

    /** Clicks Save (or Remove) and waits until the store took it and the card closed. */
    bool clickSave()
    {
        clickOn (panel().keyEntry.saveButton());
        return pumpMessagesUntil ([this] { return ! panel().keyEntry.isVisible(); });
    }

    bool clickRemove()
    {
        clickOn (panel().keyEntry.removeButton());
        return pumpMessagesUntil ([this] { return ! panel().keyEntry.isVisible(); });
    }

    /** Types a question into the chat, sends it with Return and waits for its answer. */
    bool ask (const juce::String& question)
    {
        auto& chat = editor().chatPanel();
        const auto before = chat.conversations().messages().size();
        clickOn (ChatAccess::input (chat));

        if (! pumpMessagesUntil ([&] { return ChatAccess::input (chat).hasKeyboardFocus (true); }))
            return false;

        typeText (question);

        if (! pumpMessagesUntil ([&] { return ChatAccess::input (chat).getText() == question; }))
            return false;

        pressKey (XK_Return);
        return pumpMessagesUntil ([&] { return chat.conversations().messages().size() >= before + 2 && ! chat.requests().isAwaitingAnswer(); });
    }

    PluginEditorRig& rig;
    TestWindow window;
};

//==============================================================================
/** A 50 ms timer on the message thread that keeps the longest time between two of its
    callbacks: a message thread held up by anything shows as a long gap. */
class MessageThreadPing : private juce::Timer
{
public:
    MessageThreadPing() { restart(); }
    ~MessageThreadPing() override { stopTimer(); }

    /** Forgets the gaps so far and starts again. */
    void restart()
    {
        last = now();
        longest = 0.0;
        count = 0;
        startTimer (50);
    }

    /** The longest gap since the last restart, the time since the last callback
        included (a thread held right now shows too). */
    double longestGapMs() const { return std::max (longest, now() - last); }

    /** Callbacks since the last restart. */
    int callbacks() const { return count; }

    /** Pumps the message loop until `condition` holds and at least `pings` callbacks
        came after it began; false when the condition never held. */
    bool pumpUntil (const std::function<bool()>& condition, int pings = 4)
    {
        const int start = count;
        return pumpMessagesUntil ([&] { return condition() && count >= start + pings; });
    }

private:
    static double now()
    {
        return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    void timerCallback() override
    {
        const double t = now();
        longest = std::max (longest, t - last);
        last = t;
        ++count;
    }

    double last = 0.0;
    double longest = 0.0;
    int count = 0;
};

} // namespace tonvo::test
