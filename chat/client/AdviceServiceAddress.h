#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

namespace tonvo::chat
{

class AdviceClientSettings;

//==============================================================================
/**
    Where the advice service is: `adviceServiceUrl`, its base address followed by
    "/ai", and the feedback endpoint beside it ("/rate").

    The base address is configuration, taken from the first of these that is set:
    the environment variable TONVO_ADVICE_URL, the setting "advice_url", the address
    built in (the CMake cache variable TONVO_ADVICE_URL_DEFAULT, empty unless a
    product build sets it). A trailing "/" is dropped.

    The request carries the user's own provider key, so only https is accepted, with
    one exception for the service stand-ins a developer runs on this computer: plain
    http to localhost, 127.0.0.0/8 or [::1], judged on the parsed host. A source
    that is set but refused is not skipped for the next one: nothing is connected, and
    every request reports which source to mend.
*/
struct AdviceServiceAddress
{
    /** Which configuration gave the address. */
    enum class Source
    {
        none,           ///< nothing is configured
        environment,    ///< TONVO_ADVICE_URL
        setting,        ///< "advice_url" in the settings file
        buildDefault    ///< the address built in
    };

    Source source = Source::none;
    juce::String url;       ///< the base address followed by "/ai"; empty when not usable
    juce::String problem;   ///< when not usable: the message a request delivers instead

    /** True when requests may be sent to `url`. */
    bool isUsable() const noexcept   { return url.isNotEmpty(); }

    /** The feedback endpoint: `url` with its trailing "/ai" replaced by "/rate" (`url`
        itself when it has no such ending); empty when not usable. */
    juce::String feedbackUrl() const;

    //==============================================================================
    /** Resolves the address from the three sources; the setting is read only when the
        variable is absent, and an empty or blank value counts as absent. */
    static AdviceServiceAddress resolve (const std::optional<juce::String>& environmentValue,
                                         const std::function<juce::String()>& readSetting,
                                         const juce::String& buildDefault);

    /** The process's address as configured now: resolved at every call from the
        environment, the given settings and the built-in default, so that a source
        mended while the process runs counts from the next request. It reads the
        settings file: call it where a file may be read. */
    static AdviceServiceAddress processWide (const AdviceClientSettings& settings);

    /** The address built in; empty unless the build set one. */
    static juce::String builtInDefault();

    //==============================================================================
    /** The outcome of checking one configured base address. */
    struct Check
    {
        juce::String base;      ///< the normalised base address; empty when refused
        juce::String reason;    ///< why it was refused
    };

    /** Checks one base address: scheme, host, port and the characters it holds. */
    static Check checkBaseAddress (const juce::String& text);

    /** True when an address the service announced (a page, an installer, a document)
        passes the same rules: https, or plain http to this computer only; a valid
        host and port without user information; printable ASCII without blanks or
        backslashes. A path, query and fragment may follow. */
    static bool isUsableAnnouncedAddress (const juce::String& text);
};

} // namespace tonvo::chat
