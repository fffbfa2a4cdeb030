/*
 * Asks the settings store on every call and keeps no copy here.
 */
#include "chat/OwnProviderKey.h"

#include "chat/client/RequestHeaders.h"
#include "processor/SettingsStore.h"

namespace tonvo::chat
{

bool hasOwnOpenAIKey()
{
    return isOwnProviderKey (processor::SettingsStore::readApiKey());
}

} // namespace tonvo::chat
