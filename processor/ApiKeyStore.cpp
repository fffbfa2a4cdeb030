#include "processor/ApiKeyStore.h"

#include "platform/Utf8Text.h"

#include "processor/PrivateKeyFile.h"
#include "processor/SecretServiceKeyring.h"

namespace tonvo::processor
{

juce::String ApiKeyStore::load()
{
    if (const auto keyring = SecretServiceKeyring::lookup(); keyring.answered && keyring.key.isNotEmpty())
        return keyring.key;

    return PrivateKeyFile::read();
}

bool ApiKeyStore::store (const juce::String& key)
{
    if (key.isEmpty())
    {
        SecretServiceKeyring::clear();
        return PrivateKeyFile::remove();
    }

    // The keyring keeps text: a key whose bytes are not valid UTF-8 (overlong forms
    // included) would come back as no key, so it goes to the private file, which keeps
    // its bytes as they are.
    const bool validText = platform::Utf8Text::isValid (key.toRawUTF8());

    if (validText && SecretServiceKeyring::store (key))
    {
        PrivateKeyFile::remove();
        return true;
    }

    return PrivateKeyFile::write (key);
}

} // namespace tonvo::processor
