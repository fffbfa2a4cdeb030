/*
 * Checks number formatting and parsing against fixed texts, first under the locale the process
 * starts with and then under one whose decimal mark is a comma. Both tests run the same table, so
 * a form that took its decimal mark from the locale would pass the first run and fail the second.
 * The later tests cover what the table leaves out: a buffer supplied by the caller, infinities and
 * NaN, and texts that the parser must take whole or refuse.
 */
#include "platform/NumberText.h"
#include "tests/support/CommaLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <string>

using tonvo::platform::NumberText;

namespace
{
    struct Case
    {
        // Printed when a row fails, since the loop below reports no row number.
        const char* what;
        // A std::string, so that EXPECT_EQ compares the characters and not two pointers.
        std::string actual;
        const char* expected;
    };

    void checkTable()
    {
        // Built anew on each call: the forms run while the table is filled, under the locale in
        // effect at that moment. A static table would keep the first call's texts and the comma
        // run would test nothing. fixed (1.5, -3) gives "2" because a negative count of decimals
        // works as 0, and the tie between 1 and 2 goes to the even digit. general keeps six
        // significant digits, so 1234567 turns into 1.23457e+06 while 123456 stays plain.
        const Case cases[] = {
            { "fixed(2.25, 1)",    NumberText::fixed (2.25, 1),     "2.2" }, // 2.25 is exact: ties to even
            { "fixed(2.35, 1)",    NumberText::fixed (2.35, 1),     "2.4" }, // 2.35 is 2.35000000000000008882
            { "fixed(-0.04, 1)",   NumberText::fixed (-0.04, 1),    "-0.0" },
            { "fixed(-14.5, 0)",   NumberText::fixed (-14.5, 0),    "-14" },
            { "fixed(1.5, -3)",    NumberText::fixed (1.5, -3),     "2" },
            { "fixed(48000, 3)",   NumberText::fixed (48000.0, 3),  "48000.000" },
            { "g17(0.1f)",         NumberText::g17 (0.1f),          "0.10000000149011612" },
            { "g17(-14.5)",        NumberText::g17 (-14.5),         "-14.5" },
            { "g17(0.1)",          NumberText::g17 (0.1),           "0.10000000000000001" },
            { "general(1e-6)",     NumberText::general (1e-6),      "1e-06" },
            { "general(0.0001)",   NumberText::general (0.0001),    "0.0001" },
            { "general(123456)",   NumberText::general (123456.0),  "123456" },
            { "general(1234567)",  NumberText::general (1234567.0), "1.23457e+06" },
            { "general(0.5)",      NumberText::general (0.5),       "0.5" },
            { "general(100.0)",    NumberText::general (100.0),     "100" },
            { "general(-3.25)",    NumberText::general (-3.25),     "-3.25" },
            { "general(0)",        NumberText::general (0.0),       "0" },
        };

        for (const auto& c : cases)
            EXPECT_EQ (c.actual, c.expected) << c.what;
    }
}

TEST (NumberText, FormsMatchTheCLibraryInTheCLocale)
{
    checkTable();
}

TEST (NumberText, FormsIgnoreACommaDecimalLocale)
{
    TONVO_USE_COMMA_LOCALE (locale);

    char probe[16];
    // snprintf follows the C locale, so it shows whether the comma is really in force. Without
    // this check the table could pass under a plain "C" locale and prove nothing.
    std::snprintf (probe, sizeof (probe), "%.1f", 2.5);
    ASSERT_STREQ (probe, "2,5") << "the locale under test is not in effect";

    checkTable();
    EXPECT_EQ (NumberText::parseDouble ("-14.25"), -14.25);
}

TEST (NumberText, FixedIntoWritesWithoutAllocatingAndRefusesShortBuffers)
{
    char buffer[8];
    const auto length = NumberText::fixedInto (buffer, sizeof (buffer), -20.04, 1);
    // The length returned marks the end of the text: -20.04 gives the five characters of "-20.0".
    EXPECT_EQ (std::string (buffer, length), "-20.0");
    // Five characters do not fit in three, and the answer is 0, not a shortened number.
    EXPECT_EQ (NumberText::fixedInto (buffer, 3, -20.04, 1), 0u);
    EXPECT_EQ (NumberText::fixedInto (nullptr, 8, 1.0, 1), 0u);
}

TEST (NumberText, NonFiniteValuesArePrintedAsPrintfDoes)
{
    EXPECT_EQ (NumberText::fixed (std::numeric_limits<double>::infinity(), 1), "inf");
    EXPECT_EQ (NumberText::g17 (-std::numeric_limits<double>::infinity()), "-inf");
    EXPECT_EQ (NumberText::general (std::numeric_limits<double>::quiet_NaN()), "nan");
}

TEST (NumberText, ParsingTakesWholeTextsOnly)
{
    EXPECT_EQ (NumberText::parseDouble ("-14.5"), -14.5);
    EXPECT_EQ (NumberText::parseDouble ("+2.5"), 2.5);
    EXPECT_EQ (NumberText::parseDouble ("1e-06"), 1e-6);
    EXPECT_FALSE (NumberText::parseDouble (""));
    // A comma is refused instead of ending the number at 1.
    EXPECT_FALSE (NumberText::parseDouble ("1,5"));
    EXPECT_FALSE (NumberText::parseDouble ("1.5 "));
    EXPECT_FALSE (NumberText::parseDouble ("+-1"));
    EXPECT_FALSE (NumberText::parseDouble ("abc"));

    EXPECT_EQ (NumberText::parseInteger ("42"), 42);
    EXPECT_EQ (NumberText::parseInteger ("-7"), -7);
    EXPECT_FALSE (NumberText::parseInteger ("7.0"));
    // Twenty digits are beyond 64 bits: the result is empty, not a clamped or wrapped value.
    EXPECT_FALSE (NumberText::parseInteger ("99999999999999999999"));
}
