/*
 * Produces two band-level texts: the verdict block for the live master bus, and an answer with a
 * line of stored averages and peaks spliced in under its spectral heading. Both give up early when
 * their data is absent, the first with an empty string and the second with the answer untouched.
 * The splice works on UTF-8 bytes and converts back only at the end.
 */
#include "prompts/BandLevelTexts.h"

#include "prompts/PlainText.h"
#include "prompts/PromptNumbers.h"
#include "prompts/PromptTexts.h"

#include <string>
#include <string_view>

using tonvo::analyzer::ValidBands;

namespace tonvo::prompts
{

namespace
{
    /** A first average at or below this means the chat stored no band levels. */
    constexpr float noBandLevelsDb = -190.0f;

    // Changes only the 26 ASCII letters, so bytes of multi-byte UTF-8 characters pass through as
    // they are.
    char asciiUpper (char c)    { return c >= 'a' && c <= 'z' ? (char) (c - 'a' + 'A') : c; }

    /** Where `mark` (upper-case ASCII) first occurs in the text, ignoring ASCII case. */
    std::size_t findIgnoringAsciiCase (std::string_view text, std::string_view mark)
    {
        // The bound is written as a sum because the sizes are unsigned: subtracting the mark's
        // length from a shorter text would wrap round to a huge number.
        for (std::size_t i = 0; i + mark.size() <= text.size(); ++i)
        {
            std::size_t k = 0;

            while (k < mark.size() && asciiUpper (text[i + k]) == mark[k])
                ++k;

            if (k == mark.size())
                return i;
        }

        return std::string_view::npos;
    }
}

juce::String buildMasterBandBalanceVerdicts (const juce::String& genre, const ProcessorReads& processor,
                                             const PromptTolerances& tolerances)
{
    const auto master = processor.getMasterAnalysis();

    if (! master.hasValidity (ValidBands))
        return {};

    const auto verdicts = tolerances.bandBalanceVerdictsBlock (genre, master.bandDb, master.activeRmsDb, "master");

    // Checked before joining, so the heading and its instructions never appear without verdicts.
    if (verdicts.isEmpty())
        return {};

    return texts::masterBandVerdictsHeading + verdicts + texts::masterBandVerdictsAuthority
         + texts::masterBandVerdictsInternal;
}

juce::String insertBeginnerBandLevels (const juce::String& answer, const std::array<float, analyzer::NamedBands::numBands>& averages,
                                       const std::array<float, analyzer::NamedBands::numBands>& peaks)
{
    // The second test makes a repeated call harmless: an answer that already has the line comes
    // back as it is.
    if (averages[0] <= noBandLevelsDb || answer.contains ("Band levels:"))
        return answer;

    const auto text = plain::utf8 (answer);
    const auto heading = findIgnoringAsciiCase (text, texts::spectralBalanceMark);

    if (heading == std::string::npos)
        return answer;

    const auto lineEnd = text.find ('\n', heading);

    // A heading on the last line, without a line feed after it, offers no line start to insert at.
    if (lineEnd == std::string::npos)
        return answer;

    std::string line = texts::bandLevelsLead;

    for (std::size_t band = 0; band < texts::bandNames.size(); ++band)
    {
        // The separator goes before each band except the first, so the list can close with a full
        // stop.
        if (band > 0)
            line += "; ";

        line += std::string (texts::bandNames[band]) + ": avg " + numbers::fixed (averages[band], 1)
              + ", peak " + numbers::fixed (peaks[band], 1) + " dBFS";
    }

    line += ".\n";
    // Both cuts fall just after a line feed, which is a single byte in UTF-8, so no character is
    // split.
    return plain::toText (text.substr (0, lineEnd + 1) + line + text.substr (lineEnd + 1));
}

} // namespace tonvo::prompts
