/*
 * Holds the stem and reference slots and moves audio, measurements and saved project state in and
 * out of them under one lock. A load takes a ticket, decodes without the lock, and then swaps its
 * audio in only if that ticket is still the slot's newest. Restoring a project also takes tickets:
 * it fills the slots with saved results at once and returns records, which the reload calls finish
 * when the files are decoded. Measurements run on a shared audio pointer outside the lock and are
 * stored only while the slot still holds that same pointer. Readers get copies, so they need no
 * lock afterwards.
 */
#include "processor/SourceLibrary.h"

#include "platform/CharacterClasses.h"
#include "platform/UserFolders.h"
#include "processor/SlotResets.h"

#include <algorithm>
#include <type_traits>

using tonvo::analyzer::MeasurementCoreV2;
using tonvo::analyzer::ValidBands;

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

        // The end is exclusive, so the character before it is tested. Text of white space alone
        // has already moved start up to end, and the result is empty.
        while (end != start && platform::CharacterClasses::isWhiteSpace (*(end - 1)))
            --end;

        return juce::String (start, end);
    }

    /** A slot restored with another file than the one it holds forgets that file's
        audio and results, which would otherwise be shown under the new name when the
        new file cannot be reloaded. */
    template <typename Slot>
    void adoptPath (Slot& slot, const juce::String& path)
    {
        // With an unchanged path the audio and results stay, so restoring the same file again
        // doesn't blank the slot while it is decoded.
        if (slot.filePath != path)
        {
            slot.audio.reset();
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

        // Must be built before the swap, because swapIntoSlot clears these fields through
        // dropResults.
        explicit KeptReference (const ReferenceSlot& slot)
            : analysed (slot.analysed), analysis (slot.analysis), bpm (slot.bpm), keyName (slot.keyName) {}

        // The display spectrum and the retained result aren't kept: after a reload both stay
        // invalid until they are measured and stored again.
        void putBack (ReferenceSlot& slot, const PendingReferenceReload& record) const
        {
            // An empty saved note leaves the slot's present note alone, since the swap doesn't
            // touch it.
            if (record.note.isNotEmpty())
                slot.note = record.note;

            // Without saved results the slot stays as the swap left it, not analysed, and isn't
            // marked as holding figures it never had.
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

            // A stem whose saved analysis wasn't marked as analysed loses it here: the swap has
            // dropped it and nothing puts it back.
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
    // Weak references read as null from here on, before the slots they would lead to are
    // destroyed.
    masterReference.clear();
}

//==============================================================================
bool SourceLibrary::namesExistingFile (const juce::String& path)
{
    // Not a folder, and not a pipe, whose opening would wait for a writer; relative
    // paths, which would follow the host's working folder, never do.
    return path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile()
           && platform::isRegularFileOrAbsent (path.toStdString(), true);
}

// Puts new audio into a slot and forgets the results of the old. The caller holds the source lock
// and passes audio that isn't null; the old audio is handed out through `replaced` so that the
// caller decides when it is let go.
template <typename Slot>
void SourceLibrary::swapIntoSlot (Slot& slot, const juce::String& filePath, SharedSourceAudio audio, SharedSourceAudio& replaced)
{
    replaced = std::move (slot.audio);
    // Read before the next line moves the pointer away.
    slot.sampleRate = audio->getSampleRate();
    slot.audio = std::move (audio);
    slot.filePath = filePath;
    slot.loaded = true;
    dropResults (slot);

    // Counts every swap, including one of the same path, so a reader of getReferenceDisplay can
    // tell a fresh load from the previous one when the path hasn't changed. Stems have no such
    // count.
    if constexpr (std::is_same_v<Slot, ReferenceSlot>)
        ++slot.loadCount;
}

// Registers a load as the slot's newest, which makes every earlier load of that slot stale at
// once, even one still decoding. An index out of range takes no ticket and gives nullopt. The
// slot's contents don't change until finishLoad.
std::optional<SourceLibrary::SlotLoad> SourceLibrary::beginLoad (bool reference, int slot, const juce::String& filePath)
{
    if (! juce::isPositiveAndBelow (slot, reference ? numReferences : numStems))
        return std::nullopt;

    const juce::ScopedLock lock (sourceLock);
    auto& newest = reference ? referenceLoadTickets[(size_t) slot] : stemLoadTickets[(size_t) slot];
    // One counter serves all slots, so a number is never given twice. If two loads of stem 0 take
    // 7 and then 8, the load with 7 is superseded whichever finishes decoding first.
    newest = ++lastTicket;
    return SlotLoad { reference, slot, filePath, newest };
}

// Touches no slot and takes no lock, so a long decode doesn't hold up readers of the library.
AudioFileDecoder::Result SourceLibrary::decodeFile (const juce::String& filePath, const AudioFileDecoder::StopCheck& shouldStop)
{
    // A relative path would resolve against the host's working folder.
    if (filePath.isEmpty() || ! juce::File::isAbsolutePath (filePath))
        return {};

    return AudioFileDecoder::load (juce::File (filePath), shouldStop);
}

// The common end of loads and reloads, for both kinds of slot. `putBack` receives the slot and a
// callable that performs the swap; it must call it, and may save fields before and restore them
// after, all in this one hold of the lock.
template <typename Slot, typename PutBack>
SourceLibrary::LoadOutcome SourceLibrary::finishLoadOf (Slot& slot, std::uint64_t& newestTicket, std::uint64_t ticket,
                                                        const juce::String& filePath, const AudioFileDecoder::Result& decoded,
                                                        PutBack&& putBack)
{
    using Outcome = AudioFileDecoder::Outcome;

    // The audio that is replaced is let go after the lock is released (and its file
    // closed once no report reads it).
    SharedSourceAudio replaced;
    const juce::ScopedLock lock (sourceLock);

    // Checked before the outcome, so that a stale load changes nothing, not even by failing: the
    // slot already belongs to a newer load, restore or removal.
    if (ticket != newestTicket)
        return LoadOutcome::superseded;

    // A refused file, or a decode that brought no audio, leaves the slot exactly as it was, with
    // its earlier file still in use.
    if (decoded.outcome == Outcome::refused || (decoded.outcome == Outcome::decoded && decoded.audio == nullptr))
        return LoadOutcome::notLoaded;

    // Other failures take the slot out of use. Its path and audio pointer stay, so readers must go
    // by `loaded` and not by the pointer alone.
    if (decoded.outcome != Outcome::decoded)
    {
        slot.loaded = false;
        dropResults (slot);
        return LoadOutcome::notLoaded;
    }

    putBack (slot, [&]
             { swapIntoSlot (slot, filePath, decoded.audio, replaced); });
    return LoadOutcome::loaded;
}

SourceLibrary::LoadOutcome SourceLibrary::finishLoad (const SlotLoad& load, const AudioFileDecoder::Result& decoded)
{
    // A plain load keeps nothing of the old results. The generic parameters let one lambda serve
    // both slot types.
    const auto swapOnly = [] (auto&, auto&& swap)
    { swap(); };

    if (load.reference)
    {
        // Checked here as well as in beginLoad, because the index is used on the arrays before
        // finishLoadOf can judge the ticket.
        if (! juce::isPositiveAndBelow (load.slot, numReferences))
            return LoadOutcome::notLoaded;

        return finishLoadOf (referenceSlots[(size_t) load.slot], referenceLoadTickets[(size_t) load.slot], load.ticket,
                             load.path, decoded, swapOnly);
    }

    if (! juce::isPositiveAndBelow (load.slot, numStems))
        return LoadOutcome::notLoaded;

    return finishLoadOf (stemSlots[(size_t) load.slot], stemLoadTickets[(size_t) load.slot], load.ticket, load.path,
                         decoded, swapOnly);
}

// Runs all three steps on the calling thread, which waits for the whole decode. False can also
// mean that a newer load of the slot took over meanwhile, not just that the file failed.
bool SourceLibrary::load (bool reference, int slot, const juce::String& filePath)
{
    const auto started = beginLoad (reference, slot, filePath);

    if (! started)
        return false;

    return finishLoad (*started, decodeFile (filePath)) == LoadOutcome::loaded;
}

bool SourceLibrary::loadStemFile (int slot, const juce::String& filePath) { return load (false, slot, filePath); }
bool SourceLibrary::loadReferenceFile (int slot, const juce::String& filePath) { return load (true, slot, filePath); }

bool SourceLibrary::putStemAudio (int slot, const juce::String& filePath, SharedSourceAudio audio)
{
    // Null audio or a relative path is turned away before a ticket is taken, so a load already
    // under way for the slot remains valid.
    const auto started = audio != nullptr && juce::File::isAbsolutePath (filePath) ? beginLoad (false, slot, filePath) : std::nullopt;
    // Ready audio goes in as if just decoded, so it follows the same rules: it drops the old
    // results and gives way to a newer ticket.
    return started && finishLoad (*started, { AudioFileDecoder::Outcome::decoded, std::move (audio) }) == LoadOutcome::loaded;
}

bool SourceLibrary::putReferenceAudio (int slot, const juce::String& filePath, SharedSourceAudio audio)
{
    const auto started = audio != nullptr && juce::File::isAbsolutePath (filePath) ? beginLoad (true, slot, filePath) : std::nullopt;
    return started && finishLoad (*started, { AudioFileDecoder::Outcome::decoded, std::move (audio) }) == LoadOutcome::loaded;
}

void SourceLibrary::clearReference (int slot)
{
    if (! juce::isPositiveAndBelow (slot, numReferences))
        return;

    // Declared before the lock so that it is destroyed after the lock is released; the audio's
    // last owner may be this variable.
    SharedSourceAudio released;
    const juce::ScopedLock lock (sourceLock);
    auto& reference = referenceSlots[(size_t) slot];

    // A load of the slot still under way must not bring the file back.
    referenceLoadTickets[(size_t) slot] = ++lastTicket;

    released = std::move (reference.audio);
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

    // Trimmed before the lock is taken, to keep the hold short.
    const auto note = trimmedText (text);
    const juce::ScopedLock lock (sourceLock);
    referenceSlots[(size_t) slot].note = note;
}

//==============================================================================
StemSlot SourceLibrary::getStemSlot (int slot) const
{
    // An index out of range gives an empty slot, the same as one never filled; callers who must
    // tell them apart check the index themselves.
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

// Copies all slots in one hold, so they belong to the same moment. Separate getStemSlot calls
// could have a load land between them.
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

// References are numbered from 1 here: number 1 is index 0, and number 0 becomes -1 and is turned
// away. On false, `path` and `note` are left as they were.
bool SourceLibrary::getReferenceInfo (int number, juce::String& path, juce::String& note) const
{
    if (! juce::isPositiveAndBelow (number - 1, numReferences))
        return false;

    const juce::ScopedLock lock (sourceLock);
    const auto& reference = referenceSlots[(size_t) number - 1];

    // Goes by the path and not by `loaded`, so a restored reference whose file hasn't been
    // reloaded is still reported.
    if (reference.filePath.isEmpty())
        return false;

    path = reference.filePath;
    note = reference.note;
    return true;
}

// Takes a number from 1, as getReferenceInfo does. The snapshot, path and note come from one hold
// of the lock, so they describe the same file.
bool SourceLibrary::getReferenceRetainedResult (int number, MeasurementCoreV2::Snapshot& snapshot,
                                                juce::String& path, juce::String& note) const
{
    if (! juce::isPositiveAndBelow (number - 1, numReferences))
        return false;

    const juce::ScopedLock lock (sourceLock);
    const auto& reference = referenceSlots[(size_t) number - 1];

    // Set only by storeReferenceResults and not by a restore, so a reference with saved figures
    // has no retained result until it is measured again.
    if (! reference.retainedResultValid)
        return false;

    snapshot = reference.retainedResult;
    path = reference.filePath;
    note = reference.note;
    return true;
}

// The caller provides room for DisplaySpectrum::numBins floats. Nothing is written when the result
// is false.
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
    // Filled by position, so the order must follow the members of ReferenceDisplay. The band
    // shares can be current while `analysed` is still false, because storeReferenceSpectrum writes
    // them on its own.
    return { reference.filePath, reference.loadCount, reference.loaded, reference.analysed, reference.spectrumValid,
             reference.analysis.bandFraction, reference.analysis.integratedLufs };
}

SlotChipReadings SourceLibrary::getChipReadings() const
{
    // The loops below index these arrays by the slot arrays' sizes; a differing count would write
    // past the end, so it stops the build instead.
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
    // Empty slots are skipped, so a position in the list isn't a slot number: stems in slots 0 and
    // 2 give two entries, carrying 0 and 2. Each entry shares the audio, which stays alive for the
    // reader even if the slot is reloaded, and is what storeStemAnalysis later compares.
    std::vector<LoadedStem> stems;
    const juce::ScopedLock lock (sourceLock);

    for (int slot = 0; slot < numStems; ++slot)
    {
        const auto& stem = stemSlots[(size_t) slot];

        // Both are tested because a failed load clears the flag but leaves the pointer.
        if (stem.loaded && stem.audio != nullptr)
            stems.push_back ({ slot, stem.displayName, stem.audio, stem.sampleRate });
    }

    return stems;
}

std::vector<StemBandRow> SourceLibrary::copyAnalysedStemBands() const
{
    std::vector<StemBandRow> rows;
    const juce::ScopedLock lock (sourceLock);

    // A restored stem has its saved analysis before its file is back, and is left out until the
    // file is loaded. The validity test keeps out an analysis whose bands weren't measured.
    for (const auto& stem : stemSlots)
        if (stem.loaded && stem.analysed && stem.analysis.hasValidity (ValidBands))
            rows.push_back ({ stem.displayName, stem.analysis.bandDb });

    return rows;
}

bool SourceLibrary::storeStemAnalysis (int slot, const SharedSourceAudio& measuredFrom, const AudioAnalysis& analysis)
{
    if (! juce::isPositiveAndBelow (slot, numStems))
        return false;

    const juce::ScopedLock lock (sourceLock);
    auto& stem = stemSlots[(size_t) slot];

    // The slot took other audio while this was measured, so the figures belong to a file it no
    // longer holds. Comparing pointers also catches a reload of the same path, which comparing
    // paths would miss.
    if (stem.audio != measuredFrom)
        return false;

    stem.analysis = analysis;
    stem.analysed = true;
    return true;
}

// Stores the full measurement in one hold, so that no reader sees a new tempo beside an old
// analysis. The display spectrum isn't part of it and arrives through storeReferenceSpectrum.
bool SourceLibrary::storeReferenceResults (int slot, const SharedSourceAudio& measuredFrom, ReferenceResults results)
{
    if (! juce::isPositiveAndBelow (slot, numReferences))
        return false;

    const juce::ScopedLock lock (sourceLock);
    auto& reference = referenceSlots[(size_t) slot];

    if (reference.audio != measuredFrom)
        return false;

    // Replaces the whole analysis, including the band shares that storeReferenceSpectrum may have
    // written before.
    reference.analysis = std::move (results.analysis);
    reference.analysed = true;
    reference.bpm = results.bpm;
    reference.keyName = std::move (results.keyName);
    reference.retainedResult = std::move (results.retainedResult);
    reference.retainedResultValid = true;
    return true;
}

bool SourceLibrary::storeReferenceSpectrum (int slot, const SharedSourceAudio& measuredFrom,
                                            const std::array<float, DisplaySpectrum::numBins>& spectrum, const std::array<float, analyzer::NamedBands::numBands>& bandShares)
{
    if (! juce::isPositiveAndBelow (slot, numReferences))
        return false;

    const juce::ScopedLock lock (sourceLock);
    auto& reference = referenceSlots[(size_t) slot];

    if (reference.audio != measuredFrom)
        return false;

    reference.spectrum = spectrum;
    // `analysed` is left alone: a reference can show its spectrum and band shares before, or
    // without, a full analysis.
    reference.spectrumValid = true;
    reference.analysis.bandFraction = bandShares;
    return true;
}

// Takes a slot out of use after its file failed during a reading. No ticket is taken, so a load
// already under way can still fill the slot.
void SourceLibrary::markUnreadable (bool reference, int slot, const SharedSourceAudio& readFrom)
{
    if (! juce::isPositiveAndBelow (slot, reference ? numReferences : numStems))
        return;

    const juce::ScopedLock lock (sourceLock);
    const auto markIn = [&readFrom] (auto& target)
    {
        // A slot that has received other audio since the reading began isn't blamed for the old
        // file's failure.
        if (target.audio == readFrom)
        {
            target.loaded = false;
            dropResults (target);
        }
    };

    if (reference)
        markIn (referenceSlots[(size_t) slot]);
    else
        markIn (stemSlots[(size_t) slot]);
}

//==============================================================================
std::vector<PendingReferenceReload> SourceLibrary::restoreReferences (const std::array<SavedReference, numReferences>& saved,
                                                                      const SavedAnalysisReader& readAnalysis)
{
    // Gets one record per slot, empty ones included, so that a record's position is the slot index
    // finishReferenceReload expects.
    std::vector<PendingReferenceReload> pending;
    const juce::ScopedLock lock (sourceLock);

    for (int k = 0; k < numReferences; ++k)
    {
        const auto& record = saved[(size_t) k];
        pending.push_back ({ record.path, record.note });

        // A slot saved without a file is left as it is, and its record keeps no ticket.
        if (record.path.isEmpty())
            continue;

        // Makes loads begun before the restore stale, and lets a load begun after it win over this
        // reload.
        pending.back().ticket = referenceLoadTickets[(size_t) k] = ++lastTicket;
        auto& reference = referenceSlots[(size_t) k];
        // Must come before the saved results are written, because for a different path it clears
        // them.
        adoptPath (reference, record.path);
        reference.note = record.note;

        if (record.hasResults)
        {
            reference.bpm = record.bpm;
            reference.keyName = record.keyName;
            // Runs with the source lock held, so a slow reader here holds up everyone who asks for
            // a slot.
            readAnalysis (k, reference.analysis);
            // The saved figures count as results although `loaded` may still be false: they can be
            // shown while the file is being decoded, or if it has gone.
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

        pending.back().ticket = stemLoadTickets[(size_t) i] = ++lastTicket;
        auto& stem = stemSlots[(size_t) i];
        adoptPath (stem, record.path);
        stem.displayName = record.displayName;
        // Stands in until the reload, when the swap takes the rate from the file itself.
        stem.sampleRate = record.sampleRate;

        if (record.hasAnalysis)
        {
            readAnalysis (i, stem.analysis);
            // Having an analysis to read and having been analysed are saved apart: with
            // hasAnalysis true and analysed false, the figures are read in but the stem doesn't
            // count as analysed.
            stem.analysed = record.analysed;
        }
    }

    return pending;
}

//==============================================================================
SourceLibrary::LoadOutcome SourceLibrary::finishReferenceReload (int k, const PendingReferenceReload& record,
                                                                 const AudioFileDecoder::Result& decoded)
{
    // An empty path marks a slot saved without a file, for which restoreReferences took no ticket.
    if (! juce::isPositiveAndBelow (k, numReferences) || record.path.isEmpty())
        return LoadOutcome::notLoaded;

    // What the load drops is kept first and put back once the file is in, in one hold
    // of the lock, so that nobody sees the slot without its saved results between.
    return finishLoadOf (referenceSlots[(size_t) k], referenceLoadTickets[(size_t) k], record.ticket, record.path, decoded,
                         [&record] (ReferenceSlot& slot, auto&& swap)
                         {
                             // Copies the slot as it is now, not as it was saved, so results
                             // stored since the restore are the ones that survive. If the ticket
                             // is stale or the decode failed, this isn't reached and nothing is
                             // put back.
                             const KeptReference kept (slot);
                             swap();
                             kept.putBack (slot, record);
                         });
}

// Works as finishReferenceReload does, in one hold of the lock, but what survives the swap is the
// stem's name and analysis.
SourceLibrary::LoadOutcome SourceLibrary::finishStemReload (int i, const PendingStemReload& record,
                                                            const AudioFileDecoder::Result& decoded)
{
    if (! juce::isPositiveAndBelow (i, numStems) || record.path.isEmpty())
        return LoadOutcome::notLoaded;

    return finishLoadOf (stemSlots[(size_t) i], stemLoadTickets[(size_t) i], record.ticket, record.path, decoded,
                         [&record] (StemSlot& slot, auto&& swap)
                         {
                             const KeptStem kept (slot);
                             swap();
                             kept.putBack (slot, record);
                         });
}

} // namespace tonvo::processor
