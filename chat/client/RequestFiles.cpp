/*
 * Converts request text to CR LF bytes and writes them to a file in one of two folders. Both
 * writers ask for their folder first and write nothing without one, then share one helper, where
 * the open flags alone decide between adding to the file and replacing it.
 */
#include "chat/client/RequestFiles.h"

#include "chat/client/AdviceClientTexts.h"
#include "platform/UserFolders.h"

#include <fcntl.h>

namespace tonvo::chat
{

namespace
{
    void writeWhole (const std::filesystem::path& file, int flags, const std::string& bytes)
    {
        platform::FileDescriptor descriptor (platform::openFileNoFollow (file, flags));

        if (descriptor.isOpen())
            descriptor.writeAll (bytes.data(), bytes.size());
    }

    std::string utf8Of (const juce::String& text)   { return std::string (text.toRawUTF8(), text.getNumBytesAsUTF8()); }
}

std::string RequestFiles::withCrLf (std::string_view text)
{
    std::string converted;
    // Leaves room for one added carriage return per 16 bytes; text with shorter lines only makes
    // the string grow.
    converted.reserve (text.size() + text.size() / 16);

    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // Looks back in the source, not the output, so existing pairs stay as they are: "a\nb\r\n"
        // becomes "a\r\nb\r\n". Testing i == 0 first keeps a leading line feed from reading before
        // the text.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            converted += '\r';

        converted += text[i];
    }

    return converted;
}

void RequestFiles::appendRequestDump (const juce::String& kind, const juce::String& payload, juce::int64 timeMs)
{
    const auto folder = platform::UserFolders::ensureApplicationData();

    if (! folder)
        return;

    juce::String entry;
    entry << "=== REQUEST " << timeMs << " (kind=" << kind << ") ===\n" << payload << "\n\n";

    writeWhole (*folder / texts::requestDumpFile, O_WRONLY | O_CREAT | O_APPEND, withCrLf (utf8Of (entry)));
}

juce::String RequestFiles::savePayloadCopy (const char* fileName, const juce::String& payload)
{
    const auto folder = platform::UserFolders::privateTemporary();

    // Without a private folder nothing is written; the message still names the file.
    if (! folder)
        return fileName;

    const auto file = *folder / fileName;
    writeWhole (file, O_WRONLY | O_CREAT | O_TRUNC, withCrLf (utf8Of (payload)));
    return juce::String::fromUTF8 (file.c_str());
}

} // namespace tonvo::chat
