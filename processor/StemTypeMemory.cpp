/*
 * Forwards each remembered channel name and stem type to a tolerance store, either the one given
 * at construction or the shared instance.
 */
#include "processor/StemTypeMemory.h"

#include "evidence/tolerances/GenreToleranceStore.h"

using tonvo::evidence::GenreToleranceStore;

namespace tonvo::processor
{

ToleranceStoreStemTypeMemory::ToleranceStoreStemTypeMemory (GenreToleranceStore* storeToUse) noexcept
    : store (storeToUse)
{
}

// A null store is resolved here on each call, not at construction.
void ToleranceStoreStemTypeMemory::rememberStemType (const juce::String& channelName, const juce::String& stemType)
{
    (store != nullptr ? *store : GenreToleranceStore::instance()).rememberStemType (channelName, stemType);
}

ToleranceStoreStemTypeMemory& ToleranceStoreStemTypeMemory::processWide() noexcept
{
    // Built on the first call; the language makes concurrent first calls wait for it.
    static ToleranceStoreStemTypeMemory memory;
    return memory;
}

} // namespace tonvo::processor
