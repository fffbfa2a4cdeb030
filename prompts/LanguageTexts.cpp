/*
 * Turns the chat's language value into the instructions and translation tables that make the model
 * answer in that language. Each builder first maps the value to a Language and then works on the
 * enum alone, so spellings are judged in one place. The directive and the closing reminder are
 * pieced together as UTF-8 from constant texts and converted to a framework string at the end.
 * Nothing is kept between calls.
 */
#include "prompts/LanguageTexts.h"

#include "prompts/PlainText.h"
#include "prompts/PromptTexts.h"

#include <string>

namespace tonvo::prompts
{

namespace
{
    enum class Language { english, german, spanish, dutch, unrecognised };

    Language languageOf (const juce::String& value)
    {
        if (value.isEmpty() || value == "English")         return Language::english;
        if (value == "Deutsch" || value == "German")       return Language::german;
        if (value == "Espanol" || value == "Spanish")      return Language::spanish;
        if (value == "Nederlands" || value == "Dutch")     return Language::dutch;
        return Language::unrecognised;
    }

    // Null for English as well as for an unrecognised language, so a caller has to rule English
    // out first and test the pointer before reading from it.
    const texts::LanguageTexts* textsOf (Language language)
    {
        switch (language)
        {
            case Language::german:  return &texts::germanTexts;
            case Language::spanish: return &texts::spanishTexts;
            case Language::dutch:   return &texts::dutchTexts;
            default:                return nullptr;
        }
    }

    // Dutch is the fall-through, so English or an unrecognised language would print Dutch words.
    // The directive prevents that by adding rows only when textsOf found a table.
    const char* translation (const texts::TranslatedTerm& term, Language language)
    {
        switch (language)
        {
            case Language::german:  return term.german;
            case Language::spanish: return term.spanish;
            default:                return term.dutch;
        }
    }

    /** "  <English padded to width>-> <translation>\n" for every row, then a blank line. */
    template <typename Table>
    void appendRows (std::string& out, const Table& table, int width, Language language)
    {
        for (const auto& term : table)
        {
            std::string english = term.english;

            // Without this test resize would cut longer terms. With width 10 a 7-letter term gains
            // three spaces, while a 12-letter one stays whole and pushes its arrow right.
            if ((int) english.size() < width)
                english.resize ((std::size_t) width, ' ');

            out += "  " + english + "-> " + translation (term, language) + "\n";
        }

        out += "\n";
    }

    std::string outputLanguageLine (Language language)
    {
        if (language == Language::english)
            return {};

        // An unrecognised value is not echoed into the prompt; a generic name stands in for it.
        const auto* own = textsOf (language);
        return std::string (texts::outputLanguageOpening) + (own != nullptr ? own->outputName : texts::unrecognisedLanguageName)
             + texts::outputLanguageClosing;
    }
}

juce::String buildLanguageDirective (const juce::String& languageValue)
{
    const auto language = languageOf (languageValue);

    if (language == Language::english)
        return {};

    const auto* own = textsOf (language);
    std::string out = texts::directiveHeading;
    out += texts::directiveOverride;
    out += texts::directiveNoMixedSentences;

    if (own != nullptr)
        out += own->respondIn;

    out += texts::directiveExceptions;
    out += texts::sectionHeadersHeading;

    // An unrecognised language still gets the headings and general rules, but no rows, since there
    // is no translation to list.
    if (own != nullptr)
        appendRows (out, texts::sectionHeaders, texts::sectionHeaderWidth, language);

    out += texts::subBlockLabelsHeading;

    if (own != nullptr)
    {
        appendRows (out, texts::subBlockLabels, texts::subBlockLabelWidth, language);
        out += texts::severityHeading;
        out += own->severityLine;
        out += texts::verdictHeading;
        appendRows (out, texts::verdictKeywords, texts::verdictKeywordWidth, language);
    }

    out += texts::integrityRule;
    return plain::toText (out);
}

juce::String buildOutputLanguageLine (const juce::String& languageValue)
{
    return plain::toText (outputLanguageLine (languageOf (languageValue)));
}

juce::String buildFinalReminder (const juce::String& languageValue)
{
    std::string out = texts::finalReminderHeading;
    out += outputLanguageLine (languageOf (languageValue));

    for (const char* paragraph : texts::finalReminderParagraphs)
        out += paragraph;

    return plain::toText (out);
}

} // namespace tonvo::prompts
