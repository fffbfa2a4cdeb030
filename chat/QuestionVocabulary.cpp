/*
 * Sorts a typed question by searching it for fixed phrases. The functions that judge a question
 * lower-case it once through lowerCased, then try the tables with contains or containsAny; where a
 * phrase can rule a question out, that test comes before the ones that accept it. The level and
 * route functions are plain mappings, and trimmedWhiteSpace works on the original text. Nothing is
 * kept between calls, so their order does not matter.
 */
#include "chat/QuestionVocabulary.h"

#include "platform/CharacterClasses.h"
#include "prompts/PlainText.h"
#include "prompts/PromptTexts.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

using tonvo::evidence::EvidenceRoute;
using tonvo::evidence::SkillLevel;

namespace tonvo::chat
{

namespace
{
    // A phrase must be written in lower case, since it is sought in lower-cased text; the same
    // holds for the tables below.
    struct TopicRow
    {
        const char* phrase;
        const char* topic;
    };

    // The first phrase found decides, so longer phrases that hold a shorter one of a
    // different topic must come first (none do today).
    constexpr TopicRow topicRows[] = {
        { "distort", "distortion" },      { "saturat", "saturation" },   { "clipping", "clipping" },
        { "compres", "compression" },     { "transient", "transients" }, { "mud", "mud" },
        { "boominess", "mud" },           { "low end", "low_end" },      { "sub bass", "sub_bass" },
        { "sub-bass", "sub_bass" },       { "harsh", "harshness" },      { "sibilance", "brightness" },
        { "brightness", "brightness" },   { "hf energy", "brightness" }, { "reverb", "reverb" },
        { "delay", "delay" },             { "stereo width", "stereo_width" }, { "phase", "phase" },
        { "frequency mask", "masking" },  { "masking", "masking" },     { "noise", "noise" },
        { "dynamic", "dynamics" },
    };

    // The space after a short word keeps it from matching a longer one: "how " is not found in
    // "however".
    constexpr const char* questionOpeners[] = {
        "what ", "what's", "how ", "why ", "when ", "where ", "can you", "could you", "would you", "should i",
        "do i", "is there", "is it", "does it", "will it",
    };

    constexpr const char* moveOnPhrases[] = {
        "keep it", "leave it", "i like", "love it", "sounds good", "intentional", "creative choice", "on purpose",
        "meant to", "that's fine", "thats fine", "it's fine", "its fine", "don't worry", "dont worry", "skip",
        "move on", "next", "something else", "what else", "listen for something else", "ignore that",
        "forget that", "not a problem", "no problem", "okay thanks", "got it thanks",
    };

    constexpr const char* alreadyTriedPhrases[] = {
        "i have the", "i've set", "i set", "i tried", "i added", "i turned", "have it on", "have it at",
        "already have", "already tried", "set it to", "turned it to", "set to", "cranked", "maxed", "put it",
        "pushed it", "raised it", "lowered it",
    };

    constexpr const char* notWorkingPhrases[] = {
        "doesn't work", "doesnt work", "not working", "isn't working", "isnt working", "doesn't do", "doesnt do",
        "doesn't seem", "doesnt seem", "doesn't sound", "doesnt sound", "doesn't help", "doesnt help", "can't hear",
        "cant hear", "no difference", "still sounds", "still the same", "still too", "still not", "not getting",
        "not really", "not helping", "not much", "barely", "no change", "same as before",
    };

    // Word stems catch several forms, as "compress" does "compressor"; " eq " needs its spaces, or
    // "sequence" would match.
    constexpr const char* measurementWords[] = {
        "lufs", "peak", "rms", "compress", " eq ", "kick", "bass", "vocal", "mix", "analyz", "analys", "measure",
        "sound", "loud", "freq", "band", "stereo", "dynamic",
    };

    constexpr const char* furtherReferenceNames[] = {
        "ref 2", "ref2", "reference 2", "ref 3", "ref3", "reference 3",
    };

    constexpr const char* severalReferencePhrases[] = {
        "the refs", " refs ", "the references", "compare references", "between the refs",
    };

    std::string lowerCased (const juce::String& text)
    {
        return prompts::plain::lowerCased (prompts::plain::utf8 (text));
    }

    bool contains (std::string_view text, std::string_view part) { return text.find (part) != std::string_view::npos; }

    // The table is taken by reference so that it stays an array: std::begin and std::end then know
    // its length, and tables of different sizes can share this function.
    template <typename Table>
    bool containsAny (std::string_view text, const Table& phrases)
    {
        return std::any_of (std::begin (phrases), std::end (phrases),
                            [text] (const char* phrase) { return contains (text, phrase); });
    }
}

SkillLevel skillLevelFromText (const juce::String& level)
{
    if (level == "Beginner")
        return SkillLevel::BEGINNER;

    if (level == "Expert")
        return SkillLevel::EXPERT;

    return SkillLevel::INTERMEDIATE;
}

EvidenceRoute routeKindFor (ChatMode mode, bool isAnalyze)
{
    // The spectrum and stems overview modes have one route each, so isAnalyze changes nothing
    // there.
    switch (mode)
    {
        case ChatMode::stem:          return isAnalyze ? EvidenceRoute::STEM_ANALYZE : EvidenceRoute::STEM_FOLLOWUP;
        case ChatMode::fullMix:
        case ChatMode::stereoPhase:   return isAnalyze ? EvidenceRoute::FULLMIX_ANALYZE : EvidenceRoute::FULLMIX_FOLLOWUP;
        case ChatMode::mastering:     return isAnalyze ? EvidenceRoute::MASTERING_ANALYZE : EvidenceRoute::MASTERING_FOLLOWUP;
        case ChatMode::spectrum:      return EvidenceRoute::SPECTRUM_FOLLOWUP;
        case ChatMode::stemsOverview: return EvidenceRoute::STEMS_OVERVIEW;
    }

    // Reached only with a mode value that has no case above.
    return EvidenceRoute::STEM_ANALYZE;
}

juce::String dismissTopicKey (const juce::String& text)
{
    const auto lower = lowerCased (text);

    // The order of the rows decides, not the order of the words: "reverb sounds muddy" gives
    // "mud", because that row stands before "reverb".
    for (const auto& row : topicRows)
        if (contains (lower, row.phrase))
            return row.topic;

    return {};
}

bool isMoveOnStatement (const juce::String& text)
{
    const auto lower = lowerCased (text);

    if (contains (lower, "?"))
        return false;

    for (const std::string_view opener : questionOpeners)
    {
        // With a space in front, an opener counts only where a word begins. "show me something
        // else" holds "how " but not " how ", so it passes and is then accepted for "something
        // else". The first word has no space before it, hence the separate starts_with.
        std::string spaced (1, ' ');
        spaced.append (opener);

        if (lower.starts_with (opener) || contains (lower, spaced))
            return false;
    }

    return containsAny (lower, moveOnPhrases);
}

bool isNotWorkingReport (const juce::String& text)
{
    const auto lower = lowerCased (text);
    // Both kinds are needed: "i tried a compressor, still too loud" has "i tried" and "still too",
    // while "still too loud" alone is no such report.
    return containsAny (lower, alreadyTriedPhrases) && containsAny (lower, notWorkingPhrases);
}

bool mentionsMeasurement (const juce::String& text)
{
    return containsAny (lowerCased (text), measurementWords);
}

bool asksForAnotherReference (const juce::String& text)
{
    const auto lower = lowerCased (text);

    // Checked first, so a phrase about the user's own material outweighs any reference named
    // beside it.
    if (containsAny (lower, prompts::texts::ownMixPhrases))
        return false;

    // "which" and "ref" may stand anywhere and in either order, so "which ref is louder" counts
    // without a number or a plural.
    return containsAny (lower, furtherReferenceNames) || containsAny (lower, severalReferencePhrases)
           || (contains (lower, "which") && contains (lower, "ref"));
}

juce::String trimmedWhiteSpace (const juce::String& text)
{
    using platform::CharacterClasses;

    // Character pointers move by whole characters, so one that takes several bytes is never split.
    auto start = text.getCharPointer();

    while (! start.isEmpty() && CharacterClasses::isWhiteSpace ((char32_t) *start))
        ++start;

    auto end = start.findTerminatingNull();

    // Text of white space alone has already brought start to the terminator; end equals start, the
    // loop does not run and the result is empty.
    while (end > start)
    {
        // end points one past the last character kept, so a copy steps back to look at that
        // character, and end follows only if it is white space.
        auto last = end;
        --last;

        if (! CharacterClasses::isWhiteSpace ((char32_t) *last))
            break;

        end = last;
    }

    return juce::String (start, end);
}

} // namespace tonvo::chat
