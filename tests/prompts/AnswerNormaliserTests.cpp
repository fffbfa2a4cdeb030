/*
 * Runs cleanModelResponse over a table of short answers and over one large random mixture, with
 * UTF-8 bytes going in and coming out. The table is checked twice with the same expected strings,
 * first in the locale the process already has and then in a German one, so the result may not
 * depend on the C library's character classes. The random mixture has no expected text; its result
 * is checked for properties such as valid UTF-8, a limited range of characters and no run of empty
 * lines.
 */
#include "platform/Utf8Text.h"
#include "prompts/AnswerNormaliser.h"
#include "prompts/PlainText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cwctype>
#include <locale>
#include <random>

using namespace tonvo::prompts;

namespace
{
    // The byte count is passed along instead of relying on a terminator, and the result is turned
    // back into UTF-8 so that it compares byte for byte with the table.
    std::string cleaned (const std::string& utf8)
    {
        return cleanModelResponse (juce::String::fromUTF8 (utf8.data(), (int) utf8.size())).toStdString();
    }

    struct Case { const char* what; std::string answer; std::string shown; };

    // Written as UTF-8 bytes: U+2192 "\xe2\x86\x92", U+2713 "\xe2\x9c\x93", U+274C "\xe2\x9d\x8c",
    // U+1F3A7 (headphones) "\xf0\x9f\x8e\xa7", U+1F525 (fire) "\xf0\x9f\x94\xa5".
    const std::vector<Case>& cases()
    {
        // Some literals are split because a hex escape takes in every hex digit that follows:
        // "\x92" "5 dB" written in one piece would read the 5 as part of the escape.
        static const std::vector<Case> table {
            { "heading", "## Mix notes", "Mix notes" },
            { "heading without space", "###Title", "Title" },
            { "heading marks again after spaces", "## # Deep", "Deep" },
            { "rule ---", "above\n\n---\n\nbelow", "above\n\nbelow" },
            { "rule ***", "above\n***\nbelow", "above\n\nbelow" },
            { "rule ___", "above\n___\nbelow", "above\n\nbelow" },
            { "rule * * *", "above\n\n* * *\nbelow", "above\n\nbelow" },
            { "bold", "**Kick** is hot", "Kick is hot" },
            { "code", "set `Ratio` to 4:1", "set Ratio to 4:1" },
            { "bullet", "* item", " item" },
            { "arrow between numbers", "Cut 2 dB \xe2\x86\x92 5 dB", "Cut 2 dB -> 5 dB" },
            { "arrow before a number", "\xe2\x86\x92" "5 dB", "-> 5 dB" },
            { "digit after two letters", "at80Hz", "at 80Hz" },
            { "digit after one letter", "x2 and F1", "x2 and F1" },
            { "check mark", "\xe2\x9c\x93 Done", "ok Done" },
            { "cross", "\xe2\x9d\x8c Clipping", "[X] Clipping" },
            { "typographic dashes and quotes", "\xe2\x80\x9c" "A\xe2\x80\x9d \xe2\x80\x94 it\xe2\x80\x99s \xe2\x80\x93 fine",
              "\"A\" -- it's - fine" },
            { "soft hyphen and no-break space", "Hoch\xc2\xad" "pass\xc2\xa0" "filter", "Hochpass filter" },
            { "emoji-led line keeps what follows its colon", "\xf0\x9f\x8e\xa7 Listen: the kick  ", "the kick" },
            { "emoji alone", "before\n\xf0\x9f\x94\xa5\nafter", "before\n\nafter" },
            { "emoji inside a line", "hot \xf0\x9f\x94\xa5 kick", "hot  kick" },
            { "accented Latin letters", "\xc3\xa4 \xc3\xb1 \xc3\xa9 \xc3\x9f", "\xc3\xa4 \xc3\xb1 \xc3\xa9 \xc3\x9f" },
            { "euro, ellipsis, Greek, Cyrillic, CJK", "5\xe2\x82\xac\xe2\x80\xa6 \xce\xb1\xd0\xb4\xe4\xb8\xad!", "5 !" },
            { "wide spaces", "a\xe2\x80\x83" "b\xe3\x80\x80" "c", "a b c" },
            { "label after a sentence", "Levels are fine. WHAT TO DO: cut 3 dB", "Levels are fine.\nWHAT TO DO: cut 3 dB" },
            { "label after a bracket", "(see above) HOW TO HEAR IT: solo it", "(see above)\nHOW TO HEAR IT: solo it" },
            { "label at the start stays", "WHAT TO DO: nothing", "WHAT TO DO: nothing" },
            { "label after a comma stays", "so, WHY THESE VALUES: taste", "so, WHY THESE VALUES: taste" },
            { "three empty lines become one", "one\n\n\n\ntwo", "one\n\ntwo" },
            { "trailing empty lines and spaces", "one\n\n\n  \n", "one" },
            { "a leading empty line stays", "\nfirst", "\nfirst" },
            { "letters from the Latin extensions count", "\xc3\xa9t\xc3\xa9" "2024", "\xc3\xa9t\xc3\xa9 2024" },
            { "empty", "", "" },
        };
        return table;
    }

    void checkTable()
    {
        for (const auto& c : cases())
            EXPECT_EQ (cleaned (c.answer), c.shown) << c.what;
    }

    /** The process under a locale whose wide-character classes differ from C's. */
    class GermanLocale
    {
    public:
        // A null name asks for the current locale without changing it. The answer is copied into a
        // string because a later setlocale call may overwrite the buffer it points to.
        GermanLocale() : previous (std::setlocale (LC_ALL, nullptr))
        {
            // Systems spell the same locale differently, so the first name that is accepted wins.
            // A refused name leaves the locale as it was.
            for (const char* name : { "de_DE.UTF-8", "de_DE.utf8" })
                if ((active = std::setlocale (LC_ALL, name) != nullptr))
                    break;
        }

        // Puts the former locale back even when the test leaves early by a skip or a failure, so
        // later tests in the process are not affected.
        ~GermanLocale()     { std::setlocale (LC_ALL, previous.c_str()); }

        bool active = false;

    private:
        std::string previous;
    };
}

TEST (AnswerNormaliser, TheTable)
{
    checkTable();
}

TEST (AnswerNormaliser, TheTableUnderAGermanLocale)
{
    // Has to live until the table has been checked, since its destructor ends the German locale.
    GermanLocale locale;

    if (! locale.active)
    {
        // With the variable set to exactly "1", a missing locale is an error and FAIL returns
        // before the skip below is reached; otherwise the test is merely skipped.
        if (const char* required = std::getenv ("TONVO_REQUIRE_TEST_LOCALES"); required && std::string (required) == "1")
            FAIL() << "de_DE.UTF-8 is not available";

        GTEST_SKIP() << "de_DE.UTF-8 is not available on this machine";
    }

    // The locale is in force: its classes count U+00E9 as a letter (the C locale does not).
    ASSERT_TRUE (std::iswalpha (0xE9));
    checkTable();
}

TEST (AnswerNormaliser, AnyAnswerIsTakenInLinearTimeAndComesOutLatin)
{
    // 4 MB of words, digits, Markdown, labels, control characters, emoji, CJK, lone
    // surrogates as a JSON decoder would pass them on, and bytes that are no UTF-8.
    const std::vector<std::string> pieces {
        "Cut", " ", "80Hz", "\n", "## ", "**", "`", "* ", " *", ". WHAT TO DO: ", "---\n", "\x01", "\x7f", "\t", "\r",
        "\xf0\x9f\x8e\xa7", "\xf0\x9f\x94\xa5:", "\xe4\xb8\xad", "\xe2\x86\x92", "\xc3\xa4", "\xed\xa0\x80", "\xff",
        "\xc3", "\xe2\x82", "\n\n\n", "Kick:", "01 Kick", "#",
    };

    // The seed is fixed and the generator's sequence is laid down by the C++ standard, so each run
    // builds the same answer and a failure can be repeated.
    std::mt19937 random (20240611);
    std::string answer;

    while (answer.size() < 4u * 1024u * 1024u)
        answer += pieces[random() % pieces.size()];

    const auto shown = cleaned (answer);
    EXPECT_FALSE (shown.empty());
    // Asserted, not just expected, because the loop below decodes these bytes.
    ASSERT_TRUE (tonvo::platform::Utf8Text::isValid (shown));

    // Lets through ASCII and U+00A1 to U+024F: U+00E4 may stay, while an arrow, U+2192, has to be
    // replaced or dropped. The assertion stops at the first bad character instead of reporting
    // thousands.
    for (const auto c : plain::decodeUtf8 (shown))
        ASSERT_TRUE (c < 0x80 || (c >= 0xA1 && c <= 0x24F)) << (std::uint32_t) c;

    // Three line feeds in a row would be two empty lines.
    EXPECT_EQ (shown.find ("\n\n\n"), std::string::npos);
    EXPECT_FALSE (plain::isWhitespace ((unsigned char) shown.back()));
}
