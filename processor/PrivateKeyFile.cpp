/*
 * Keeps one key text sealed in a file and brings it back. Writing seals the text under a new
 * random salt, puts the bytes in a temporary file in the same folder and renames that over the
 * real one. Reading checks the opened file, loads it and unseals it, rebuilding the cipher from
 * the salt in the header, the machine id and the user id. A failed step on the reading side gives
 * an empty string, so callers cannot tell a missing file from a damaged one.
 */
#include "processor/PrivateKeyFile.h"

#include "platform/UserFolders.h"

#include <juce_cryptography/juce_cryptography.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tonvo::processor
{

namespace
{
    namespace fs = std::filesystem;

    constexpr const char* fileName = "api_key.protected";

    // File layout: magic, salt, then the Blowfish ciphertext of marker, check and key
    // text. The check (the first bytes of the text's SHA-256) finds a damaged block,
    // which the cipher alone would turn into a wrong key.
    constexpr std::array<char, 8> magic { 'T', 'N', 'V', 'K', 'E', 'Y', '0', '1' };
    // Stored unencrypted after the 8 magic bytes, so the ciphertext starts at byte 24.
    constexpr std::size_t saltBytes = 16;
    // Sits inside the ciphertext, so finding it after decryption shows that the cipher matched.
    constexpr std::array<char, 8> marker { 'T', 'O', 'N', 'V', 'O', 'K', '1', ':' };
    constexpr std::size_t checkBytes = 8;

    // Far above any provider's key; a bigger file is not one of ours.
    constexpr std::size_t maximumFileBytes = 64 * 1024;

    // The first file with text that is not blank wins. When neither has any, the empty result goes
    // into the cipher material as it is, and reading works as long as that stays so.
    juce::String machineId()
    {
        for (const char* path : { "/etc/machine-id", "/var/lib/dbus/machine-id" })
        {
            const auto text = juce::File (path).loadFileAsString().trim();

            if (text.isNotEmpty())
                return text;
        }

        return {};
    }

    // Sealing and unsealing must build exactly the same material. Changing the text, the
    // separators or the order here would make existing files unreadable, as does a new machine id
    // or effective user id.
    juce::BlowFish cipherFor (const std::uint8_t* salt)
    {
        juce::MemoryOutputStream material;
        material << "TONVO api_key seal v1|" << machineId() << "|" << (juce::int64) ::geteuid() << "|";
        material.write (salt, saltBytes);

        const auto digest = juce::SHA256 (material.getData(), material.getDataSize()).getRawData();
        // The 32-byte digest is within the 56 bytes a Blowfish key may have.
        return juce::BlowFish (digest.getData(), (int) digest.getSize());
    }

    juce::MemoryBlock checkOf (const void* text, std::size_t size)
    {
        const auto digest = juce::SHA256 (text, size).getRawData();
        return juce::MemoryBlock (digest.getData(), checkBytes);
    }

    // The call may deliver fewer bytes than asked or be interrupted by a signal, so it repeats
    // until the destination is full. False means the bytes must not be used.
    bool fillRandom (std::uint8_t* destination, std::size_t size)
    {
        while (size > 0)
        {
            const auto got = ::getrandom (destination, size, 0);

            if (got < 0)
            {
                if (errno == EINTR)
                    continue;

                return false;
            }

            destination += got;
            size -= (std::size_t) got;
        }

        return true;
    }

    // Returns an empty block when no random salt could be had, which write takes as failure.
    juce::MemoryBlock seal (const juce::String& key)
    {
        std::array<std::uint8_t, saltBytes> salt {};

        if (! fillRandom (salt.data(), salt.size()))
            return {};

        // The text's own bytes: getNumBytesAsUTF8() counts the bytes of the text encoded
        // afresh, which is fewer than it holds when it carries overlong sequences, and
        // would cut its end off.
        const auto* text = key.toRawUTF8();
        const auto textBytes = std::strlen (text);

        juce::MemoryBlock payload (marker.data(), marker.size());
        const auto check = checkOf (text, textBytes);
        payload.append (check.getData(), check.getSize());
        payload.append (text, textBytes);
        // Encryption pads the payload to whole 8-byte blocks and can enlarge it, so its size is
        // read only afterwards.
        cipherFor (salt.data()).encrypt (payload);

        juce::MemoryBlock sealed (magic.data(), magic.size());
        sealed.append (salt.data(), salt.size());
        sealed.append (payload.getData(), payload.getSize());
        return sealed;
    }

    juce::String unseal (const juce::MemoryBlock& sealed)
    {
        const auto* bytes = static_cast<const std::uint8_t*> (sealed.getData());
        const auto headerBytes = magic.size() + saltBytes;

        // The size is tested first so that memcmp stays inside the data. A file of exactly 24
        // bytes is refused too, having no ciphertext.
        if (sealed.getSize() <= headerBytes || std::memcmp (bytes, magic.data(), magic.size()) != 0)
            return {};

        juce::MemoryBlock payload (bytes + headerBytes, sealed.getSize() - headerBytes);
        // A failed decryption gives a negative count, which is why the comparison below is made in
        // signed integers.
        const int plainBytes = cipherFor (bytes + magic.size()).decrypt (payload.getData(), payload.getSize());
        const auto* text = static_cast<const char*> (payload.getData());

        const auto prefixBytes = marker.size() + checkBytes;

        if (plainBytes < (int) prefixBytes || std::memcmp (text, marker.data(), marker.size()) != 0)
            return {};

        const auto* keyText = text + prefixBytes;
        const auto keyBytes = (std::size_t) plainBytes - prefixBytes;

        // The check covers only the key text, without marker or padding, and must match before the
        // bytes are accepted as UTF-8.
        if (checkOf (keyText, keyBytes) != juce::MemoryBlock (text + marker.size(), checkBytes)
            || ! juce::CharPointer_UTF8::isValidString (keyText, (int) keyBytes))
            return {};

        return juce::String::fromUTF8 (keyText, (int) keyBytes);
    }
}

//==============================================================================
std::optional<fs::path> PrivateKeyFile::location()
{
    if (auto folder = platform::UserFolders::applicationData())
        return *folder / fileName;

    return std::nullopt;
}

juce::String PrivateKeyFile::read()
{
    const auto path = location();

    if (! path)
        return {};

    // The tests that follow use this descriptor and not the path, so they hold for the very file
    // that is read, even if the name is replaced meanwhile.
    platform::FileDescriptor file (platform::openFileNoFollow (*path, O_RDONLY));
    struct stat info {};

    if (! file.isOpen() || ::fstat (file.get(), &info) != 0 || ! S_ISREG (info.st_mode)
        || info.st_uid != ::geteuid() || (std::size_t) info.st_size > maximumFileBytes)
        return {};

    juce::MemoryBlock sealed ((size_t) info.st_size);
    std::size_t done = 0;

    // One read may return only part of the file. Interrupted calls are repeated; the end of the
    // file or another error ends the loop.
    while (done < sealed.getSize())
    {
        const auto got = ::read (file.get(), static_cast<char*> (sealed.getData()) + done, sealed.getSize() - done);

        if (got < 0 && errno == EINTR)
            continue;

        if (got <= 0)
            break;

        done += (std::size_t) got;
    }

    // Cut to what was really read, so unseal never sees the unread rest of the block.
    sealed.setSize (done);
    return unseal (sealed);
}

bool PrivateKeyFile::write (const juce::String& key)
{
    const auto folder = platform::UserFolders::ensureApplicationData();

    if (! folder)
        return false;

    // Sealed before the temporary file exists, so a failure here leaves nothing to delete.
    const auto sealed = seal (key);

    if (sealed.isEmpty())
        return false;

    // mkostemp creates the file 0600 and exclusively, so nobody can have it open first.
    std::string temporary = (*folder / (std::string (fileName) + ".XXXXXX")).string();
    // Replaces the six X characters in temporary itself, so the later rename and unlink use the
    // name actually created.
    platform::FileDescriptor file (::mkostemp (temporary.data(), O_CLOEXEC));

    if (! file.isOpen())
        return false;

    // The data is flushed to disk before the rename, so the final name does not come to stand for
    // contents still waiting to be written.
    const bool written = file.writeAll (sealed.getData(), sealed.getSize()) && ::fsync (file.get()) == 0;
    file = platform::FileDescriptor();

    // Both names are in one folder, so the rename swaps the file in one step: a reader finds the
    // old key or the new one, never a part.
    if (written && ::rename (temporary.c_str(), (*folder / fileName).c_str()) == 0)
        return true;

    ::unlink (temporary.c_str());
    return false;
}

bool PrivateKeyFile::remove()
{
    const auto path = location();

    if (! path)
        return true;

    // A file that was already absent counts as removed. If the name is a link, the link goes and
    // its target stays.
    return ::unlink (path->c_str()) == 0 || errno == ENOENT;
}

} // namespace tonvo::processor
