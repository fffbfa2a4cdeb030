#include "processor/ReloadJobs.h"

namespace tonvo::processor
{

ReferenceReloadJob::ReferenceReloadJob (SourceLibrary& owner, std::vector<PendingReferenceReload> records)
    : library (&owner), pending (std::move (records))
{
}

void ReferenceReloadJob::messageCallback()
{
    if (auto* owner = library.get())
        owner->reloadReferences (pending);
}

//==============================================================================
StemReloadJob::StemReloadJob (SourceLibrary& owner, std::vector<PendingStemReload> records)
    : library (&owner), pending (std::move (records))
{
}

void StemReloadJob::messageCallback()
{
    if (auto* owner = library.get())
        owner->reloadStems (pending);
}

} // namespace tonvo::processor
