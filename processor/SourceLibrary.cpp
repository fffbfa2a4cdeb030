#include "processor/SourceLibrary.h"

#include "platform/CharacterClasses.h"
#include "platform/UserFolders.h"
#include "processor/SlotResets.h"

#include <algorithm>
#include <type_traits>

namespace tonvo::processor
{

namespace
{
    /** White space from a fixed table: trimming must not follow the host's locale. */
    juce::String trimmedText (const juce::String& text)
    {
        auto start = text.getCharPointer();
        auto end = start.findTerminatingNull();

        while (start != end && platform::CharacterClasses::isWhiteSpace (*start))
            ++start;

        while (end != start && platform::CharacterClasses::isWhiteSpace (*(end - 1)))
            --end;

        return juce::String (start, end);
    }

    /** A saved path that names an existing regular file (or a link to one: not a
        folder, and not a pipe, whose opening would wait for a writer); relative paths,
        which would follow the host's working folder, never do. */
    bool namesExistingFile (const juce::String& path)
    {
        return path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile()
               && platform::isRegularFileOrAbsent (path.toStdString(), true);
    }

    /** A slot restored with another file than the one it holds forgets that file's
        audio and results, which would otherwise be shown under the new name when the
        new file cannot be reloaded. */
    template <typename Slot>
    void adoptPath (Slot& slot, const juce::String& path)
    {
        if (slot.filePath != path)
        {
            slot.audio.reset();
            slot.unmeasurableSamples = 0;
            slot.loaded = false;
            dropResults (slot);
        }

        slot.filePath = path;
    }

    /** What a reference's load drops and its reload puts back. */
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

    /** What a stem's reload puts back after its load. */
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
}

//==============================================================================
SourceLibrary::SourceLibrary()
{
    for (size_t i = 0; i < stemSlots.size(); ++i)
        stemSlots[i].displayName = "Stem " + juce::String ((int) i + 1);

    for (size_t i = 0; i < referenceSlots.size(); ++i)
        referenceSlots[i].slotNumber = (int) i + 1;

    // The reload jobs take weak references on whichever thread the host restores on;
    // the shared master is made here, before any two threads could race for it.
    masterReference.getSharedPointer (this);
}

SourceLibrary::~SourceLibrary()
{
    masterReference.clear();
}

//==============================================================================
template <typename Slot>
bool SourceLibrary::swapIntoSlot (Slot& slot, const juce::String& filePath, SharedAudioBuffer audio, double sampleRate,
                                  std::int64_t unmeasurableSamples)
{
    // The buffer that is replaced is let go after the lock is released (and freed once
    // no report holds it).
    SharedAudioBuffer replaced;
    const juce::ScopedLock lock (sourceLock);

    replaced = std::move (slot.audio);
    slot.audio = std::move (audio);
    slot.unmeasurableSamples = unmeasurableSamples;
    slot.sampleRate = sampleRate;
    slot.filePath = filePath;
    slot.loaded = true;
    dropResults (slot);

    if constexpr (std::is_same_v<Slot, ReferenceSlot>)
        ++slot.loadCount;

    return true;
}

template <typename Slot>
bool SourceLibrary::decodeIntoSlot (Slot& slot, const juce::String& filePath)
{
    // A relative path would resolve against the host's working folder.
    if (filePath.isEmpty() || ! juce::File::isAbsolutePath (filePath))
        return false;

    auto decoded = fileDecoder.decode (juce::File (filePath));

    if (decoded.outcome == AudioFileDecoder::Outcome::refused)
        return false;

    if (decoded.outcome != AudioFileDecoder::Outcome::decoded)
    {
        const juce::ScopedLock lock (sourceLock);
        slot.loaded = false;
        dropResults (slot);
        return false;
    }

    auto audio = std::make_shared<const juce::AudioBuffer<float>> (std::move (decoded.audio));
    return swapIntoSlot (slot, filePath, std::move (audio), decoded.sampleRate, decoded.unmeasurableSamples);
}

bool SourceLibrary::loadStemFile (int slot, const juce::String& filePath)
{
    if (! juce::isPositiveAndBelow (slot, numStems))
        return false;

    return decodeIntoSlot (stemSlots[(size_t) slot], filePath);
}

bool SourceLibrary::loadReferenceFile (int slot, const juce::String& filePath)
{
    if (! juce::isPositiveAndBelow (slot, numReferences))
        return false;

    return decodeIntoSlot (referenceSlots[(size_t) slot], filePath);
}

bool SourceLibrary::putStemAudio (int slot, const juce::String& filePath, SharedAudioBuffer audio, double sampleRate)
{
    if (! juce::isPositiveAndBelow (slot, numStems) || audio == nullptr || ! juce::File::isAbsolutePath (filePath))
        return false;

    return swapIntoSlot (stemSlots[(size_t) slot], filePath, std::move (audio), sampleRate);
}

bool SourceLibrary::putReferenceAudio (int slot, const juce::String& filePath, SharedAudioBuffer audio, double sampleRate)
{
    if (! juce::isPositiveAndBelow (slot, numReferences) || audio == nullptr || ! juce::File::isAbsolutePath (filePath))
        return false;

    return swapIntoSlot (referenceSlots[(size_t) slot], filePath, std::move (audio), sampleRate);
}

void SourceLibrary::clearReference (int slot)
{
    if (! juce::isPositiveAndBelow (slot, numReferences))
        return;

    SharedAudioBuffer released;
    const juce::ScopedLock lock (sourceLock);
    auto& reference = referenceSlots[(size_t) slot];

    released = std::move (reference.audio);
    reference.unmeasurableSamples = 0;
    reference.loaded = false;
    dropResults (reference);

    // Cleared too, or the state would save the removed reference and reload it with
    // the project.
    reference.filePath.clear();
    reference.note.clear();
}

void SourceLibrary::setReferenceNote (int slot, const juce::String& text)
{
    if (! juce::isPositiveAndBelow (slot, numReferences))
        return;

    const auto note = trimmedText (text);
    const juce::ScopedLock lock (sourceLock);
    referenceSlots[(size_t) slot].note = note;
}

//==============================================================================
StemSlot SourceLibrary::getStemSlot (int slot) const
{
    if (! juce::isPositiveAndBelow (slot, numStems))
        return {};

    const juce::ScopedLock lock (sourceLock);
    return stemSlots[(size_t) slot];
}

ReferenceSlot SourceLibrary::getReferenceSlot (int slot) const
{
    if (! juce::isPositiveAndBelow (slot, numReferences))
        return {};

    const juce::ScopedLock lock (sourceLock);
    return referenceSlots[(size_t) slot];
}

std::array<StemSlot, SourceLibrary::numStems> SourceLibrary::getStemSlots() const
{
    const juce::ScopedLock lock (sourceLock);
    return stemSlots;
}

std::array<ReferenceSlot, SourceLibrary::numReferences> SourceLibrary::getReferenceSlots() const
{
    const juce::ScopedLock lock (sourceLock);
    return referenceSlots;
}

bool SourceLibrary::getReferenceInfo (int number, juce::String& path, juce::String& note) const
{
    if (! juce::isPositiveAndBelow (number - 1, numReferences))
        return false;

    const juce::ScopedLock lock (sourceLock);
    const auto& reference = referenceSlots[(size_t) number - 1];

    if (reference.filePath.isEmpty())
        return false;

    path = reference.filePath;
    note = reference.note;
    return true;
}

bool SourceLibrary::getReferenceRetainedResult (int number, MeasurementCoreV2::Snapshot& snapshot,
                                                juce::String& path, juce::String& note) const
{
    if (! juce::isPositiveAndBelow (number - 1, numReferences))
        return false;

    const juce::ScopedLock lock (sourceLock);
    const auto& reference = referenceSlots[(size_t) number - 1];

    if (! reference.retainedResultValid)
        return false;

    snapshot = reference.retainedResult;
    path = reference.filePath;
    note = reference.note;
    return true;
}

bool SourceLibrary::copyReferenceSpectrum (int index, float* destination) const
{
    if (destination == nullptr || ! juce::isPositiveAndBelow (index, numReferences))
        return false;

    const juce::ScopedLock lock (sourceLock);
    const auto& reference = referenceSlots[(size_t) index];

    if (! reference.spectrumValid)
        return false;

    std::copy (reference.spectrum.begin(), reference.spectrum.end(), destination);
    return true;
}

ReferenceDisplay SourceLibrary::getReferenceDisplay (int index) const
{
    if (! juce::isPositiveAndBelow (index, numReferences))
        return {};

    const juce::ScopedLock lock (sourceLock);
    const auto& reference = referenceSlots[(size_t) index];
    return { reference.filePath, reference.loadCount, reference.loaded, reference.analysed, reference.spectrumValid,
             reference.analysis.bandFraction, reference.analysis.integratedLufs };
}

SlotChipReadings SourceLibrary::getChipReadings() const
{
    static_assert (std::tuple_size_v<decltype (SlotChipReadings::stems)> == numStems);
    static_assert (std::tuple_size_v<decltype (SlotChipReadings::references)> == numReferences);

    SlotChipReadings readings;
    const juce::ScopedLock lock (sourceLock);

    for (size_t i = 0; i < stemSlots.size(); ++i)
        readings.stems[i] = { stemSlots[i].displayName, stemSlots[i].loaded, stemSlots[i].analysed, stemSlots[i].filePath };

    for (size_t i = 0; i < referenceSlots.size(); ++i)
        readings.references[i] = { referenceSlots[i].filePath, referenceSlots[i].note, referenceSlots[i].loaded };

    return readings;
}

//==============================================================================
std::vector<LoadedStem> SourceLibrary::copyLoadedStems() const
{
    std::vector<LoadedStem> stems;
    const juce::ScopedLock lock (sourceLock);

    for (int slot = 0; slot < numStems; ++slot)
    {
        const auto& stem = stemSlots[(size_t) slot];

        if (stem.loaded && stem.audio != nullptr)
            stems.push_back ({ slot, stem.displayName, stem.audio, stem.sampleRate, stem.unmeasurableSamples });
    }

    return stems;
}

std::vector<StemBandRow> SourceLibrary::copyAnalysedStemBands() const
{
    std::vector<StemBandRow> rows;
    const juce::ScopedLock lock (sourceLock);

    for (const auto& stem : stemSlots)
        if (stem.loaded && stem.analysed && stem.analysis.hasValidity (ValidBands))
            rows.push_back ({ stem.displayName, stem.analysis.bandDb });

    return rows;
}

bool SourceLibrary::storeStemAnalysis (int slot, const SharedAudioBuffer& measuredFrom, const AudioAnalysis& analysis)
{
    if (! juce::isPositiveAndBelow (slot, numStems))
        return false;

    const juce::ScopedLock lock (sourceLock);
    auto& stem = stemSlots[(size_t) slot];

    if (stem.audio != measuredFrom)
        return false;

    stem.analysis = analysis;
    stem.analysed = true;
    return true;
}

bool SourceLibrary::storeReferenceResults (int slot, const SharedAudioBuffer& measuredFrom, ReferenceResults results)
{
    if (! juce::isPositiveAndBelow (slot, numReferences))
        return false;

    const juce::ScopedLock lock (sourceLock);
    auto& reference = referenceSlots[(size_t) slot];

    if (reference.audio != measuredFrom)
        return false;

    reference.analysis = std::move (results.analysis);
    reference.analysed = true;
    reference.bpm = results.bpm;
    reference.keyName = std::move (results.keyName);
    reference.retainedResult = std::move (results.retainedResult);
    reference.retainedResultValid = true;
    return true;
}

bool SourceLibrary::storeReferenceSpectrum (int slot, const SharedAudioBuffer& measuredFrom,
                                            const std::array<float, 1024>& spectrum, const std::array<float, 7>& bandShares)
{
    if (! juce::isPositiveAndBelow (slot, numReferences))
        return false;

    const juce::ScopedLock lock (sourceLock);
    auto& reference = referenceSlots[(size_t) slot];

    if (reference.audio != measuredFrom)
        return false;

    reference.spectrum = spectrum;
    reference.spectrumValid = true;
    reference.analysis.bandFraction = bandShares;
    return true;
}

//==============================================================================
std::vector<PendingReferenceReload> SourceLibrary::restoreReferences (const std::array<SavedReference, numReferences>& saved,
                                                                      const SavedAnalysisReader& readAnalysis)
{
    std::vector<PendingReferenceReload> pending;
    const juce::ScopedLock lock (sourceLock);

    for (int k = 0; k < numReferences; ++k)
    {
        const auto& record = saved[(size_t) k];
        pending.push_back ({ record.path, record.note });

        if (record.path.isEmpty())
            continue;

        auto& reference = referenceSlots[(size_t) k];
        adoptPath (reference, record.path);
        reference.note = record.note;

        if (record.hasResults)
        {
            reference.bpm = record.bpm;
            reference.keyName = record.keyName;
            readAnalysis (k, reference.analysis);
            reference.analysed = true;
        }
    }

    return pending;
}

std::vector<PendingStemReload> SourceLibrary::restoreStems (const std::array<SavedStem, numStems>& saved,
                                                            const SavedAnalysisReader& readAnalysis)
{
    std::vector<PendingStemReload> pending;
    const juce::ScopedLock lock (sourceLock);

    for (int i = 0; i < numStems; ++i)
    {
        const auto& record = saved[(size_t) i];
        pending.push_back ({ record.path });

        if (record.path.isEmpty())
            continue;

        auto& stem = stemSlots[(size_t) i];
        adoptPath (stem, record.path);
        stem.displayName = record.displayName;
        stem.sampleRate = record.sampleRate;

        if (record.hasAnalysis)
        {
            readAnalysis (i, stem.analysis);
            stem.analysed = record.analysed;
        }
    }

    return pending;
}

//==============================================================================
namespace
{
    /** For each record with an existing file, in slot order: keeps the slot's saved
        results under the lock, loads the file without it, and after a successful load
        puts the results back under it. */
    template <typename Kept, typename Slot, std::size_t numSlots, typename Record, typename Load>
    void reloadEach (juce::CriticalSection& lockToTake, std::array<Slot, numSlots>& slots,
                     const std::vector<Record>& pending, Load&& load)
    {
        const auto count = std::min (pending.size(), numSlots);

        for (std::size_t index = 0; index < count; ++index)
        {
            const auto& record = pending[index];

            if (! namesExistingFile (record.path))
                continue;

            const auto kept = [&] {
                const juce::ScopedLock lock (lockToTake);
                return Kept (slots[index]);
            }();

            if (! load ((int) index, record.path))
                continue;

            const juce::ScopedLock lock (lockToTake);
            kept.putBack (slots[index], record);
        }
    }
}

void SourceLibrary::reloadReferences (const std::vector<PendingReferenceReload>& pending)
{
    reloadEach<KeptReference> (sourceLock, referenceSlots, pending,
                               [this] (int slot, const juce::String& path) { return loadReferenceFile (slot, path); });
}

void SourceLibrary::reloadStems (const std::vector<PendingStemReload>& pending)
{
    reloadEach<KeptStem> (sourceLock, stemSlots, pending,
                          [this] (int slot, const juce::String& path) { return loadStemFile (slot, path); });
}

} // namespace tonvo::processor
