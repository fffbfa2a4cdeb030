/*
 * Turns a parsed reply into up to three announcements, each read from a member of its own. Texts
 * pass through textMember, which checks the type, repairs the encoding and cuts the length, and
 * addresses must also pass the address check or become empty. A notice or update lacking its
 * required text is left out altogether, while a tolerance object is returned even when incomplete,
 * with its usable flag telling whether it can be acted on.
 */
#include "chat/client/ServiceAnnouncements.h"

#include "chat/client/AdviceServiceAddress.h"
#include "platform/Utf8Text.h"

#include <limits>

namespace tonvo::chat
{

namespace
{
    constexpr const char* noticeMember = "tonvo_notice";
    constexpr const char* updateMember = "tonvo_update";
    constexpr const char* tolerancesMember = "tonvo_tolerances";

    juce::String wellFormed (const juce::String& text)
    {
        // The view points into the storage of text and excludes the terminating null, so it is
        // good only while text lives.
        const std::string_view utf8 (text.toRawUTF8(), text.getNumBytesAsUTF8());

        if (platform::Utf8Text::isValid (utf8))
            return text;

        const auto repaired = platform::Utf8Text::sanitised (utf8);
        return juce::String::fromUTF8 (repaired.data(), static_cast<int> (repaired.size()));
    }

    /** A string member, repaired and cut; nothing when absent or of another type. */
    std::optional<juce::String> textMember (const juce::var& object, const char* name, int cap)
    {
        const auto& value = object[name];

        if (! value.isString())
            return std::nullopt;

        // The cut comes after the repair and counts characters, not bytes, so it cannot split a
        // multi-byte sequence.
        return wellFormed (value.toString()).substring (0, cap);
    }

    // Makes a missing member and an empty one look alike; callers that must tell them apart use
    // textMember directly.
    juce::String textOr (const juce::var& object, const char* name, int cap)
    {
        return textMember (object, name, cap).value_or (juce::String());
    }

    /** A string member that passes the address rules, else empty. */
    juce::String addressMember (const juce::var& object, const char* name)
    {
        const auto text = textOr (object, name, ServiceAnnouncements::maxTextLength);
        return AdviceServiceAddress::isUsableAnnouncedAddress (text) ? text : juce::String();
    }

    std::optional<ServerNotice> noticeOf (const juce::var& object)
    {
        if (! object.isObject())
            return std::nullopt;

        const auto text = textMember (object, "text", ServiceAnnouncements::maxTextLength);

        // Only a missing or non-string text drops the notice; an empty string still counts as
        // present.
        if (! text)
            return std::nullopt;

        return ServerNotice { *text, addressMember (object, "url") };
    }

    std::optional<UpdateNotice> updateOf (const juce::var& object)
    {
        if (! object.isObject())
            return std::nullopt;

        const auto version = textMember (object, "version", ServiceAnnouncements::maxVersionLength);

        if (! version)
            return std::nullopt;

        UpdateNotice update;
        update.version = *version;
        update.notes = textOr (object, "notes", ServiceAnnouncements::maxTextLength);
        update.pageUrl = addressMember (object, "page_url");
        update.installerUrl = addressMember (object, "installer_url");

        // The cap of 65 is one more than a digest has. A longer text therefore keeps 65 characters
        // and fails the check, whereas a cut at 64 could turn it into a valid-looking digest. With
        // no such member at all, the installer address stays and the digest remains empty.
        if (const auto digest = textOr (object, "installer_sha256", 65); isSha256Digest (digest))
            update.installerSha256 = digest;
        else if (object.getDynamicObject()->hasProperty ("installer_sha256"))
            update.installerUrl.clear();   // a digest announced but unreadable proves nothing: no download

        return update;
    }

    std::optional<ToleranceAnnouncement> tolerancesOf (const juce::var& object)
    {
        if (! object.isObject())
            return std::nullopt;

        ToleranceAnnouncement announcement;
        const auto version = textMember (object, "version", ServiceAnnouncements::maxVersionLength);
        const auto url = textMember (object, "url", ServiceAnnouncements::maxTextLength);
        const auto digest = textMember (object, "sha256", 65);
        const auto& size = object["size"];
        const bool sizeAbsent = ! object.getDynamicObject()->hasProperty ("size");
        // A missing size is accepted, but one of another type, such as the string "1000" or a
        // null, makes the whole announcement unusable.
        const bool sizeUsable = sizeAbsent || size.isInt() || size.isInt64();

        announcement.version = version.value_or (juce::String());
        announcement.url = url && AdviceServiceAddress::isUsableAnnouncedAddress (*url) ? *url : juce::String();
        announcement.sha256 = digest.value_or (juce::String());

        if (size.isInt() || size.isInt64())
        {
            const auto bytes = static_cast<juce::int64> (size);
            // Clamped while still 64 bits wide: 3000000000 becomes 2147483647, where a plain cast
            // to int would typically give -1294967296. Negative sizes become 0, which counts as
            // not given.
            announcement.size = static_cast<int> (juce::jlimit<juce::int64> (0, std::numeric_limits<int>::max(), bytes));
        }

        // Stricter than for an update: the version must be non-empty here, not merely a string.
        announcement.usable = version && announcement.version.isNotEmpty() && announcement.url.isNotEmpty()
                              && isSha256Digest (announcement.sha256) && sizeUsable;
        return announcement;
    }
}

//==============================================================================
bool isSha256Digest (const juce::String& text)
{
    if (text.length() != 64)
        return false;

    // Accepts ASCII digits and letters only, so a text that passes is also 64 bytes long in UTF-8.
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (! ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }

    return true;
}

ServiceAnnouncements ServiceAnnouncements::of (const juce::var& reply)
{
    ServiceAnnouncements announcements;

    if (! reply.isObject())
        return announcements;

    // An absent member reads as a void var, which is not an object, so its helper returns nullopt.
    announcements.notice = noticeOf (reply[noticeMember]);
    announcements.update = updateOf (reply[updateMember]);
    announcements.tolerances = tolerancesOf (reply[tolerancesMember]);
    return announcements;
}

} // namespace tonvo::chat
