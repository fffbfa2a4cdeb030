#include "processor/ReloadJobs.h"

#include "processor/TonvoAudioProcessor.h"

namespace
{
    /** A saved path that names an existing file (not a folder); relative paths, which
        would follow the host's working folder, never do. */
    bool namesExistingFile (const juce::String& path)
    {
        return path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
    }

    /** What a reference's load drops and its job puts back. */
    struct KeptReference
    {
        bool analysed = false;
        AudioAnalysis analysis;
        float bpm = 0.0f;
        juce::String keyName;

        explicit KeptReference (const ReferenceSlot& slot)
            : analysed (slot.analysed), analysis (slot.analysis), bpm (slot.bpm), keyName (slot.keyName) {}

        void putBack (ReferenceSlot& slot, const PendingReferenceReload& record) const
        {
            if (record.note.isNotEmpty())
                slot.note = record.note;

            if (analysed)
            {
                slot.analysis = analysis;
                slot.bpm = bpm;
                slot.keyName = keyName;
                slot.analysed = true;
            }
        }
    };

    /** What a stem's job puts back after its load. */
    struct KeptStem
    {
        bool analysed = false;
        AudioAnalysis analysis;
        juce::String displayName;

        explicit KeptStem (const StemSlot& slot)
            : analysed (slot.analysed), analysis (slot.analysis), displayName (slot.displayName) {}

        void putBack (StemSlot& slot, const PendingStemReload&) const
        {
            if (displayName.isNotEmpty())
                slot.displayName = displayName;

            if (analysed)
            {
                slot.analysis = analysis;
                slot.analysed = true;
            }
        }
    };

    /** For each record with an existing file, in slot order: keeps the slot's saved
        results under the source lock, loads the file without it, and after a
        successful load puts the results back under it. */
    template <typename Kept, typename Slot, std::size_t numSlots, typename Record>
    void reloadEach (TonvoAudioProcessor& owner, std::array<Slot, numSlots>& slots, const std::vector<Record>& pending,
                     bool (TonvoAudioProcessor::*load) (int, const juce::String&))
    {
        const auto count = std::min (pending.size(), numSlots);

        for (std::size_t index = 0; index < count; ++index)
        {
            const auto& record = pending[index];

            if (! namesExistingFile (record.path))
                continue;

            const auto kept = [&] {
                const juce::ScopedLock lock (owner.sourceLock);
                return Kept (slots[index]);
            }();

            if (! (owner.*load) ((int) index, record.path))
                continue;

            const juce::ScopedLock lock (owner.sourceLock);
            kept.putBack (slots[index], record);
        }
    }
}

//==============================================================================
ReferenceReloadJob::ReferenceReloadJob (TonvoAudioProcessor& owner, std::vector<PendingReferenceReload> records)
    : processor (&owner), pending (std::move (records))
{
}

void ReferenceReloadJob::messageCallback()
{
    if (auto* owner = processor.get())
        reloadEach<KeptReference> (*owner, owner->referenceSlots, pending, &TonvoAudioProcessor::loadReferenceFile);
}

//==============================================================================
StemReloadJob::StemReloadJob (TonvoAudioProcessor& owner, std::vector<PendingStemReload> records)
    : processor (&owner), pending (std::move (records))
{
}

void StemReloadJob::messageCallback()
{
    if (auto* owner = processor.get())
        reloadEach<KeptStem> (*owner, owner->stemSlots, pending, &TonvoAudioProcessor::loadStemFile);
}
