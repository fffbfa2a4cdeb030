#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tonvo::platform
{

//==============================================================================
/**
    The one way in for XML the product reads from outside: the settings file, both
    plug-ins' saved states, and whatever else comes as XML from a file or a peer.

    The framework's XML parser trusts its text: it reads past the end of an incomplete
    UTF-8 sequence, loops for ever on a stray processing instruction inside an element,
    rescans the rest of the text for every unterminated one, follows document type
    declarations and descends once per nesting level on the call stack. So the bytes
    are screened first, and only text that passes reaches it:

    - read up to the first zero byte and no further than the bytes given;
    - at most Limits::maximumBytes, else refused;
    - ill-formed UTF-8 repaired (each bad sequence becomes U+FFFD);
    - one well-formed element with nothing around it but white space, comments and an
      optional XML declaration at the start; no document type declaration, no other
      processing instruction, no entity other than the five predefined ones and
      character references, no raw control characters, every tag closed by its own
      name, elements nested at most Limits::maximumDepth deep, at most
      Limits::maximumAttributes attributes in the whole text, however they are quoted.

    Text that passes is parsed by the framework in time linear in its length. Anything
    else yields nothing, as a file that is not XML would. Any thread; no state.
*/
struct OutsideXml
{
    /** What one reader accepts. */
    struct Limits
    {
        std::size_t maximumBytes;   ///< longer texts are refused unread
        int maximumDepth;           ///< the root element is depth 1
        /** The framework pools every attribute name it parses, at a cost that grows
            with the square of the distinct names: a text with more attributes than any
            of ours holds is refused before it is parsed. */
        std::size_t maximumAttributes = 8192;
    };

    /** A plug-in's saved state: one element of attributes (the chat lines make it
        long, never this long). The main plug-in writes at most 1958 attributes, the
        Reader two. */
    static constexpr Limits savedState { 64u * 1024u * 1024u, 8, 8192 };

    /** The settings file: a list of values, each of which may itself be a small XML
        element (two attributes an entry, a few dozen entries). */
    static constexpr Limits settingsFile { 8u * 1024u * 1024u, 64, 8192 };

    /** The text the parser may be given: the bytes (up to a zero byte) repaired, or
        nothing when they break a rule above. */
    static std::optional<std::string> screened (std::string_view bytes, Limits limits);

    /** The element of the bytes; nullptr when they are refused or do not parse. */
    static std::unique_ptr<juce::XmlElement> parse (std::string_view bytes, Limits limits);

    /** The element framed in a plug-in state block ("VC2!", the little-endian length of
        the text, the UTF-8 text and a zero byte), read only within the bytes given
        whatever the length claims; nullptr when the framing is wrong or the text is
        refused. */
    static std::unique_ptr<juce::XmlElement> parseFramed (const void* data, int sizeInBytes,
                                                          Limits limits = savedState);
};

} // namespace tonvo::platform
