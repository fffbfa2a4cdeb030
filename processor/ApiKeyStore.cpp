#include "processor/ApiKeyStore.h"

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

    if (SecretServiceKeyring::store (key))
    {
        PrivateKeyFile::remove();
        return true;
    }

    return PrivateKeyFile::write (key);
}

} // namespace tonvo::processor
