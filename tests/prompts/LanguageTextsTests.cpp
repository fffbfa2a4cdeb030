/*
 * Pins the wording, order and line breaks of the language texts that go into a prompt. The helpers
 * turn the builders' results into std::string, and rowsUnder cuts a translation table out of the
 * directive. German is checked nearly from end to end, Spanish and Dutch by sample rows, and
 * unrecognised names by the rules that remain without tables. The shared constants are matched
 * character by character, so a change to the builders' wording has to be made here too. The last
 * tests cover the one-line output rule and the final reminder that embeds it.
 */
#include "prompts/LanguageTexts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tonvo::prompts;

namespace
{
    std::string directive (const char* language)      { return buildLanguageDirective (language).toStdString(); }
    std::string outputLine (const char* language)     { return buildOutputLanguageLine (language).toStdString(); }

    /** The lines between a heading line and the next empty line. */
    std::vector<std::string> rowsUnder (const std::string& text, const std::string& heading)
    {
        // Worked example: for the text "H\na\nb\n\n" and heading "H", start moves to 2, the rows
        // "a" and "b" are taken, and at 6 the next newline is at start itself, which ends the
        // loop. A last line without a newline is not returned. A missing heading gives an empty
        // vector, the same as a heading with no rows.
        std::vector<std::string> rows;
        auto start = text.find (heading + "\n");

        if (start == std::string::npos)
            return rows;

        start += heading.size() + 1;

        for (auto end = text.find ('\n', start); end != std::string::npos && end > start; end = text.find ('\n', start))
        {
            rows.push_back (text.substr (start, end - start));
            start = end + 1;
        }

        return rows;
    }

    // Ends with its own blank line, so the tests can append the next heading directly. The double
    // spaces and line breaks are part of the match.
    const std::string exceptions =
        "EXCEPTIONS that ALWAYS stay in English / international convention:\n"
        "  - Unit names: Hz, kHz, dB, dBFS, dBTP, LUFS, LU, ms, Q, %\n"
        "  - Tool names: EQ, Bell, Shelf, High-pass, Low-pass, HPF, LPF, Compressor, Limiter, Clipper, Saturator, "
        "Transient shaper, De-esser, Reverb, Delay, M/S, Widener, Linear phase EQ, Bus compressor\n"
        "  - Parameter names: Threshold, Ratio, Attack, Release, Makeup gain, Ceiling, Input gain, Drive, Width, Side "
        "gain, Pre-delay, Decay, Wet\n"
        "  - Bracket citations: every '[Field: value]' segment stays in English exactly as it would appear in English "
        "mode.\n"
        "  - Genre names (Pop, Hip-Hop, EDM, Tech House, etc.) -- universal music labels.\n"
        "  - Measurement values and numbers stay in international notation (decimal point '.', not comma).\n\n";

    const std::string integrity =
        "INTEGRITY RULE FOR LANGUAGE OUTPUT:\n"
        "If you find yourself writing a section header or sub-block label in English when the directive requires "
        "translation, you have failed the directive -- rewrite the block using the translation table above.  Bracket "
        "citations and unit names are the ONLY parts of the output that stay English.\n\n";

    // Both headings are kept without a newline: rowsUnder adds one itself, and the other matches
    // add it where they join the pieces.
    const std::string sectionsHeading =
        "SECTION HEADERS (use these translations -- never the English form when responding in this language):";
    const std::string labelsHeading = "SUB-BLOCK LABELS (use these translations):";
}

// The match is exact: "English" and the empty name give no text, but "english" in lower case is
// treated as unrecognised in a later test and does get a directive.
TEST (LanguageTexts, EnglishCarriesNoLanguageText)
{
    for (const char* english : { "English", "" })
    {
        EXPECT_EQ (directive (english), "") << english;
        EXPECT_EQ (outputLine (english), "") << english;
    }
}

TEST (LanguageTexts, EachLanguageHasTwoNamesForOneText)
{
    EXPECT_EQ (directive ("German"), directive ("Deutsch"));
    EXPECT_EQ (directive ("Spanish"), directive ("Espanol"));
    EXPECT_EQ (directive ("Dutch"), directive ("Nederlands"));
    EXPECT_EQ (outputLine ("German"), outputLine ("Deutsch"));
    // Guards against the equalities above holding merely because each name yields the same text.
    EXPECT_NE (directive ("German"), directive ("Dutch"));
}

TEST (LanguageTexts, TheGermanDirectiveInItsOrder)
{
    const auto text = directive ("Deutsch");

    const std::string opening =
        "LANGUAGE DIRECTIVE (mandatory -- read before generating):\n"
        "THIS DIRECTIVE OVERRIDES EVERY ENGLISH EXAMPLE IN THIS PROMPT.";
    // rfind with position 0 can match only at the start, so this is a prefix test. It asserts
    // because the offsets below count from opening.size().
    ASSERT_EQ (text.rfind (opening, 0), 0u);

    // The opening stops partway through the second line. The remainder up to the newline is
    // checked for one phrase only, so its other wording may change freely.
    const auto overrideEnd = text.find ('\n', opening.size());
    const auto overrideLine = text.substr (opening.size(), overrideEnd - opening.size());
    EXPECT_NE (overrideLine.find ("demonstrate FORMAT ONLY -- their language does not"), std::string::npos);

    const std::string rest =
        "NO MIXED SENTENCES: never leave an English clause inside a translated sentence (wrong: 'setzen Sie den Cutoff "
        "niedriger so that it does not cut the sub').  Translate the full sentence; only the exception list below stays "
        "English.\n"
        "Respond in GERMAN (Deutsch).  Every sentence of prose, every explanation, every diagnosis is in German.  "
        "Address the engineer using the formal 'Sie' form.\n\n" + exceptions + sectionsHeading + "\n";
    // Compares exactly as many characters as expected, directly after the override line. If no
    // newline was found, overrideEnd + 1 wraps to 0 and the comparison fails against the opening.
    EXPECT_EQ (text.substr (overrideEnd + 1, rest.size()), rest);

    const auto sections = rowsUnder (text, sectionsHeading);
    // Asserted, since front(), back() and the index below are undefined on a vector that is too
    // short.
    ASSERT_EQ (sections.size(), 14u);
    // The English names are padded so that the arrows line up: to 22 characters in this table, 17
    // for the labels and 18 for the verdicts. A wrong pad width fails the match.
    EXPECT_EQ (sections.front(), "  SOUND DESIGN          -> KLANGDESIGN");
    EXPECT_EQ (sections[4], "  GLUE / BUS COHERENCE  -> KOHAERENZ / BUS-LEIM");
    EXPECT_EQ (sections.back(), "  IMPACT                -> EINDRUCK");

    const auto labels = rowsUnder (text, labelsHeading);
    ASSERT_EQ (labels.size(), 16u);
    EXPECT_EQ (labels.front(), "  HOW TO HEAR IT   -> SO HOERST DU ES");
    EXPECT_EQ (labels[2], "  HOW TO SET IT UP -> EINSTELLUNG");
    EXPECT_EQ (labels.back(), "  STATUS           -> STATUS");

    // The severities share one line instead of a table, so they are matched as text, together with
    // the blank line and the heading that follow.
    EXPECT_NE (text.find ("SEVERITY KEYWORDS:\n  CRITICAL -> KRITISCH | HIGH -> HOCH | MEDIUM -> MITTEL | LOW -> NIEDRIG\n\n"
                          "VERDICT KEYWORDS:\n"), std::string::npos);

    const auto verdicts = rowsUnder (text, "VERDICT KEYWORDS:");
    // Comparing whole vectors fixes the number and order of the rows as well as their wording.
    EXPECT_EQ (verdicts, (std::vector<std::string> { "  Clean             -> Sauber",
                                                     "  No move           -> Keine Aenderung",
                                                     "  No changes needed -> Keine Aenderungen noetig",
                                                     "  Ready to deliver  -> Lieferbereit",
                                                     "  NOT YET COMPLIANT -> NOCH NICHT KONFORM" }));

    // Every section closed by a blank line, the integrity rule last.
    EXPECT_NE (text.find ("-> EINDRUCK\n\n" + labelsHeading + "\n"), std::string::npos);
    EXPECT_NE (text.find ("-> STATUS\n\nSEVERITY KEYWORDS:\n"), std::string::npos);
    // A suffix test: the length is taken from the same concatenation it is compared with, so both
    // must change together. Anything added after the integrity rule makes it fail.
    EXPECT_EQ (text.substr (text.size() - ("-> NOCH NICHT KONFORM\n\n" + integrity).size()), "-> NOCH NICHT KONFORM\n\n" + integrity);
}

// Samples a few rows for each language, since the German test already pins the layout. The
// expected words are spelled without accents, such as CRITICO and AUN, so accented output would
// not match.
TEST (LanguageTexts, SpanishAndDutchRows)
{
    const auto spanish = directive ("Espanol");
    EXPECT_NE (spanish.find ("Respond in SPANISH (Espanol).  Every sentence of prose, every explanation, every diagnosis "
                             "is in Spanish.  Address the engineer using the formal 'usted' form.\n\n"), std::string::npos);
    // The newlines on both sides tie the match to a complete line, so extra text before or after
    // the row would fail.
    EXPECT_NE (spanish.find ("\n  FREQUENCY MASKING     -> ENMASCARAMIENTO DE FRECUENCIA\n"), std::string::npos);
    EXPECT_NE (spanish.find ("\n  CRITICAL -> CRITICO | HIGH -> ALTO | MEDIUM -> MEDIO | LOW -> BAJO\n\n"), std::string::npos);
    EXPECT_NE (spanish.find ("\n  NOT YET COMPLIANT -> AUN NO CUMPLE\n"), std::string::npos);

    const auto dutch = directive ("Nederlands");
    EXPECT_NE (dutch.find ("Address the engineer using the formal 'u' form.\n\n"), std::string::npos);
    EXPECT_NE (dutch.find ("\n  OVERALL          -> IN HET GEHEEL\n"), std::string::npos);
    EXPECT_NE (dutch.find ("\n  CRITICAL -> KRITIEK | HIGH -> HOOG | MEDIUM -> GEMIDDELD | LOW -> LAAG\n\n"), std::string::npos);
    EXPECT_NE (dutch.find ("\n  No changes needed -> Geen wijzigingen nodig\n"), std::string::npos);
}

TEST (LanguageTexts, AnUnrecognisedLanguageKeepsTheRulesWithoutTables)
{
    // "deutsch" and "english" differ from accepted names only in case, which shows that the lookup
    // is case-sensitive.
    for (const char* language : { "deutsch", "Klingon", "english" })
    {
        SCOPED_TRACE (language);
        const auto text = directive (language);

        ASSERT_EQ (text.rfind ("LANGUAGE DIRECTIVE (mandatory -- read before generating):\n"
                               "THIS DIRECTIVE OVERRIDES EVERY ENGLISH EXAMPLE IN THIS PROMPT.", 0), 0u);
        const auto mixed = text.find ("\nNO MIXED SENTENCES: never leave an English clause");
        // Without a language, the "Respond in" paragraph drops out and the exceptions follow the
        // mixed-sentence rule directly. Both table headings stay, but with no rows and no blank
        // line between them.
        const auto exceptionsAt = text.find (".\n" + exceptions + sectionsHeading + "\n" + labelsHeading + "\n" + integrity);
        EXPECT_NE (mixed, std::string::npos);
        EXPECT_NE (exceptionsAt, std::string::npos);
        // Means something only with the two checks above it: npos is the largest size_t, so a
        // missing exceptions block would pass this comparison on its own.
        EXPECT_LT (mixed, exceptionsAt);
        EXPECT_EQ (text.substr (text.size() - integrity.size()), integrity);

        // A table row contains "->", so its absence shows that no translation was written at all.
        for (const char* absent : { "Respond in", "SEVERITY", "VERDICT KEYWORDS", "->" })
            EXPECT_EQ (text.find (absent), std::string::npos) << absent;

        // The generic phrase stands where a known language puts its name in capitals, such as
        // DUTCH.
        EXPECT_EQ (outputLine (language).rfind ("OUTPUT LANGUAGE: write the ENTIRE response in the selected language. "
                                                "This applies at EVERY proficiency level, including Expert one-line verdicts:", 0), 0u);
    }
}

TEST (LanguageTexts, TheOutputLanguageLineNamesTheLanguageAndItsFourRulesInOrder)
{
    const auto line = outputLine ("Dutch");
    const std::string opening = "OUTPUT LANGUAGE: write the ENTIRE response in DUTCH. This applies at EVERY proficiency "
                                "level, including Expert one-line verdicts:";
    // Asserted first because back() on an empty string is undefined.
    ASSERT_EQ (line.rfind (opening, 0), 0u);
    EXPECT_EQ (line.back(), '\n');
    // The first newline is also the last character, so the rule stays on one line and can be
    // inserted into other text without splitting it.
    EXPECT_EQ (line.find ('\n'), line.size() - 1);

    const auto format = line.find ("FORMAT only");
    const auto canned = line.find ("'No move.'");
    const auto brackets = line.find ("[bracket citations] stay English");
    const auto clause = line.find ("English clause");
    // The chain also catches missing phrases: if format, canned or brackets were npos, nothing
    // could be greater and the next comparison would fail. Only clause, at the end of the chain,
    // needs its own npos check.
    EXPECT_LT (opening.size(), format);
    EXPECT_LT (format, canned);
    EXPECT_LT (canned, brackets);
    EXPECT_LT (brackets, clause);
    EXPECT_NE (clause, std::string::npos);

    EXPECT_EQ (outputLine ("Deutsch").rfind ("OUTPUT LANGUAGE: write the ENTIRE response in GERMAN. This applies", 0), 0u);
    EXPECT_EQ (outputLine ("Spanish").rfind ("OUTPUT LANGUAGE: write the ENTIRE response in SPANISH. This applies", 0), 0u);
}

TEST (LanguageTexts, TheFinalReminderCarriesTheOutputLanguageLineAndFourRules)
{
    // English adds no output line, so this text is the bare reminder and serves as the base for
    // the German comparison below.
    const auto english = buildFinalReminder ("English").toStdString();
    const std::string boundary =
        "BOUNDARY (F141): genre ranges are closed, exact intervals. A value even one unit beyond min or max (e.g. 241 or "
        "254 ms against a max of 240 ms) is OUT of range: flag it with direction, and never call it 'inside', 'within "
        "tolerance', or 'acceptable'. You may rank a small overage as low priority.\n";
    EXPECT_EQ (english.rfind ("\n\nFINAL REMINDER:\n" + boundary + "STAMPS (0.2.25): where a data line carries a "
                              "plugin-computed verdict stamp", 0), 0u);

    // Cuts out the STAMPS line up to its newline. Beyond the prefix matched above, only the four
    // quoted tokens are required in it, so the rest may be reworded.
    const auto stampsEnd = english.find ('\n', english.find ("STAMPS (0.2.25)"));
    const auto stamps = english.substr (english.find ("STAMPS (0.2.25)"), stampsEnd - english.find ("STAMPS (0.2.25)"));

    for (const char* token : { "'-> IN'", "'-> OUT'", "'range'", "'ideal'" })
        EXPECT_NE (stamps.find (token), std::string::npos) << token;

    // Takes everything after the STAMPS line to the end of the text, so a further rule appended to
    // the reminder would fail here.
    EXPECT_EQ (english.substr (stampsEnd + 1),
               "STYLE (F120 applies in every language): never use a dash pause inside a sentence -- no ' -- ', no em "
               "dash. Use a comma, a colon, or start a new sentence. Structural line prefixes like '-- HOW TO HEAR IT:' "
               "are format, keep those.\n"
               "FIELD NAMES: never print a raw data key in prose (thd_pct, lufs_short, decay_ms, "
               "signature_reverb_duck_depth_db and the like). Say it in plain words: harmonic richness, level, body "
               "decay, duck depth. [Bracket citations] keep their canonical labels; everywhere else, human language "
               "only.\n");

    const auto german = buildFinalReminder ("German").toStdString();
    // The language line goes directly after the heading, and the rules themselves stay in English.
    // The pieces join cleanly because outputLine ends with a newline. With "English" the same
    // formula gives the English text back, as its output line is empty.
    EXPECT_EQ (german, "\n\nFINAL REMINDER:\n" + outputLine ("German") + english.substr (std::string ("\n\nFINAL REMINDER:\n").size()));
}
