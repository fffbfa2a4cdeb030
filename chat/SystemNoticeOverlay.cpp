/*
 * Shows one notice at a time as a card over the plug-in and moves on to the queued ones as each is
 * dismissed. setNotice only stores the texts and resets the tick box, so layout and repaint must
 * follow it, as they do in dismiss. The card is never stored: layoutCard works it out from the
 * overlay's size and the current texts, and paint and resized both call it so that drawing and
 * buttons agree.
 */
#include "chat/SystemNoticeOverlay.h"

#include "chat/ChatTexts.h"
#include "processor/SettingsStore.h"
#include "processor/state/SettingsKeys.h"
#include "ui/ThemeColours.h"

using namespace tonvo::ui;

namespace tonvo::chat
{

namespace
{
    using tonvo::processor::SettingsStore;

    juce::String suppressionKey (const juce::String& key)
    {
        return juce::String (tonvo::processor::settings::noticeOffPrefix) + key;
    }

    float layoutHeight (const juce::AttributedString& text, float width)
    {
        juce::TextLayout layout;
        layout.createLayout (text, width);
        return layout.getHeight();
    }

    juce::AttributedString titleText (const juce::String& title)
    {
        return SystemNoticeOverlay::layoutText (title, 14.5f, true, ThemeColours::text);
    }

    juce::AttributedString bodyText (const juce::String& body)
    {
        return SystemNoticeOverlay::layoutText (body, 12.5f, false, ThemeColours::textDim);
    }
}

SystemNoticeOverlay::SystemNoticeOverlay()
    : gotItButton (tonvo::chat::texts::gotIt), dontShowToggle (tonvo::chat::texts::dontShowAgain)
{
    gotItButton.setColour (juce::TextButton::buttonColourId, ThemeColours::accent);
    gotItButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffffffffu));
    gotItButton.onClick = [this] { dismiss(); };

    dontShowToggle.setColour (juce::ToggleButton::textColourId, ThemeColours::textDim);
    dontShowToggle.setColour (juce::ToggleButton::tickColourId, ThemeColours::accent);
    dontShowToggle.setColour (juce::ToggleButton::tickDisabledColourId, ThemeColours::border);

    addAndMakeVisible (gotItButton);
    addAndMakeVisible (dontShowToggle);

    // The first true makes the dimmed area swallow clicks; the second still lets the two buttons
    // receive theirs.
    setInterceptsMouseClicks (true, true);
    setVisible (false);
}

bool SystemNoticeOverlay::isNoticeSuppressed (const juce::String& noticeKey)
{
    return SettingsStore::readBool (suppressionKey (noticeKey), false);
}

void SystemNoticeOverlay::setNotice (const juce::String& newKey, const juce::String& newTitle, const juce::String& newBody)
{
    key = newKey;
    title = newTitle;
    body = newBody;
    dontShowToggle.setToggleState (false, juce::dontSendNotification);
}

void SystemNoticeOverlay::dismiss()
{
    // Runs before the key is cleared and before setNotice unticks the box, since it needs both for
    // the old notice. An empty key would store a flag under the bare prefix.
    if (dontShowToggle.getToggleState() && key.isNotEmpty())
        SettingsStore::write (suppressionKey (key), true);

    key.clear();

    while (! queue.empty())
    {
        auto next = std::move (queue.front());
        queue.erase (queue.begin());

        // Tested when the notice's turn comes, not only when it was queued: ticking the box on one
        // notice also drops later ones with the same key.
        if (isNoticeSuppressed (next.key))
            continue;

        setNotice (next.key, next.title, next.body);
        // The overlay's own bounds have not changed, so JUCE would not call this itself, yet the
        // new texts can change the card's height and move the buttons.
        resized();
        repaint();
        return;
    }

    setVisible (false);
}

juce::Rectangle<float> SystemNoticeOverlay::layoutCard() const
{
    const auto overlayWidth = (float) getWidth();
    const auto overlayHeight = (float) getHeight();

    // An 800 px overlay gives a 460 px card and 408 px of text; a 300 px one gives 276 and 224.
    // The 52 is the 26 px margin on both sides.
    const float cardWidth = juce::jmin (overlayWidth - 24.0f, 460.0f);
    const float textWidth = juce::jmax (cardWidth - 52.0f, 80.0f);

    // The top margin of 20 is counted again in the title's sum, which replaces this value: an 18
    // px title gives 48, and a 60 px body then makes 108.
    float h = 20.0f;

    if (title.isNotEmpty())
        h = layoutHeight (titleText (title), textWidth) + 10.0f + 20.0f;

    if (body.isNotEmpty())
        h += layoutHeight (bodyText (body), textWidth);

    // The extra 92 px hold the tick box and button, so h = 108 gives a 200 px card. In an overlay
    // 100 px high the minimum of 150 wins and the card's top lies at -25.
    const float cardHeight = h + 92.0f < 150.0f ? 150.0f : juce::jmin (juce::jmax (overlayHeight - 24.0f, 150.0f), h + 92.0f);

    return { (overlayWidth - cardWidth) / 2.0f, (overlayHeight - cardHeight) / 2.0f, cardWidth, cardHeight };
}

juce::AttributedString SystemNoticeOverlay::layoutText (const juce::String& text, float size, bool bold, juce::Colour colour)
{
    juce::AttributedString attributed;
    attributed.append (text, juce::Font (size, bold ? juce::Font::bold : juce::Font::plain), colour);
    attributed.setLineSpacing (2.0f);
    attributed.setJustification (juce::Justification::topLeft);
    return attributed;
}

void SystemNoticeOverlay::paint (juce::Graphics& g)
{
    g.fillAll (ThemeColours::background.withAlpha ((juce::uint8) 217));

    const auto card = layoutCard();
    g.setColour (ThemeColours::panel);
    g.fillRoundedRectangle (card, 10.0f);
    g.setColour (ThemeColours::accent);
    g.fillRoundedRectangle (card.withHeight (3.0f), 2.0f);
    g.setColour (ThemeColours::divider.withAlpha ((juce::uint8) 153));
    g.drawRoundedRectangle (card, 10.0f, 0.75f);

    // These margins must match the 26 and 20 px that layoutCard reckons with, or the text outgrows
    // the card.
    const float x = card.getX() + 26.0f;
    float y = card.getY() + 20.0f;
    const float w = juce::jmax (card.getWidth() - 52.0f, 0.0f);

    const auto draw = [&g, x, w] (const juce::AttributedString& text, float top)
    {
        juce::TextLayout layout;
        layout.createLayout (text, w);
        layout.draw (g, { x, top, w, layout.getHeight() });
        return layout.getHeight();
    };

    if (title.isNotEmpty())
        y += draw (titleText (title), y) + 10.0f;

    if (body.isNotEmpty())
        draw (bodyText (body), y);
}

void SystemNoticeOverlay::resized()
{
    // A card at y 100, 200 px high, gives bottom 284: the button spans 254 to 284 and the tick box
    // 224 to 246.
    const auto card = layoutCard();
    const int bottom = (int) (card.getY() + card.getHeight() - 16.0f);

    gotItButton.setBounds ((int) (card.getX() + card.getWidth() / 2.0f) - 60, bottom - 30, 120, 30);
    dontShowToggle.setBounds ((int) card.getX() + 26, bottom - 60, 190, 22);
}

} // namespace tonvo::chat
