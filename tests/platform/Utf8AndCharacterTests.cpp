/*
 * Checks the repair of ill-formed UTF-8 and the letter classes and case mappings of single code
 * points. The byte table states for each text both the verdict and the repaired form, and the
 * repaired form must itself pass as valid. The character tests combine hand-picked pairs, chosen
 * around irregular spots, with sweeps over the code points below U+2000 that hold the functions to
 * each other. The last one repeats a few under several process locales, which must make no
 * difference.
 */
#include "platform/CharacterClasses.h"
#include "platform/Utf8Text.h"

#include <gtest/gtest.h>

#include <clocale>

using tonvo::platform::CharacterClasses;
using tonvo::platform::Utf8Text;

TEST (Utf8Text, WellFormedAndIllFormedBytes)
{
    struct Case
    {
        const char* what;
        // A std::string, so that a row can carry a NUL; that row gives its length, as a plain
        // literal would end at the NUL.
        std::string bytes;
        bool valid;
        std::string sanitised;
    };

    // EF BF BD is U+FFFD, the replacement character. A sequence that began well and was cut short
    // gets one for all its bytes: E2 82 gives one. Bytes that cannot begin or continue a sequence
    // get one each: C0 and AF give two, and in ED A0 80 the A0 may not follow ED, which makes
    // three. Whatever comes after is kept, so E2 82 z F0 9F gives one, z, one.
    const Case cases[] = {
        { "ASCII",               "kick 2",                 true,  "kick 2" },
        { "two to four bytes",   "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5", true, "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5" },
        { "empty",               "",                       true,  "" },
        { "stray continuation",  "a\x80z",                 false, "a\xef\xbf\xbdz" },
        { "overlong slash",      "\xc0\xaf",               false, "\xef\xbf\xbd\xef\xbf\xbd" },
        { "surrogate",           "\xed\xa0\x80",           false, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },
        { "above U+10FFFF",      "\xf4\x90\x80\x80",       false, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },
        { "cut-off sequence",    "ok\xe2\x82",             false, "ok\xef\xbf\xbd" },
        { "cut, then ASCII",     "\xe2\x82z\xf0\x9f",      false, "\xef\xbf\xbdz\xef\xbf\xbd" },
        { "Latin-1 byte",        "caf\xe9",                false, "caf\xef\xbf\xbd" },
        { "embedded NUL kept",   std::string ("a\0b", 3),  true,  std::string ("a\0b", 3) },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (Utf8Text::isValid (c.bytes), c.valid) << c.what;
        EXPECT_EQ (Utf8Text::sanitised (c.bytes), c.sanitised) << c.what;
        EXPECT_TRUE (Utf8Text::isValid (Utf8Text::sanitised (c.bytes))) << c.what;
    }
}

TEST (CharacterClasses, LettersAndBoundaries)
{
    // Scripts without case count as letters too.
    for (char32_t c : { U'a', U'Z', U'é', U'ß', U'Ł', U'κ', U'Ж', U'ש', U'ب', U'日', U'가', U'か' })
        EXPECT_TRUE (CharacterClasses::isAlphabetic (c)) << (unsigned) c;

    // The multiplication sign U+00D7 lies in the middle of the accented Latin-1 letters, so a
    // plain range would take it for one.
    for (char32_t c : { U'0', U'9', U' ', U'_', U'-', U'.', U'(', U'\u00d7', U'\u2014', U'\u00a0', U'\U0001F3B5' })
        EXPECT_FALSE (CharacterClasses::isAlphabetic (c)) << (unsigned) c;
}

TEST (CharacterClasses, LowerCasing)
{
    // The pairs mark where simple arithmetic fails. Adding 32 turns À into à but would also turn ×
    // into ÷. Ā is U+0100, an even upper case, while Ĺ is U+0139, an odd one, so the order of the
    // pairs shifts within one block. Ÿ has its lower case back in Latin-1.
    const std::pair<char32_t, char32_t> cases[] = {
        { U'A', U'a' }, { U'z', U'z' }, { U'7', U'7' }, { U'À', U'à' }, { U'Þ', U'þ' }, { U'×', U'×' },
        { U'Ā', U'ā' }, { U'ā', U'ā' }, { U'İ', U'i' }, { U'Ĺ', U'ĺ' }, { U'Ÿ', U'ÿ' }, { U'Ž', U'ž' },
        { U'Ά', U'ά' }, { U'Ω', U'ω' }, { U'Ё', U'ё' }, { U'Я', U'я' }, { U'Ա', U'ա' }, { U'Ａ', U'ａ' },
        { U'ẞ', U'ß' }, { U'日', U'日' },
    };

    for (const auto& [upper, lower] : cases)
        EXPECT_EQ (CharacterClasses::toLowerCase (upper), lower) << (unsigned) upper;

    EXPECT_EQ (CharacterClasses::toLowerAscii ('Q'), 'q');
    // A byte beyond ASCII is left alone; changing it would break a UTF-8 sequence it belongs to.
    EXPECT_EQ (CharacterClasses::toLowerAscii ('\xc9'), '\xc9');
}

TEST (CharacterClasses, UpperCasing)
{
    // Not simply the table above reversed: ß stays ß although ẞ lower-cases into it, and both ς
    // and σ share the upper case Σ.
    const std::pair<char32_t, char32_t> cases[] = {
        { U'a', U'A' }, { U'Z', U'Z' }, { U'_', U'_' }, { U'à', U'À' }, { U'þ', U'Þ' }, { U'÷', U'÷' },
        { U'ÿ', U'Ÿ' }, { U'ā', U'Ā' }, { U'ĺ', U'Ĺ' }, { U'ž', U'Ž' }, { U'ά', U'Ά' }, { U'ω', U'Ω' },
        { U'ς', U'Σ' }, { U'ё', U'Ё' }, { U'я', U'Я' }, { U'ա', U'Ա' }, { U'ａ', U'Ａ' }, { U'ß', U'ß' },
        { U'ı', U'I' }, { U'日', U'日' },
    };

    for (const auto& [lower, upper] : cases)
        EXPECT_EQ (CharacterClasses::toUpperCase (lower), upper) << (unsigned) lower;

    // Upper-casing a lower-case letter and lower-casing it again gives the letter back,
    // except for the letters whose upper case lower-cases into another (ı, ſ, ς).
    for (char32_t c = 0; c < 0x2000; ++c)
    {
        // For example ς goes up to Σ, which comes back as σ.
        if (CharacterClasses::isLowerCase (c) && c != U'ı' && c != U'ſ' && c != U'ς')
        {
            EXPECT_EQ (CharacterClasses::toLowerCase (CharacterClasses::toUpperCase (c)), c) << (unsigned) c;
        }
    }
}

TEST (CharacterClasses, LowerCaseLetters)
{
    for (char32_t c : { U'a', U'z', U'ö', U'é', U'ß', U'ÿ', U'ā', U'ĺ', U'ž', U'ά', U'ω', U'ς', U'я', U'ё', U'ա', U'ａ', U'ɐ' })
        EXPECT_TRUE (CharacterClasses::isLowerCase (c)) << (unsigned) c;

    // Upper case, caseless letters and what is no letter at all.
    for (char32_t c : { U'A', U'Z', U'Ö', U'É', U'Þ', U'Ā', U'Ĺ', U'Ž', U'Ω', U'Я', U'Ա', U'Ａ', U'ẞ',
                        U'日', U'ש', U'가', U'0', U'_', U'×', U'÷', U' ' })
        EXPECT_FALSE (CharacterClasses::isLowerCase (c)) << (unsigned) c;

    // Every lower-case letter is a letter and its own lower case.
    for (char32_t c = 0; c < 0x2000; ++c)
        if (CharacterClasses::isLowerCase (c))
        {
            EXPECT_TRUE (CharacterClasses::isAlphabetic (c)) << (unsigned) c;
            // Ties the two functions together: a letter called lower-case that still had another
            // lower case would be mapped wrongly by one of them.
            EXPECT_EQ (CharacterClasses::toLowerCase (c), c) << (unsigned) c;
        }
}

TEST (CharacterClasses, TheProcessLocaleChangesNothing)
{
    const char* previous = std::setlocale (LC_ALL, nullptr);
    // Copied, because the later setlocale calls may overwrite the text that the pointer refers to.
    const std::string saved = previous != nullptr ? previous : "C";

    for (const char* locale : { "tr_TR.UTF-8", "de_DE.UTF-8", "C.UTF-8", "C" })
    {
        if (std::setlocale (LC_ALL, locale) == nullptr)
            continue; // not installed here

        EXPECT_EQ (CharacterClasses::toLowerCase (U'I'), U'i') << locale;
        EXPECT_EQ (CharacterClasses::toUpperCase (U'i'), U'I') << locale;
        EXPECT_EQ (CharacterClasses::toUpperCase (U'é'), U'É') << locale;
        EXPECT_TRUE (CharacterClasses::isAlphabetic (U'é')) << locale;
        EXPECT_TRUE (CharacterClasses::isLowerCase (U'ö')) << locale;
        EXPECT_FALSE (CharacterClasses::isLowerCase (U'É')) << locale;
    }

    // The locale belongs to the whole process and would leak into later tests. The checks above
    // are EXPECTs, which do not return early, so this line is reached even when one fails.
    std::setlocale (LC_ALL, saved.c_str());
}
