#pragma once

#include "processor/SourceLibrary.h"

#include <vector>

namespace tonvo::processor
{

//==============================================================================
/**
    The reload of the files a restored state names, so that a reopened project shows
    its earlier analyses at once: run as one of the processor's jobs, never on the
    message thread, which a host's window shares. Each named file that exists is
    decoded in turn, the references first, and its result posted to the message
    thread, where it goes into its slot with the saved analysis put back (see
    SourceLibrary::finishReferenceReload) while the library is still there and no later
    load of the slot was asked for.
*/
struct ReloadJob
{
    std::vector<PendingReferenceReload> references; ///< in slot order
    std::vector<PendingStemReload> stems;           ///< in slot order

    /** True when the restore named no file to reload. */
    bool isEmpty() const;

    /** Decodes the files and posts their results (a job's thread); `shouldStop` ends
        it at the next read (the processor is going). */
    void run (SourceLibrary& library, const AudioFileDecoder::StopCheck& shouldStop) const;
};

} // namespace tonvo::processor
