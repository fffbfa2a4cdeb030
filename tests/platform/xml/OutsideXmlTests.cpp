// The one way in for XML from outside: what the framework writes comes back whole,
// and what its parser cannot finish safely (or in bounded time) never reaches it.

#include "platform/xml/OutsideXml.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

using tonvo::platform::OutsideXml;

namespace
{
    // 4096 bytes and four levels of elements; the limit on attributes keeps its default. Small
    // enough for a table row to cross either one.
    constexpr OutsideXml::Limits small { 4096, 4 };

    std::string written (const juce::XmlElement& xml, juce::XmlElement::TextFormat format)
    {
        return xml.toString (format).toStdString();
    }

    /** Milliseconds the call takes; the cases here must never come near 100. */
    template <typename Call>
    double millisecondsOf (Call&& call)
    {
        const auto start = std::chrono::steady_clock::now();
        call();
        return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    }

    std::string repeated (std::string_view piece, int times)
    {
        std::string text;

        for (int i = 0; i < times; ++i)
            text += piece;

        return text;
    }

    // Builds the framing of a saved state: four marker bytes, a four-byte length, the text and, if
    // asked, a closing zero. The length counts the text alone, so an 8-byte text takes 16 bytes
    // without the zero and 17 with it.
    std::string framed (std::string_view text, bool withZero = true)
    {
        std::string bytes ("VC2!");
        const auto length = (std::uint32_t) text.size();
        // Copies the number's bytes as they lie in memory, so it matches the format only on a
        // little-endian machine.
        bytes.append (reinterpret_cast<const char*> (&length), 4);   // little-endian here
        bytes.append (text);

        if (withZero)
            bytes.push_back ('\0');

        return bytes;
    }
}

//==============================================================================
TEST (OutsideXml, WhatTheFrameworkWritesComesBackUnchanged)
{
    juce::XmlElement state ("TONVOState");
    // The literal is split after \x1f because the b would otherwise be read as another hex digit.
    // The framework writes that control character as a numeric reference, which is why it survives
    // although a raw one is refused further down.
    state.setAttribute ("chatHistory", juce::String::fromUTF8 ("a\x1f" "b & <c> \"d\" 'e'\nf\r\tg \xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5"));
    state.setAttribute ("refBpm0", 124.5);
    state.setAttribute ("empty", "");

    juce::XmlElement settings ("PROPERTIES");
    auto* value = settings.createNewChildElement ("VALUE");
    value->setAttribute ("name", "ai_model");
    // The parent owns the child it creates; these pointers must not be deleted and are valid only
    // as long as settings is.
    auto* model = value->createNewChildElement ("model");
    model->setAttribute ("size", 7);
    model->addTextElement ("seven & <more>");
    settings.createNewChildElement ("VALUE")->setAttribute ("name", "empty");

    for (const auto* xml : { &state, &settings })
    {
        // The formats differ in the declaration and in the line breaks and indentation between
        // elements, none of which may show up in the parsed tree.
        for (const auto& format : { juce::XmlElement::TextFormat(), juce::XmlElement::TextFormat().singleLine(),
                                    juce::XmlElement::TextFormat().withoutHeader() })
        {
            const auto text = written (*xml, format);
            const auto parsed = OutsideXml::parse (text, OutsideXml::settingsFile);
            // ASSERT and not EXPECT, since the next line follows the pointer.
            ASSERT_NE (parsed, nullptr) << text;
            // False means that the order of the attributes counts too.
            EXPECT_TRUE (parsed->isEquivalentTo (xml, false)) << text;
        }
    }
}

TEST (OutsideXml, WellFormedTextOutsideTheWritersHabitsIsRead)
{
    // Limits and exceptions that are still allowed: &#1114111; is U+10FFFF, the highest code
    // point, and &#31; is a control character that may come as a reference but not raw. Inside
    // CDATA, "<?" and a bare & are plain text, so the screen has to know where such a section
    // begins and ends.
    const char* accepted[] = {
        "<a/>",
        "  \n<a  x = 'single'  y=\"double\" />\n\n",
        "\xef\xbb\xbf<a/>",                                       // byte-order mark
        "<?xml version=\"1.0\"?><!-- before --><a><!-- in -->t<![CDATA[<?not markup?> & ]]></a><!-- after -->",
        "<a b=\"&amp;&lt;&gt;&quot;&apos;&#31;&#x1F3B5;&#1114111;\"/>",
        "<a><b><c><d/></c></b></a>",                             // depth 4 of 4
        "<a>\xe2\x82</a>",                                       // cut sequence: repaired
    };

    for (const char* text : accepted)
        EXPECT_NE (OutsideXml::parse (text, small), nullptr) << text;

    const auto repaired = OutsideXml::parse ("<a b=\"x\xe2\x82\"/>", small);
    ASSERT_NE (repaired, nullptr);
    // The two bytes of the cut sequence become one U+FFFD, and the quote after them still ends the
    // value.
    EXPECT_EQ (repaired->getStringAttribute ("b"), juce::String::fromUTF8 ("x\xef\xbf\xbd"));

    // The length 13 covers the 10 bytes of the element, the zero and the "<?" behind it. That "<?"
    // would get the text refused if the bytes after the zero were looked at.
    const auto cut = OutsideXml::parse (std::string ("<a b=\"1\"/>\0<?", 13), small);
    ASSERT_NE (cut, nullptr) << "the text ends at its first zero byte";
}

TEST (OutsideXml, MarkupTheParserCannotFinishSafelyIsRefused)
{
    struct Case
    {
        const char* what;
        std::string text;
    };

    const Case cases[] = {
        { "a processing instruction in an element (loops for ever)", "<TONVOState><?\?>\"" },
        { "the same in the settings' root",                         "<PROPERTIES><?\?>\"" },
        { "a processing instruction after the declaration",         "<?xml version=\"1.0\"?><?pi x?><a/>" },
        { "a processing instruction after the root",                "<a/><?pi?>" },
        { "a declaration with markup inside",                       "<?xml <a/> ?><a/>" },
        { "a document type declaration",                            "<!DOCTYPE a [<!ENTITY x \"y\">]><a b=\"&x;\"/>" },
        { "another <! construct",                                   "<a><!ELEMENT a ANY></a>" },
        { "an entity of its own",                                   "<a>&x;</a>" },
        { "an entity spelt in capitals",                            "<a b=\"&AMP;\"/>" },
        { "an ampersand alone",                                     "<a>fish & chips</a>" },
        { "a reference to U+0000",                                  "<a>&#0;</a>" },
        { "a reference to a surrogate",                             "<a>&#xD800;</a>" },
        { "a reference beyond U+10FFFF",                            "<a>&#x110000;</a>" },
        { "a reference with too many digits",                       "<a>&#00000000065;</a>" },
        { "a reference without digits",                             "<a>&#x;</a>" },
        { "a reference without its semicolon",                      "<a>&#65</a>" },
        { "'<' in an attribute value",                              "<a b=\"<\"/>" },
        { "an unquoted attribute value",                            "<a b=1/>" },
        { "attributes without space between",                       "<a b=\"1\"c=\"2\"/>" },
        { "an attribute without a value",                           "<a b/>" },
        { "an unterminated attribute value",                        "<a b=\"1/>" },
        { "an element never closed",                                "<a><b></b>" },
        { "a tag closed by another name",                           "<a><b></a></b>" },
        { "an unterminated comment",                                "<a><!-- </a>" },
        { "an unterminated CDATA section",                          "<a><![CDATA[ </a>" },
        { "text after the root",                                    "<a/>b" },
        { "a second root",                                          "<a/><b/>" },
        { "text before the root",                                   "x<a/>" },
        { "no element at all",                                      "   " },
        { "nothing",                                                "" },
        { "a raw control character",                                "<a>\x01</a>" },
        { "a raw control character in a value",                     "<a b=\"\x1f\"/>" },
        { "a name beyond ASCII",                                    "<a\xc3\xa9/>" },
        { "a tag without a name",                                   "< a/>" },
        { "nesting deeper than the limit",                          "<a><b><c><d><e/></d></c></b></a>" },
        { "more bytes than the limit",                              "<a>" + std::string (small.maximumBytes, 'x') + "</a>" },
        { "a lead byte cut at the end (read past the end before)",  "<a b=\"\xf0" },
        { "a lead byte at the very end",                            "<PROPERTIES>\xe2" },
    };

    for (const auto& c : cases)
    {
        // Asked of the screen as well as of parse: the refusal has to come from the screen, before
        // the framework's parser sees the text. A null from parse alone could also mean that the
        // parser had run and failed.
        EXPECT_FALSE (OutsideXml::screened (c.text, small).has_value()) << c.what;
        EXPECT_EQ (OutsideXml::parse (c.text, small), nullptr) << c.what;
    }
}

TEST (OutsideXml, HostileTextIsRefusedInLinearTime)
{
    // 64 MiB is far above the longest row, about 1.4 MB, so the size limit cannot be what refuses
    // these texts. The depth of 8 is there for the nested rows.
    const OutsideXml::Limits large { 64u * 1024u * 1024u, 8 };

    struct Case
    {
        const char* what;
        std::string text;
    };

    // The texts are built here, outside the time measured below. The last row has no fault until
    // its end, so a million characters must be read before it can be refused.
    const Case cases[] = {
        // Each of these made the framework rescan the rest of the text once per step.
        { "200,000 unterminated processing instructions", "<a>" + repeated ("<?", 200000) },
        { "200,000 terminated processing instructions",   "<a>" + repeated ("<?\?>\"", 200000) + "</a>" },
        { "200,000 unterminated comments",                "<a>" + repeated ("<!--", 200000) },
        { "200,000 nested elements",                      repeated ("<a>", 200000) },
        { "200,000 nested elements, closed",              repeated ("<a>", 200000) + repeated ("</a>", 200000) },
        { "a long valid text, cut before its close",      "<a b=\"" + std::string (1000000, 'x') + "\">" },
    };

    // A generous guard (sanitizer builds, busy machines): the rescans took minutes.
    for (const auto& c : cases)
    {
        // The verdict is checked inside the timed call, so a quick answer that accepted the text
        // would fail as well.
        EXPECT_LT (millisecondsOf ([&] { EXPECT_EQ (OutsideXml::parse (c.text, large), nullptr) << c.what; }), 1000.0) << c.what;
    }
}

TEST (OutsideXml, AttributesAreCountedHoweverTheyAreQuoted)
{
    // The framework pools every attribute name it parses, and the pool's cost grows
    // with the square of the names: 20,000 single-quoted attributes took 3.8 s under
    // the address sanitizer, and were never counted by a guard that looked for '="'.
    const OutsideXml::Limits limits { 1024u * 1024u, 4, 100 };

    // Makes one element whose attributes are named n0, n1 and so on, with the quotes given by the
    // caller. The names differ within an element, as XML demands, but start again at n0 in the
    // next one.
    auto element = [] (int attributes, const char* open, const char* close)
    {
        std::string text = "<a";

        for (int i = 0; i < attributes; ++i)
            text += " n" + std::to_string (i) + "=" + open + "v" + close;

        return text + "/>";
    };

    // The limit is for the whole text and not for each element: 51 and 50 make 101 and are
    // refused, 50 and 50 make exactly 100 and pass. Occurrences are counted and not distinct
    // names, for the 101 in two elements use only 51 different ones.
    const struct
    {
        const char* what;
        std::string text;
        bool accepted;
    } cases[] = {
        { "100 double-quoted", element (100, "\"", "\""), true },
        { "101 double-quoted", element (101, "\"", "\""), false },
        { "101 single-quoted", element (101, "'", "'"), false },
        { "101 with space around the '='", element (101, " = '", "'"), false },
        { "51 and 50 in two elements", "<a>" + element (51, "'", "'") + element (50, "\"", "\"") + "</a>", false },
        { "50 and 50 in two elements", "<a>" + element (50, "'", "'") + element (50, "\"", "\"") + "</a>", true },
        { "an '=' inside values counts not", R"(<a b='="="="' c="='='='"/>)", true },
    };

    // Only the verdict is compared, so a row does not say which rule refused it.
    for (const auto& c : cases)
        EXPECT_EQ (OutsideXml::parse (c.text, limits) != nullptr, c.accepted) << c.what;

    // Both plug-ins' states are read with a limit of 8192, four times what the main
    // plug-in's writer appends at most.
    EXPECT_EQ (OutsideXml::savedState.maximumAttributes, 8192u);
    // The limit itself is still accepted and one more is not. This also needs the byte limit of
    // savedState to leave room for 8192 attributes.
    EXPECT_NE (OutsideXml::parse (element (8192, "'", "'"), OutsideXml::savedState), nullptr);
    EXPECT_EQ (OutsideXml::parse (element (8193, "'", "'"), OutsideXml::savedState), nullptr);
}

TEST (OutsideXml, FramedStateIsReadWithinItsBytes)
{
    const auto state = framed ("<TONVOReaderState slot=\"4\" name=\"Kick\"/>");
    // The size passed is that of the whole block: 8 bytes of framing, 40 of text and the closing
    // zero, 49 in all.
    const auto element = OutsideXml::parseFramed (state.data(), (int) state.size());
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getStringAttribute ("name"), "Kick");

    // The 16-byte reproduction: no terminating zero, and a processing instruction.
    const auto reproduction = framed ("<a><?\?>\"", false);
    // Eight bytes of framing and eight of text. The check guards the literal, whose escapes make
    // its length hard to see, and the 16 passed below.
    ASSERT_EQ (reproduction.size(), 16u);
    // Without the screen this text would keep the parser looping, so the time matters as much as
    // the null.
    EXPECT_LT (millisecondsOf ([&] { EXPECT_EQ (OutsideXml::parseFramed (reproduction.data(), 16), nullptr); }), 100.0);

    // A length that claims more than the bytes: read up to where they end.
    auto claimsMore = framed ("<a b=\"1\"/>", false);
    // Byte 4 is the lowest of the length, which goes from 10 to 127 while only 10 bytes of text
    // follow. The claim is cut down to what is there, and the element is still read.
    claimsMore[4] = '\x7f';
    EXPECT_NE (OutsideXml::parseFramed (claimsMore.data(), (int) claimsMore.size()), nullptr);

    // Framing that is not ours.
    for (const auto& bytes : { std::string ("VC2!\0\0\0\0<a/>", 12), std::string ("VC2?\4\0\0\0<a/>", 12),
                               std::string ("VC2!\xff\xff\xff\xff<a/>", 12), std::string ("VC2!\4\0\0\0", 8) })
        EXPECT_EQ (OutsideXml::parseFramed (bytes.data(), (int) bytes.size()), nullptr);

    // A null pointer is refused whatever size comes with it.
    EXPECT_EQ (OutsideXml::parseFramed (nullptr, 100), nullptr);
}
