#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace tonvo::chat
{

//==============================================================================
/** A notice waiting for the one on screen to be dismissed. */
struct QueuedNotice
{
    juce::String key, title, body;
};

//==============================================================================
/**
    The chat's modal notice card: it dims the whole plug-in window and shows a title,
    a body text, "GOT IT" and a "Don't show again" tick box. A notice has a key;
    ticking the box before GOT IT stores "notice_off_" + key in the user settings, and
    a notice whose flag is set never shows again. Notices that arrive while one shows
    wait in a first-in-first-out queue (the chat's showSystemNotice fills it).

    The card is sized from its texts: at most 460 px wide and never taller than the
    overlay less 24 px, yet always at least 150 px high. While it shows it takes every
    click itself, so nothing beneath it can be clicked. Colours are the palette's when
    the overlay is built. Message thread only.
*/
class SystemNoticeOverlay : public juce::Component
{
public:
    /** Hidden, with its two buttons visible children. */
    SystemNoticeOverlay();

    /** True when "notice_off_" + key holds a non-zero integer in the user settings
        (one access); false when absent. */
    static bool isNoticeSuppressed (const juce::String& key);

    /** Puts the texts on the card and unticks "Don't show again" without notifying. */
    void setNotice (const juce::String& newKey, const juce::String& newTitle, const juce::String& newBody);

    /** The GOT IT action: stores the suppression when ticked (and the key is not
        empty), then shows the oldest queued notice that is not suppressed, or hides
        the overlay when there is none. */
    void dismiss();

    /** The card's bounds in the overlay. */
    juce::Rectangle<float> layoutCard() const;

    /** The text in the default typeface at `size` px (bold when asked), in `colour`,
        line spacing 2, justified top-left. */
    static juce::AttributedString layoutText (const juce::String& text, float size, bool bold, juce::Colour colour);

    /** Backdrop, card, accent strip, outline, title and body. */
    void paint (juce::Graphics& g) override;
    /** GOT IT centred 16 px above the card's bottom, the tick box above it. */
    void resized() override;

    //==============================================================================
    juce::String key, title, body;      ///< the notice on screen; key is emptied when it is dismissed
    std::vector<QueuedNotice> queue;    ///< waiting notices, oldest first
    juce::TextButton gotItButton;       ///< "GOT IT": dismiss
    juce::ToggleButton dontShowToggle;  ///< "Don't show again"

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SystemNoticeOverlay)
};

} // namespace tonvo::chat
