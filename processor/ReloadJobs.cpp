/*
 * Decodes the restored files on a job's thread and hands each result to the library through a
 * message-thread callback, so the slow reading stays apart from the slot update.
 */
#include "processor/ReloadJobs.h"

#include <juce_events/juce_events.h>

#include <algorithm>

namespace tonvo::processor
{

bool ReloadJob::isEmpty() const
{
    const auto named = [] (const auto& record)
    { return record.path.isNotEmpty(); };
    // Paths decide, not list sizes: two records with blank paths still count as empty.
    return std::none_of (references.begin(), references.end(), named) && std::none_of (stems.begin(), stems.end(), named);
}

void ReloadJob::run (SourceLibrary& library, const AudioFileDecoder::StopCheck& shouldStop) const
{
    const juce::WeakReference<SourceLibrary> target (&library);

    // Each record's index is its slot; a file that is missing or a folder is skipped,
    // and its slot keeps what the restore gave it.
    const auto reloadEach = [&] (const auto& records, auto finish)
    {
        for (int index = 0; index < (int) records.size(); ++index)
        {
            const auto& record = records[(size_t) index];

            if (shouldStop && shouldStop())
                return;

            if (! SourceLibrary::namesExistingFile (record.path))
                continue;

            auto decoded = SourceLibrary::decodeFile (record.path, shouldStop);

            if (shouldStop && shouldStop())
                return;

            // The callback can outlive this job, so it owns copies of the record and the result.
            juce::MessageManager::callAsync ([target, index, record, decoded = std::move (decoded), finish]
            {
                if (auto* owner = target.get())
                    (owner->*finish) (index, record, decoded);
            });
        }
    };

    reloadEach (references, &SourceLibrary::finishReferenceReload);
    // A stop above returns only from the lambda, so this pass still starts and relies on
    // shouldStop staying true.
    reloadEach (stems, &SourceLibrary::finishStemReload);
}

} // namespace tonvo::processor
