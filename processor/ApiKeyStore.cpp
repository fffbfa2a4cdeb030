#include "processor/ApiKeyStore.h"

#include "platform/Utf8Text.h"

#include "processor/PrivateKeyFile.h"
#include "processor/SecretServiceKeyring.h"

namespace tonvo::processor
{

std::optional<juce::String> ApiKeyStore::load (platform::Interruption* interruption)
{
    const auto keyring = SecretServiceKeyring::lookup (interruption);

    if (keyring.interrupted)
        return std::nullopt;

    if (keyring.answered && keyring.key.isNotEmpty())
        return keyring.key;

    return PrivateKeyFile::read();
}

bool ApiKeyStore::store (const juce::String& key, platform::Interruption* interruption)
{
    using Outcome = SecretServiceKeyring::Outcome;

    if (key.isEmpty())
    {
        // The file goes in any case: the user asked for the key to be gone.
        const bool keyringCleared = SecretServiceKeyring::clear (interruption) != Outcome::interrupted;
        return PrivateKeyFile::remove() && keyringCleared;
    }

    // The keyring keeps text: a key whose bytes are not valid UTF-8 (overlong forms
    // included) would come back as no key, so it goes to the private file, which keeps
    // its bytes as they are.
    const bool validText = platform::Utf8Text::isValid (key.toRawUTF8());

    if (validText)
    {
        const auto outcome = SecretServiceKeyring::store (key, interruption);

        if (outcome == Outcome::interrupted)
            return false;

        if (outcome == Outcome::done)
        {
            PrivateKeyFile::remove();
            return true;
        }
    }

    return PrivateKeyFile::write (key);
}

} // namespace tonvo::processor
