// What stands before the framework's JSON parser: nesting depth and the length of numbers.

#include "platform/JsonScreen.h"

#include <gtest/gtest.h>

#include <string>

using tonvo::platform::JsonScreen;

TEST (JsonScreen, CountsObjectsAndArraysButNotBracketsInStrings)
{
    struct Case
    {
        std::string text;
        int limit;
        bool within;
    };

    const Case cases[] = {
        { "",                                  1, true },
        { "5",                                 0, true },
        { "[]",                                1, true },
        { "[[]]",                              1, false },
        { "{\"a\":[{\"b\":1}]}",               3, true },
        { "{\"a\":[{\"b\":1}]}",               2, false },
        { "[1],[2],[3]",                       1, true },   // siblings do not add up
        { "\"[[[[\"",                          0, true },
        { "[\"\\\"[[[\"]",                     1, true },   // an escaped quote stays inside the string
        { "[\"\\\\\"[[]]",                     1, false },  // an escaped backslash ends before the quote
        { "]]]]][",                            1, true },   // stray closers never go below zero
        { std::string (256, '[') + std::string (256, ']'), 256, true },
        { std::string (257, '['),              256, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (JsonScreen::nestsWithin (c.text, c.limit), c.within) << c.text.substr (0, 40) << " / " << c.limit;
}

TEST (JsonScreen, TwoHundredThousandOpenArraysAreRefused)
{
    EXPECT_FALSE (JsonScreen::nestsWithin (std::string (200000, '[')));
    EXPECT_FALSE (JsonScreen::nestsWithin (std::string (200000, '{')));
    EXPECT_TRUE (JsonScreen::nestsWithin ("[" + std::string (200000, '"') + "]"));
}

TEST (JsonScreen, NumbersTooLongForTheParsersIntegersAreRefused)
{
    struct Case
    {
        const char* text;
        bool fits;
    };

    const Case cases[] = {
        { "[123456789012345678]",                 true },   // 18 digits
        { "[-999999999999999999]",                true },
        { "[1234567890123456789]",                false },  // 19: overflowed the parser
        { "{\"a\":02222222222222222222222222222}", false },  // found by fuzzing a reply
        { "[1111111111111111111.5]",              false },  // the digits before the point count
        { "[1.1234567890123456789012345]",        true },   // after the point: read as a double
        { "[1e123456789]",                        true },   // a 9-digit exponent
        { "[1.5E-000000001]",                     true },
        { "[55555e5555555555555555555]",          false },  // found by fuzzing a reply: overflowed the exponent
        { "[1E+1234567890]",                      false },
        { "[1.0e-1234567890]",                    false },
        { "[1.5, 1234567890123456789]",           false },  // a new number starts after the comma
        { "[\"12345678901234567890123\"]",        true },   // text, not a number
        { "[\"\\\"\", 12345678901234567890]",     false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (JsonScreen::numbersFit (c.text), c.fits) << c.text;
        EXPECT_EQ (JsonScreen::admits (c.text), c.fits) << c.text;
    }
}
