// The nesting check that stands before the framework's recursive JSON parser.

#include "platform/JsonNesting.h"

#include <gtest/gtest.h>

#include <string>

using tonvo::platform::JsonNesting;

TEST (JsonNesting, CountsObjectsAndArraysButNotBracketsInStrings)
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
        EXPECT_EQ (JsonNesting::nestsWithin (c.text, c.limit), c.within) << c.text.substr (0, 40) << " / " << c.limit;
}

TEST (JsonNesting, TwoHundredThousandOpenArraysAreRefused)
{
    EXPECT_FALSE (JsonNesting::nestsWithin (std::string (200000, '[')));
    EXPECT_FALSE (JsonNesting::nestsWithin (std::string (200000, '{')));
    EXPECT_TRUE (JsonNesting::nestsWithin ("[" + std::string (200000, '"') + "]"));
}
