#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tonvo::chat
{

//==============================================================================
/** A notice for the user: a text and an optional address shown under it. */
struct ServerNotice
{
    juce::String text;
    juce::String url;
};

/** A newer version of the plug-in: its version text, release notes, the update page,
    and the installer's direct address with its SHA-256 digest (both may be empty). */
struct UpdateNotice
{
    juce::String version;
    juce::String notes;
    juce::String pageUrl;
    juce::String installerUrl;
    juce::String installerSha256;   ///< 64 hexadecimal digits, or empty when not announced
};

/** A newer genre tolerance document: where to fetch it and how to prove it. */
struct ToleranceAnnouncement
{
    juce::String version;
    juce::String url;
    juce::String sha256;            ///< 64 hexadecimal digits
    int size = 0;                   ///< announced size in bytes; 0 or less when not given
    bool usable = false;            ///< version, url and digest came complete and well formed
};

//==============================================================================
/**
    What the advice service can announce to a running chat, read from the optional
    members of a successful "/ai" reply beside "choices": "tonvo_notice" {"text",
    "url"}, "tonvo_update" {"version", "notes", "page_url", "installer_url",
    "installer_sha256"} and "tonvo_tolerances" {"version", "url", "sha256", "size"}.

    Replies are untrusted: a member is used only when it has its documented type, every
    text is made valid UTF-8 and cut to its cap, and every address must pass the
    client's address rules (https, plain http to this computer only); an address that
    does not is dropped. A notice needs its text, an update its version; a tolerance
    announcement is usable when its version, url and 64-digit digest are strings (its
    size an integer when present).
*/
struct ServiceAnnouncements
{
    std::optional<ServerNotice> notice;
    std::optional<UpdateNotice> update;
    std::optional<ToleranceAnnouncement> tolerances;

    bool isEmpty() const noexcept   { return ! notice && ! update && ! tolerances; }

    /** Caps, in characters, of the texts taken from a reply. */
    static constexpr int maxVersionLength = 64;
    static constexpr int maxTextLength = 2000;

    /** The announcements of a parsed reply (none for anything but an object). */
    static ServiceAnnouncements of (const juce::var& reply);
};

/** True when the text is exactly 64 hexadecimal digits (either case). */
bool isSha256Digest (const juce::String& text);

} // namespace tonvo::chat
