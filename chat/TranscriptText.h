#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace tonvo::chat
{

//==============================================================================
// How the transcript reads the text of a message: the dash normalisation of answers,
// the line markup it recognises (headings, rules, bullets, label lines, short titles),
// the cutting of long answers into section cards, and the numbers with units it
// highlights. Letters, digits and lower case are judged by fixed tables, never by the
// process locale the host set, so an answer lays out the same in every host.

/** A piece of one line; highlighted pieces are numbers with their units. */
struct TranscriptSpan
{
    juce::String text;
    bool highlighted = false;

    bool operator== (const TranscriptSpan& other) const { return text == other.text && highlighted == other.highlighted; }
};

/** The kinds of line a card recognises, tested in this order. */
enum class TranscriptLineKind
{
    blank,       ///< nothing but white space: half a line of space
    rule,        ///< "---", or more than three characters of '=' and '-' only: a thin line
    dashLine,    ///< "-- " first: a dim label and its value, or dim text
    bullet,      ///< "- " or "•" first: a dot and the item
    heading,     ///< in an answer: the card's first text line, or a heading text
    shortTitle,  ///< in an answer: a few words of letters only, in bold
    labelLine,   ///< "LABEL: value": a dim label, then the value
    plain        ///< anything else
};

/** One line of a card as it is drawn. */
struct TranscriptLine
{
    TranscriptLineKind kind = TranscriptLineKind::blank;
    juce::String text;     ///< what is drawn: the item of a bullet, the rest of a dash line, else the line without "**" and "#" marks
    int labelLength = 0;   ///< the label's characters at the start of text (colon and one space), 0 for none
};

/** Reads one line of a card: an answer's card (`assistantCard`) knows headings and
    short titles; `titlePending` is true until the card has drawn a line other than
    blank lines and rules. */
TranscriptLine parseTranscriptLine (const juce::String& line, bool assistantCard, bool titlePending);

/** The sections of an answer that become cards of their own: the text is cut before
    every heading line that follows body text, and each section loses its blank lines
    at both ends (empty ones are dropped). One element when there is no cut. */
std::vector<juce::String> splitAnswerIntoSections (const juce::String& text);

/** Dashes as an answer means them: "5–10 Hz" becomes "5 to 10 Hz", "Kick — boomy"
    "Kick, boomy", a dash that starts a line goes, one that ends a line too; one in a
    value's place after a label ("BPM: --  |  Key") stays, as "--". */
juce::String normaliseDashes (const juce::String& text);

/** The line cut into plain words and highlighted numbers with units ("-14.2 LUFS",
    "-3dB", "5%", "3s,"). */
std::vector<TranscriptSpan> highlightNumbersWithUnits (const juce::String& text);

/** The colour of the verdict a line ends in after an arrow ("-> OUT_LOW" in accent,
    "-> IN_SPEC" in green, a problem with "(taste)" after it in orange); false when the
    line ends in none. */
bool findArrowVerdictColour (const std::vector<TranscriptSpan>& spans, juce::Colour& out);

//==============================================================================
// The line predicates.

/** True for a line that starts a new section card of an answer. */
bool isCardHeading (const juce::String& line);
/** A bracket tag, a numbered heading, or 3 to 42 characters with a letter and no lower
    case; never a section label, nor a label with a reading after it ("LRA: 0.0 LU",
    "TRUE PEAK: NOT_MEASURED", "BPM: --"), which is a line of values. */
bool isHeadingText (const juce::String& text);
/** The length of a leading tag such as "[LOW END]" (brackets included), else 0. */
int bracketTagLength (const juce::String& text);
/** "2. Low end:" and the like. */
bool isNumberedHeading (const juce::String& text);
/** One of the twelve labels answers use inside a section ("WHAT TO DO", "FIX", ...). */
bool isSectionLabel (const juce::String& text);
/** The length of a leading "LABEL: " (colon and one space), else 0. */
int labelPrefixLength (const juce::String& text);
/** 2 to 22 characters of letters and at most two spaces. */
bool isShortTitle (const juce::String& text);
/** A heading cut into its tag and the text after it; no tag leaves it whole. */
void splitHeading (const juce::String& text, juce::String& head, juce::String& tail);

//==============================================================================
/** The width of a text on one line from x 0, trailing white space included. */
float measureTextWidth (const juce::Font& font, const juce::String& text);

/** The height of a text wrapped at a width, as a text layout lays it out. */
float measureHeadingHeight (const juce::Font& font, float maxWidth, const juce::String& text);

} // namespace tonvo::chat
