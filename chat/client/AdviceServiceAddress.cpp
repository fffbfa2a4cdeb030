/*
 * Picks one configured base address, checks it and builds the service and feedback addresses from
 * it. The first source that is not blank wins, and its value goes through character, scheme, host
 * and port checks; a refusal fills `problem` and leaves `url` empty. Addresses announced by the
 * service go through the same host parser, so both checks agree on what counts as this computer.
 * Host names are parsed but not looked up, so no check here touches the network.
 */
#include "chat/client/AdviceServiceAddress.h"

#include "chat/client/AdviceClientSettings.h"
#include "chat/client/AdviceClientTexts.h"
#include "platform/Environment.h"
#include "processor/state/SettingsKeys.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <string>

#ifndef TONVO_ADVICE_URL_DEFAULT
 #define TONVO_ADVICE_URL_DEFAULT ""
#endif

namespace tonvo::chat
{

namespace
{
    constexpr const char* servicePath = "/ai";
    constexpr const char* feedbackPath = "/rate";

    // A default-constructed Host means refused, which is why parseAuthority returns {} on every
    // failure. `loopback` says something only when `valid` is true.
    struct Host
    {
        bool valid = false;
        bool loopback = false;
    };

    bool isAsciiLetterOrDigit (char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    }

    std::string lowerAscii (std::string text)
    {
        for (auto& c : text)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char> (c - 'A' + 'a');

        return text;
    }

    /** A DNS name: dot-separated labels of letters, digits and inner hyphens. */
    bool isHostName (const std::string& name)
    {
        // 253 characters for the whole name and 63 for one label, tested below, are the limits DNS
        // sets.
        if (name.empty() || name.size() > 253)
            return false;

        std::size_t labelStart = 0;

        // The comparison includes the end of the name so that a trailing dot is caught: for "a."
        // the second round starts at 2, finds a label of length 0 and refuses the name.
        while (labelStart <= name.size())
        {
            const auto dot = name.find ('.', labelStart);
            const auto labelEnd = dot == std::string::npos ? name.size() : dot;
            const auto length = labelEnd - labelStart;

            // The length test must stand first. For a name such as ".a" labelEnd is 0, and
            // name[labelEnd - 1] would index outside the string.
            if (length == 0 || length > 63 || name[labelStart] == '-' || name[labelEnd - 1] == '-')
                return false;

            for (auto i = labelStart; i < labelEnd; ++i)
                if (! isAsciiLetterOrDigit (name[i]) && name[i] != '-')
                    return false;

            if (dot == std::string::npos)
                break;

            labelStart = dot + 1;
        }

        return true;
    }

    // Five digits at most keep the value within 99999, so the sum cannot overflow. "65536" and "0"
    // fail the range test at the end, while "00080" is accepted as 80.
    bool isPort (const std::string& digits)
    {
        if (digits.empty() || digits.size() > 5)
            return false;

        long value = 0;

        for (const char c : digits)
        {
            if (c < '0' || c > '9')
                return false;

            value = value * 10 + (c - '0');
        }

        return value >= 1 && value <= 65535;
    }

    /** The host and optional port of an authority without user information. */
    Host parseAuthority (const std::string& authority)
    {
        if (authority.empty() || authority.find ('@') != std::string::npos)
            return {};

        std::string host;
        std::string rest;

        // An IPv6 literal holds colons itself, so it is handled before the search for the port's
        // colon. "[::1]:8080" splits into the literal "::1" and the rest ":8080", whose port is
        // "8080".
        if (authority.front() == '[')
        {
            const auto close = authority.find (']');

            if (close == std::string::npos)
                return {};

            const auto literal = authority.substr (1, close - 1);
            in6_addr address {};

            if (::inet_pton (AF_INET6, literal.c_str(), &address) != 1)
                return {};

            rest = authority.substr (close + 1);

            // Only a colon with a valid port may follow the bracket: "[::1]x" and "[::1]:" are
            // both refused.
            if (! rest.empty() && (rest.front() != ':' || ! isPort (rest.substr (1))))
                return {};

            return { true, IN6_IS_ADDR_LOOPBACK (&address) != 0 };
        }

        const auto colon = authority.find (':');
        host = authority.substr (0, colon);

        // A colon promises a port, so "example.com:" is refused. So is an IPv6 address without
        // brackets: "::1" would leave ":1" as its port.
        if (colon != std::string::npos && ! isPort (authority.substr (colon + 1)))
            return {};

        if (! isHostName (host))
            return {};

        // Only a complete dotted quad is an address; "127.0.0.1.example" is a name.
        in_addr address {};

        if (::inet_pton (AF_INET, host.c_str(), &address) == 1)
            return { true, (ntohl (address.s_addr) >> 24) == 127 };

        // Only this one name counts as loopback. Another name that happens to point to this
        // computer is treated as remote and needs https.
        return { true, lowerAscii (host) == "localhost" };
    }

    juce::String sourcePhrase (AdviceServiceAddress::Source source)
    {
        switch (source)
        {
            case AdviceServiceAddress::Source::environment:   return texts::fromVariable;
            case AdviceServiceAddress::Source::setting:       return texts::fromSetting;
            case AdviceServiceAddress::Source::buildDefault:  return texts::fromBuildDefault;
            case AdviceServiceAddress::Source::none:          break;
        }

        return {};
    }
}

//==============================================================================
juce::String AdviceServiceAddress::feedbackUrl() const
{
    if (! url.endsWith (servicePath))
        return url;

    return url.dropLastCharacters (juce::String (servicePath).length()) + feedbackPath;
}

AdviceServiceAddress::Check AdviceServiceAddress::checkBaseAddress (const juce::String& text)
{
    const auto raw = text.trim().toStdString();

    // Each byte of a multi-byte UTF-8 character lies above "~", so a host name with non-ASCII
    // letters is refused here.
    for (const unsigned char c : raw)
        if (c <= ' ' || c > '~' || c == '\\')
            return { {}, texts::badCharacters };

    // resolve appends the service path at the end of the base, where a query or fragment would
    // swallow it.
    if (raw.find_first_of ("?#") != std::string::npos)
        return { {}, texts::badCharacters };

    const auto separator = raw.find ("://");

    // No scheme is assumed: "example.com" alone is refused.
    if (separator == std::string::npos)
        return { {}, texts::notHttps };

    const auto scheme = lowerAscii (raw.substr (0, separator));

    if (scheme != "https" && scheme != "http")
        return { {}, texts::notHttps };

    const auto rest = raw.substr (separator + 3);
    const auto slash = rest.find ('/');
    const auto authority = rest.substr (0, slash);
    auto path = slash == std::string::npos ? std::string() : rest.substr (slash);

    const auto host = parseAuthority (authority);

    if (! host.valid)
        return { {}, texts::badHost };

    if (scheme == "http" && ! host.loopback)
        return { {}, texts::plainHttpNotLocal };

    while (! path.empty() && path.back() == '/')
        path.pop_back();

    // The scheme is returned in lower case; host, port and path keep the spelling they were
    // configured with.
    return { juce::String (scheme + "://" + authority + path), {} };
}

bool AdviceServiceAddress::isUsableAnnouncedAddress (const juce::String& text)
{
    // Unlike checkBaseAddress this does not trim, so a blank before or after the address makes it
    // unusable.
    const auto raw = text.toStdString();

    if (raw.empty() || raw.size() > 2048)
        return false;

    for (const unsigned char c : raw)
        if (c <= ' ' || c > '~' || c == '\\')
            return false;

    const auto separator = raw.find ("://");

    if (separator == std::string::npos)
        return false;

    const auto scheme = lowerAscii (raw.substr (0, separator));

    if (scheme != "https" && scheme != "http")
        return false;

    const auto rest = raw.substr (separator + 3);
    const auto host = parseAuthority (rest.substr (0, rest.find_first_of ("/?#")));

    return host.valid && (scheme == "https" || host.loopback);
}

AdviceServiceAddress AdviceServiceAddress::resolve (const std::optional<juce::String>& environmentValue,
                                                    const std::function<juce::String()>& readSetting,
                                                    const juce::String& buildDefault)
{
    AdviceServiceAddress address;
    juce::String configured;

    // Each branch records the source before the value is checked, because the refusal message has
    // to name it.
    if (environmentValue && environmentValue->trim().isNotEmpty())
    {
        address.source = Source::environment;
        configured = *environmentValue;
    }
    else if (const auto setting = readSetting != nullptr ? readSetting() : juce::String(); setting.trim().isNotEmpty())
    {
        address.source = Source::setting;
        configured = setting;
    }
    else if (buildDefault.trim().isNotEmpty())
    {
        address.source = Source::buildDefault;
        configured = buildDefault;
    }
    else
    {
        address.problem = texts::noAddress;
        return address;
    }

    const auto check = checkBaseAddress (configured);

    // An empty base is the sign of a refusal. Returning here leaves `url` empty, so isUsable() is
    // false and `problem` is there to be reported.
    if (check.base.isEmpty())
    {
        address.problem = juce::String (texts::addressRefusedStart) + sourcePhrase (address.source)
                        + texts::addressRefusedMiddle + check.reason + texts::addressRefusedEnd;
        return address;
    }

    address.url = check.base + servicePath;
    return address;
}

AdviceServiceAddress AdviceServiceAddress::processWide (const AdviceClientSettings& settings)
{
    std::optional<juce::String> variable;

    if (const auto value = platform::environmentValue (texts::addressVariable))
        variable = juce::String::fromUTF8 (value->c_str());

    // The setting is passed as a function so that it is not read when the variable decides. The
    // captured reference is used only during this call.
    return resolve (
        variable, [&settings]
        { return settings.readText (processor::settings::adviceUrl); },
        builtInDefault());
}

juce::String AdviceServiceAddress::builtInDefault()
{
    return juce::String::fromUTF8 (TONVO_ADVICE_URL_DEFAULT);
}

} // namespace tonvo::chat
