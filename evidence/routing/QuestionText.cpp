/*
 * Recognises what a typed question asks for by searching its lower-cased text for fixed phrases
 * and for whole words. The yes/no tests look up phrase tables by plain substring, while the two
 * lookups that return numbers demand word boundaries, so that a name inside a longer word does not
 * count. Nothing is kept between calls, so the tests can run in any order.
 */
#include "evidence/routing/QuestionText.h"

#include "evidence/routing/RoutingTexts.h"
#include "platform/CharacterClasses.h"

#include <algorithm>

namespace tonvo::evidence
{

namespace
{
    /** The C locale's isalnum, from a fixed test: bytes of multi-byte characters are
        neither letters nor digits. */
    bool isAsciiLetterOrDigit (char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    }

    /** Code points of UTF-8 text: every byte that does not continue a sequence. */
    std::size_t codePointCount (std::string_view text) noexcept
    {
        // "é" is the bytes C3 A9; A9 masked with C0 gives 80 and is skipped, so the pair counts as
        // one.
        return (std::size_t) std::count_if (text.begin(), text.end(),
                                            [] (char c) { return ((unsigned char) c & 0xC0) != 0x80; });
    }

    void sortUnique (std::vector<int>& numbers)
    {
        std::sort (numbers.begin(), numbers.end());
        // std::unique drops only neighbouring repeats, so the sort has to come first.
        numbers.erase (std::unique (numbers.begin(), numbers.end()), numbers.end());
    }
}

std::string toLowerCopy (std::string_view text)
{
    std::string lower (text);

    for (auto& c : lower)
        c = tonvo::platform::CharacterClasses::toLowerAscii (c);

    return lower;
}

bool containsAnyPhrase (std::string_view text, const char* const* phrases) noexcept
{
    for (; phrases != nullptr && *phrases != nullptr; ++phrases)
        if (text.find (*phrases) != std::string_view::npos)
            return true;

    return false;
}

bool containsWholeWord (std::string_view text, std::string_view word) noexcept
{
    if (word.empty())
        return false;

    // A rejected hit must not end the search. For "ref 1" in "ref 12 ref 1", the hit at 0 is
    // followed by '2' and fails; the hit at 7 ends the text and passes.
    for (auto at = text.find (word); at != std::string_view::npos; at = text.find (word, at + 1))
    {
        const auto end = at + word.size();
        const bool openBefore = at == 0 || ! isAsciiLetterOrDigit (text[at - 1]);
        const bool openAfter = end == text.size() || ! isAsciiLetterOrDigit (text[end]);

        if (openBefore && openAfter)
            return true;
    }

    return false;
}

bool asksToStopTopic (std::string_view question)  { return containsAnyPhrase (toLowerCopy (question), texts::stopPhrases); }
bool mentionsSpectrum (std::string_view question) { return containsAnyPhrase (toLowerCopy (question), texts::spectralWords); }
bool asksWhatChanged (std::string_view question)  { return containsAnyPhrase (toLowerCopy (question), texts::changePhrases); }

bool asksReferenceComparison (std::string_view question)
{
    const auto lower = toLowerCopy (question);
    // Both tables must hit: "is ref 2 louder" names a reference but asks for no comparison.
    return containsAnyPhrase (lower, texts::referenceWords) && containsAnyPhrase (lower, texts::comparisonWords);
}

std::vector<int> referencesNamedInQuestion (std::string_view question)
{
    const auto lower = toLowerCopy (question);
    std::vector<int> named;

    for (int n = 1; n <= 3; ++n)
    {
        for (const auto* const* prefix = texts::referenceNamePrefixes; *prefix != nullptr; ++prefix)
        {
            if (containsWholeWord (lower, *prefix + std::to_string (n)))
            {
                named.push_back (n);
                // One prefix is enough; going on would add 2 twice for "ref 2 or reference 2".
                break;
            }
        }
    }

    return named;
}

std::vector<int> chipsNamedInQuestion (std::string_view question, const std::vector<ChannelListEntry>& channels)
{
    const auto lower = toLowerCopy (question);
    std::vector<int> named;

    for (const auto& channel : channels)
    {
        const auto name = toLowerCopy (channel.name);

        // Short names ("L", "FX") would match all over ordinary prose.
        if (codePointCount (name) <= 2)
            continue;

        if (containsWholeWord (lower, name))
            named.push_back (channel.chip);
    }

    // Channels arrive in list order and may share a name, in which case each of their chips is
    // named.
    sortUnique (named);
    return named;
}

} // namespace tonvo::evidence
