/*
 * Lays out the chat transcript as cards, sizes the component to hold them and paints those in
 * view. An entry's text is split into sections, each section into lines, and each line into spans
 * that are wrapped word by word. The same functions run in two modes, measuring and drawing, so a
 * change to vertical spacing has to apply in both or the text no longer fits its card. Measured
 * heights are cached per entry; relayout adds them up for the component's height, and paint uses
 * them to place and skip entries.
 */
#include "chat/ChatHistoryComponent.h"

#include "ui/ScopedUiTimer.h"
#include "ui/ThemeColours.h"

using namespace tonvo::ui;

namespace tonvo::chat
{

using tonvo::prompts::ChatMessage;

namespace
{
    /** The colours of one card, read from the palette at paint time. */
    struct CardColours
    {
        juce::Colour body, strong, dim, bullet;

        // The surface counts as dark when its brightest channel is below half: 40 / 255 is about
        // 0.16, so strong text is made brighter, while 240 / 255 is about 0.94 and makes it
        // darker. The bullet's alpha of 166 out of 255 is about 65 percent.
        explicit CardColours (bool user)
            : body (user ? ThemeColours::textDim.brighter (0.3f) : ThemeColours::text),
              strong (juce::jmax (ThemeColours::surface.getRed(), ThemeColours::surface.getGreen(),
                                  ThemeColours::surface.getBlue()) / 255.0f < 0.5f
                          ? ThemeColours::text.brighter (0.45f)
                          : ThemeColours::text.darker (0.45f)),
              dim (ThemeColours::textDim),
              bullet (ThemeColours::accent.withAlpha ((juce::uint8) 166))
        {
        }
    };

    // Words are split at spaces only, so a comma stays attached and needs its own comparison.
    bool isHealthyWord (const juce::String& word) { return word == "healthy" || word == "healthy,"; }

    /** Whether each highlighted span takes the line's verdict colour: those before the
        first plain span with a word other than "healthy", or else the last one. */
    std::vector<bool> spansTakingVerdict (const std::vector<TranscriptSpan>& spans)
    {
        std::vector<bool> takes (spans.size(), false);
        // The value spans.size() means that no stopping span was found, and the loop runs on while
        // it holds. For "12 dB" highlighted, "healthy," plain, "3 dB" highlighted and "too loud"
        // plain, stop becomes 3 and both highlighted spans take the colour. A line that opens with
        // other plain words gives 0, and no span takes it.
        size_t stop = spans.size();

        for (size_t i = 0; i < spans.size() && stop == spans.size(); ++i)
        {
            if (spans[i].highlighted)
                continue;

            juce::StringArray words;
            words.addTokens (spans[i].text, " ", {});

            for (const auto& word : words)
                if (word.isNotEmpty() && ! isHealthyWord (word))
                    stop = i;
        }

        if (stop < spans.size())
        {
            for (size_t i = 0; i < stop; ++i)
                takes[i] = spans[i].highlighted;
        }
        else
        {
            // Testing before decrementing lets the unsigned index reach 0 without wrapping, and an
            // empty list is skipped.
            for (size_t i = spans.size(); i-- > 0;)
                if (spans[i].highlighted)
                {
                    takes[i] = true;
                    break;
                }
        }

        return takes;
    }
}

//==============================================================================
float drawSpans (juce::Graphics& g, const std::vector<TranscriptSpan>& spans, float leftMargin, float startX, float y,
                 float lineHeight, float fontSize, int columnX, int columnWidth, juce::Colour textColour,
                 juce::Colour strongColour, bool measureOnly)
{
    const juce::Font font (fontSize, juce::Font::plain);
    // startX may lie to the right of leftMargin, as it does after a label, so even the first piece
    // can wrap down to the margin.
    float x = startX, top = y;

    juce::Colour verdict;
    std::vector<bool> takesVerdict (spans.size(), false);

    // Colours do not affect positions, so the verdict is not looked up when measuring.
    if (! measureOnly && findArrowVerdictColour (spans, verdict))
        takesVerdict = spansTakingVerdict (spans);

    if (! measureOnly)
        g.setFont (font);

    const auto place = [&] (const juce::String& piece, bool highlighted, juce::Colour colour)
    {
        // The piece carries its trailing space, which counts in the overflow test. With columnX 58
        // and columnWidth 300 the edge is 358: a piece 30 wide at x 340 would reach 370 and moves
        // to the next line.
        const float width = measureTextWidth (font, piece);

        // A piece wider than the column starts a line of its own and overflows it.
        if (x + width > (float) (columnX + columnWidth) && x > leftMargin)
        {
            x = leftMargin;
            top += lineHeight;
        }

        if (! measureOnly)
        {
            g.setColour (colour);
            // The box is cut to whole pixels, and the few extra pixels of width make up for what
            // the casts remove. x itself advances by the exact measured width, so rounding does
            // not add up along the line.
            g.drawText (piece, juce::Rectangle<int> ((int) x, (int) top, (int) width + (highlighted ? 4 : 2), (int) lineHeight),
                        juce::Justification::centredLeft, false);
        }

        x += width;
    };

    for (size_t i = 0; i < spans.size(); ++i)
    {
        const auto& span = spans[i];

        if (span.highlighted)
        {
            // A highlighted span is placed as one piece and so is never broken across lines.
            place (span.text + " ", true, takesVerdict[i] ? verdict : strongColour);
            continue;
        }

        juce::StringArray words;
        words.addTokens (span.text, " ", {});

        // A leading, trailing or doubled space yields an empty token, which still advances x by
        // one space.
        for (const auto& word : words)
            place (word + " ", false, textColour);
    }

    // This is the top of the last line, not the position below it; callers add one lineHeight
    // themselves.
    return top;
}

//==============================================================================
ChatHistoryComponent::ChatHistoryComponent() = default;

void ChatHistoryComponent::addMessage (juce::String text, bool isUser)
{
    TranscriptEntry entry;
    entry.text = isUser ? std::move (text) : normaliseDashes (text);
    entry.isUser = isUser;
    entries.push_back (std::move (entry));

    // The new height can equal the old one, for instance while the minimum of 60 applies, so the
    // repaint is requested separately.
    relayout();
    repaint();
}

// Returns the text as stored, meaning that assistant messages come back with their dashes already
// normalised.
std::vector<ChatMessage> ChatHistoryComponent::getMessages() const
{
    std::vector<ChatMessage> messages;
    messages.reserve (entries.size());

    for (const auto& entry : entries)
        messages.push_back ({ entry.text, entry.isUser });

    return messages;
}

void ChatHistoryComponent::setMessages (const std::vector<ChatMessage>& messages)
{
    entries.clear();
    entries.reserve (messages.size());

    for (const auto& message : messages)
    {
        TranscriptEntry entry;
        entry.text = message.isUser ? message.text : normaliseDashes (message.text);
        entry.isUser = message.isUser;
        entries.push_back (std::move (entry));
    }

    // One layout for the whole list, after all entries are in place.
    relayout();
    repaint();
}

// The cache holds for one width and one text scale, and a negative height means not yet measured.
// The text is not part of the key, so code that changes an entry's text in place must also make
// cachedHeight negative.
int ChatHistoryComponent::heightOf (TranscriptEntry& entry)
{
    // This leaves 10 pixels free on each side. paint has to use the same width, or it would draw
    // with other line breaks than were measured.
    const int width = getWidth() - 20;

    if (entry.cachedHeight >= 0 && entry.cachedWidth == width && entry.cachedScale == chatTextScale)
        return entry.cachedHeight;

    juce::Graphics measuring (measureImage);
    entry.cachedHeight = renderMessage (measuring, entry, 0, width, true);
    entry.cachedWidth = width;
    entry.cachedScale = chatTextScale;
    ++measurementCount;
    return entry.cachedHeight;
}

void ChatHistoryComponent::relayout()
{
    // Without a width there is nothing to wrap against; resized comes back here once there is one.
    if (getWidth() <= 0)
        return;

    int total = 10;

    for (auto& entry : entries)
        total += heightOf (entry);

    // With entries of 80 and 120 the height is 10 + 200 + 10 = 220; with none it is the minimum of
    // 60. A changed size makes setBounds call resized and so this method again, but the width is
    // the same, the cached heights give equal bounds, and it ends there.
    setBounds (getX(), getY(), getWidth(), juce::jmax (total + 10, 60));
}

void ChatHistoryComponent::resized()
{
    relayout();
}

void ChatHistoryComponent::paint (juce::Graphics& g)
{
    const ScopedUiTimer timing (&paintMsMax, &paintMsTotal, &paintCount);

    g.fillAll (ThemeColours::inset);

    const int width = getWidth() - 20;
    const auto clip = g.getClipBounds();
    int y = 10;
    entriesDrawnLastPaint = 0;

    for (auto& entry : entries)
    {
        // A text scale changed since the last layout is measured anew here, but the component's
        // own height follows only at the next relayout.
        const int height = heightOf (entry);

        if (y + height >= clip.getY() && y < clip.getBottom())
        {
            renderMessage (g, entry, y, width, false);
            ++entriesDrawnLastPaint;
        }

        // Skipped entries advance y too, otherwise those below would be drawn too high.
        y += height;
    }
}

//==============================================================================
int ChatHistoryComponent::renderMessage (juce::Graphics& g, const TranscriptEntry& entry, int y, int width, bool measureOnly)
{
    if (! entry.isUser && ! entry.singleCard)
    {
        const auto sections = splitAnswerIntoSections (entry.text);

        // A single section equal to the text falls through and is drawn as one card. Otherwise
        // each section becomes a temporary entry whose singleCard flag stops it from being split
        // again, and the sum of the cards is the entry's height. No sections at all give 0.
        if (sections.size() != 1 || sections.front() != entry.text)
        {
            int total = 0;

            for (const auto& section : sections)
            {
                TranscriptEntry card;
                card.text = section;
                card.singleCard = true;
                total += renderMessage (g, card, y + total, width, measureOnly);
            }

            return total;
        }
    }

    const float s = chatTextScale;
    const bool user = entry.isUser;
    // Text starts 12 pixels inside its card, whose left edge is at 10 for the user and 46 for the
    // assistant. The card is width - 36 wide, so a column of width - 60 leaves 12 on the right as
    // well.
    const int indent = user ? 22 : 58;
    const int column = width - 60;

    // The content is measured first, in both modes: the card's height depends on it.
    float contentHeight = 0.0f;
    {
        juce::Graphics measuring (measureImage);
        // Starting at 0 makes the returned y the height of the content itself.
        contentHeight = renderLines (measuring, entry.text, ! user, 0.0f, indent, column, true);
    }

    // At scale 1 a single plain line of 19 gives 10 + 9 + 5 + 19 + 10 = 53, and 53 + 12 = 65 with
    // the gap to the next card.
    const float cardHeight = juce::jmax (10.0f * s + 9.0f + 5.0f + contentHeight + 10.0f, 30.0f);
    const int space = (int) (cardHeight + 12.0f);

    if (measureOnly)
        return space;

    const juce::Font badgeFont (9.0f * s, juce::Font::bold);
    // In a component narrower than the fixed margins the sizes come out negative; they are raised
    // to 0 before the card is drawn.
    const auto positive = [] (juce::Rectangle<float> r)
    {
        return r.withWidth (juce::jmax (r.getWidth(), 0.0f)).withHeight (juce::jmax (r.getHeight(), 0.0f));
    };

    if (user)
    {
        // The badge takes the scheme's divider (0xff1e2130 in Dark): a fixed dark navy
        // made the textDim letter unreadable in Light (dark on dark).
        const juce::Rectangle<float> badge ((float) width - 16.0f, (float) y + 1.0f, 26.0f, 26.0f);
        g.setColour (ThemeColours::divider);
        g.fillRoundedRectangle (badge, 7.0f);
        g.setColour (ThemeColours::textDim);
        g.setFont (badgeFont);
        g.drawText ("R", badge, juce::Justification::centred, false);

        g.setColour (ThemeColours::panel);
        g.fillRoundedRectangle (positive ({ 10.0f, (float) y, (float) width - 36.0f, cardHeight }), 10.0f);
    }
    else
    {
        const juce::Rectangle<float> badge (10.0f, (float) y + 1.0f, 26.0f, 26.0f);
        g.setColour (ThemeColours::accentDeep);
        g.fillRoundedRectangle (badge, 7.0f);
        g.setColour (ThemeColours::accentBright);
        g.drawRoundedRectangle (badge.reduced (0.5f), 7.0f, 1.0f);
        g.setFont (badgeFont);
        g.drawText ("AI", badge, juce::Justification::centred, false);

        const juce::Rectangle<float> card (46.0f, (float) y, (float) width - 36.0f, cardHeight);
        g.setColour (ThemeColours::surface);
        g.fillRoundedRectangle (positive (card), 10.0f);
        g.setColour (ThemeColours::divider);
        g.drawRoundedRectangle (positive (card.reduced (0.5f)), 10.0f, 1.0f);
    }

    const juce::Rectangle<int> nameBox (indent, y + 9, column, (int) (10.0f * s + 2.0f));
    g.setFont (juce::Font (10.0f * s, juce::Font::plain));

    if (user)
    {
        g.setColour (ThemeColours::textDim.brighter (0.2f));
        g.drawText ("You", nameBox, juce::Justification::topRight, false);
    }
    else
    {
        g.setColour (ThemeColours::accent);
        g.drawText ("TONVO", nameBox, juce::Justification::topLeft, false);
    }

    // The offset of 14 plus the scaled 10 matches the 10 * s + 9 + 5 in cardHeight; the two must
    // change together.
    renderLines (g, entry.text, ! user, (float) (y + 14 + (int) (10.0f * s)), indent, column, false);
    return space;
}

float ChatHistoryComponent::renderLines (juce::Graphics& g, const juce::String& text, bool assistant, float startY,
                                         int indent, int columnWidth, bool measureOnly)
{
    const float s = chatTextScale;
    const float lineHeight = 19.0f * s;
    const float fontSize = 12.0f * s;
    const juce::Font body (fontSize, juce::Font::plain);
    const CardColours colours (! assistant);

    // An empty message has no lines at all.
    juce::StringArray lines;

    if (text.isNotEmpty())
        lines.addTokens (text, "\n", {});

    float y = startY;
    // Stays true across leading blank lines and rules, since those cases continue past the reset
    // at the loop's end. The first line of any other kind clears it.
    bool titlePending = true;

    // A labelled line: the dim label, then its value as spans after it.
    const auto labelled = [&] (const juce::String& line, int labelLength, int x, int spanColumn, int spanWidth)
    {
        const auto label = line.substring (0, labelLength);
        const float labelWidth = measureTextWidth (body, label);

        if (! measureOnly)
        {
            g.setColour (colours.dim);
            g.setFont (body);
            g.drawText (label, juce::Rectangle<int> (x, (int) y, (int) labelWidth + 2, (int) lineHeight),
                        juce::Justification::centredLeft, false);
        }

        // Wrapped lines return to x, under the label: with x 58 and a label 40 wide the value
        // starts at 98 and goes on at 58.
        y = drawSpans (g, highlightNumbersWithUnits (line.substring (labelLength)), (float) x, (float) x + labelWidth, y,
                       lineHeight, fontSize, spanColumn, spanWidth, colours.body, colours.strong, measureOnly) + lineHeight;
    };

    const auto spansOf = [&] (const juce::String& line, int x, int spanColumn, int spanWidth, juce::Colour textColour)
    {
        y = drawSpans (g, highlightNumbersWithUnits (line), (float) x, (float) x, y, lineHeight, fontSize, spanColumn,
                       spanWidth, textColour, colours.strong, measureOnly) + lineHeight;
    };

    for (int index = 0; index < lines.size(); ++index)
    {
        const auto line = parseTranscriptLine (lines[index], assistant, titlePending);

        switch (line.kind)
        {
            case TranscriptLineKind::blank:
                y += 0.5f * lineHeight;
                continue;

            case TranscriptLineKind::rule:
                if (! measureOnly && columnWidth > 0)
                {
                    g.setColour (ThemeColours::divider);
                    g.fillRect (indent, (int) (y + 0.5f * lineHeight), columnWidth, 1);
                }

                y += 0.6f * lineHeight;
                continue;

            case TranscriptLineKind::dashLine:
                if (line.labelLength > 0)
                    labelled (line.text, line.labelLength, indent, indent, columnWidth);
                else
                    spansOf (line.text, indent, indent, columnWidth, colours.dim);
                break;

            case TranscriptLineKind::bullet:
            {
                // Bullets get a little air above them, except on the message's first line.
                if (index > 0)
                    y += 3.0f;

                if (! measureOnly)
                {
                    g.setColour (colours.bullet);
                    // The dot is 5 high, so taking off 2.5 centres it on the line.
                    g.fillEllipse ((float) indent + 3.0f, y + 0.5f * lineHeight - 2.5f, 5.0f, 5.0f);
                }

                // The 15 added here is also taken off the width, which keeps the right edge where
                // it is for other lines.
                const int itemX = indent + 15;

                // Measured as one run of spans: the label is not measured apart.
                if (line.labelLength > 0 && ! measureOnly)
                    labelled (line.text, line.labelLength, itemX, itemX, columnWidth - 15);
                else
                    spansOf (line.text, itemX, itemX, columnWidth - 15, colours.body);
                break;
            }

            case TranscriptLineKind::heading:
            {
                if (! titlePending)
                    y += 8.0f;

                juce::String head, tail;
                splitHeading (line.text, head, tail);

                juce::AttributedString heading;
                heading.setJustification (juce::Justification::topLeft);
                heading.setWordWrap (juce::AttributedString::byWord);
                heading.setLineSpacing (0.0f);
                heading.append (head, juce::Font (fontSize + 1.0f, juce::Font::bold), ThemeColours::accentBright);

                juce::TextLayout layout;
                // The heading wraps by its own layout rather than through drawSpans, so the layout
                // is built when measuring too and its height, not lineHeight, moves y on.
                layout.createLayout (heading, (float) columnWidth);

                if (! measureOnly)
                    layout.draw (g, { (float) indent, y, (float) columnWidth, layout.getHeight() });

                y += layout.getHeight() + 2.0f;

                if (tail.isNotEmpty())
                    spansOf (tail, indent, indent, columnWidth, colours.body);
                break;
            }

            case TranscriptLineKind::shortTitle:
                if (! measureOnly)
                {
                    g.setColour (colours.body);
                    g.setFont (juce::Font (fontSize, juce::Font::bold));
                    // The title is not wrapped and takes one lineHeight whatever its length.
                    g.drawText (line.text, juce::Rectangle<int> (indent, (int) y, columnWidth, (int) lineHeight),
                                juce::Justification::centredLeft, false);
                }

                y += lineHeight;
                break;

            case TranscriptLineKind::labelLine:
                labelled (line.text, line.labelLength, indent, indent, columnWidth);
                break;

            case TranscriptLineKind::plain:
                spansOf (line.text, indent, indent, columnWidth, colours.body);
                break;
        }

        titlePending = false;
    }

    return y;
}

} // namespace tonvo::chat
