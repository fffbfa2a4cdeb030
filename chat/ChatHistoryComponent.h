#pragma once

#include "chat/ChatMessage.h"
#include "chat/TranscriptText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <vector>

namespace tonvo::chat
{

//==============================================================================
/** One message of the transcript with the height it was last measured at. */
struct TranscriptEntry
{
    juce::String text;        ///< a user message exactly as added; an answer after normaliseDashes
    bool isUser = false;      ///< the user wrote it (else it is an answer)
    int cachedHeight = -1;    ///< measured height in pixels, -1 while not measured
    int cachedWidth = -1;     ///< the content width cachedHeight was measured for
    float cachedScale = -1.0f;///< the chatTextScale it was measured at
    bool singleCard = false;  ///< one card, not cut into sections (the section cards drawn from an answer)
};

//==============================================================================
/**
    The chat's transcript: the user's questions and the answers, drawn as cards one
    below the other by this one component, with no child per message, so the number of
    components stays the same however long the conversation grows.

    An answer is cut into section cards at its headings and drawn with its markup:
    titles, rules, bullets, label lines, numbers with units highlighted and verdict
    words after an arrow coloured. Every message's height is cached for the content
    width and chatTextScale it was measured at; a change of either makes the cache
    stale by itself, and each entry is measured once at the next layout or paint. Only
    the entries that cross the paint's clip are drawn. The owner sets the width (inside
    a viewport); the transcript sets its own height from its content, never under 60.

    The text is untrusted (answers come from the service): any length and any
    characters lay out; a word wider than the column overflows on a line of its own.
    Message thread only.
*/
class ChatHistoryComponent : public juce::Component
{
public:
    ChatHistoryComponent();

    /** Appends a message (an answer's dashes normalised), lays out and repaints. */
    void addMessage (juce::String text, bool isUser);

    /** Every message's stored text and flag, in order (answers normalised). */
    std::vector<tonvo::prompts::ChatMessage> getMessages() const;

    /** Replaces every message, each added as addMessage does; an empty list empties
        the transcript. */
    void setMessages (const std::vector<tonvo::prompts::ChatMessage>& messages);

    /** Measures what needs measuring and sets the height: max(content + 20, 60). Does
        nothing while the width is 0. */
    void relayout();

    /** The vertical space of one message, the 12 px gap below it included: measured
        (measureOnly) or drawn at `y` with content width `width`. The message area's
        left edge is x 10 of this component. */
    int renderMessage (juce::Graphics& g, const TranscriptEntry& entry, int y, int width, bool measureOnly);

    /** The entries, oldest first. */
    const std::vector<TranscriptEntry>& getEntries() const noexcept { return entries; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    //==============================================================================
    // Paint timing, read by the chat diagnostics and reset by the owner when a capture
    // is armed; counted also when a paint leaves early.
    double paintMsMax = 0.0;     ///< the longest single paint, ms
    double paintMsTotal = 0.0;   ///< all paints together, ms
    std::int32_t paintCount = 0; ///< the number of paints

    // What the cache saves, for the diagnostics and the tests.
    std::int64_t measurementCount = 0;  ///< entries measured since construction
    int entriesDrawnLastPaint = 0;      ///< entries the last paint drew

private:
    /** The height of an entry for the current width and text size, measured when the
        cache does not hold it. */
    int heightOf (TranscriptEntry& entry);

    /** One card's lines from Y; returns the Y after them. */
    float renderLines (juce::Graphics& g, const juce::String& text, bool assistant, float startY, int indent,
                       int columnWidth, bool measureOnly);

    std::vector<TranscriptEntry> entries;
    juce::Image measureImage { juce::Image::ARGB, 1, 1, true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChatHistoryComponent)
};

/** Draws spans as words wrapped in a column: highlighted ones in the strong colour,
    those a line's arrow verdict reaches in its colour; returns the top of the last line
    used. `leftMargin` is where wrapped lines start; the first starts at `startX`. */
float drawSpans (juce::Graphics& g, const std::vector<TranscriptSpan>& spans, float leftMargin, float startX, float y,
                 float lineHeight, float fontSize, int columnX, int columnWidth, juce::Colour textColour,
                 juce::Colour strongColour, bool measureOnly);

} // namespace tonvo::chat
