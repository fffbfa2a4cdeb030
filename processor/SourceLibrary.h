#pragma once

#include "analyzer/spectral/ErbBands.h"
#include "processor/AudioFileDecoder.h"
#include "processor/CrossStemReport.h"
#include "processor/DisplaySpectrum.h"
#include "processor/SourceSlots.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tonvo::test { struct ProcessorTestAccess; }

namespace tonvo::processor
{

//==============================================================================
/** A reference file to decode again after a restore: its saved path and note (an
    empty path for a reference slot the state did not name). */
struct PendingReferenceReload
{
    juce::String path;        ///< the saved file path
    juce::String note;        ///< the saved note
    std::uint64_t ticket = 0; ///< the restore's load of the slot (see SourceLibrary::SlotLoad)
};

/** A stem file to decode again after a restore (an empty path for a stem slot the
    state did not name). */
struct PendingStemReload
{
    juce::String path;        ///< the saved file path
    std::uint64_t ticket = 0; ///< the restore's load of the slot
};

/** What a saved state says of one reference slot. */
struct SavedReference
{
    juce::String path;          ///< empty: the state does not name the slot
    juce::String note;
    bool hasResults = false;    ///< the state holds the reference's analysis, tempo and key
    float bpm = 0.0f;
    juce::String keyName;
};

/** What a saved state says of one stem slot. */
struct SavedStem
{
    juce::String path;          ///< empty: the state does not name the slot
    juce::String displayName;
    double sampleRate = 44100.0;
    bool hasAnalysis = false;   ///< the state holds the stem's metrics
    bool analysed = false;      ///< the state marks them as an analysis of the file
};

/** What a live view shows of a reference slot: which file it holds and what of its
    results is there. */
struct ReferenceDisplay
{
    juce::String filePath;               ///< the file in the slot; empty: none
    std::uint32_t loadCount = 0;         ///< the slot's loads so far (the same path again counts)
    bool loaded = false;                 ///< the slot holds decoded audio
    bool analysed = false;               ///< the analysis is there
    bool spectrumValid = false;          ///< the display spectrum is there
    std::array<float, analyzer::NamedBands::numBands> bandShares {}; ///< the analysis' named band shares
    float integratedLufs = -70.0f;       ///< the analysis' integrated loudness, LUFS
};

/** What the plug-in window's chips show of every slot: flags, names, paths and notes,
    without audio or results (it reads them four times a second). */
struct SlotChipReadings
{
    struct Stem
    {
        juce::String displayName;   ///< the slot's display name
        bool loaded = false;        ///< a stem file is decoded into the slot
        bool analysed = false;      ///< its analysis is there
        juce::String filePath;      ///< the file in the slot; empty: none
    };

    struct Reference
    {
        juce::String filePath;      ///< the file in the slot; empty: none
        juce::String note;          ///< the user's note on it
        bool loaded = false;        ///< a reference file is decoded into the slot
    };

    std::array<Stem, 32> stems;
    std::array<Reference, 3> references;
};

/** A loaded stem's audio as copied out of its slot. */
struct LoadedStem
{
    int slot = 0;               ///< 0..31
    juce::String name;          ///< the slot's display name
    SharedSourceAudio audio;    ///< never null
    double sampleRate = 0.0;    ///< the file's rate, Hz
};

//==============================================================================
/**
    The main plug-in's source library: the 32 stem file slots and the 3 reference
    track slots, with the decoded audio and the offline results of each.

    Every slot is guarded by the source lock, which only this class takes, only to
    copy a slot in or out, to swap decoded audio in or to store a result back; no
    other lock is taken while it is held. Files are decoded outside the lock, on the
    thread of whoever asked (a job of the processor's, never the message thread). A
    result measured from a slot's audio is stored only while the slot still holds that
    audio, so that a file loaded meanwhile never receives another file's analysis.

    Loads run in two steps, a decode and a swap, and several may be under way for one
    slot (a restore's, the user's drops): each takes a ticket when it is asked for, and
    only the slot's newest load swaps its file in. The others end superseded, changing
    nothing.

    Threads: the two steps of a load on any thread; clears and notes on the message
    thread; copies and stores on any thread (the report texts run on background jobs).
*/
class SourceLibrary
{
public:
    static constexpr int numStems = 32;        ///< stem slots 0..31
    static constexpr int numReferences = 3;    ///< reference slots 0..2 (numbered 1..3)

    /** Stems named "Stem 1".."Stem 32", references numbered 1..3, nothing loaded. */
    SourceLibrary();
    ~SourceLibrary();

    SourceLibrary (const SourceLibrary&) = delete;
    SourceLibrary& operator= (const SourceLibrary&) = delete;

    //==============================================================================
    /** Decodes the file into stem slot 0..31 on the calling thread and drops the slot's
        analysis (its name stays); false when it cannot be decoded, leaving the slot as
        it was unless the decode failed part way (then not loaded and not analysed), or
        when a later load of the slot was asked for meanwhile. */
    bool loadStemFile (int slot, const juce::String& filePath);
    /** The same for reference slot 0..2, also dropping its spectrum, tempo, key and
        kept measurement (its note stays). */
    bool loadReferenceFile (int slot, const juce::String& filePath);

    /** A load asked for and not finished yet. */
    struct SlotLoad
    {
        bool reference = false;   ///< a reference slot, else a stem slot
        int slot = 0;             ///< 0..31 or 0..2
        juce::String path;        ///< the file
        std::uint64_t ticket = 0; ///< its place among the slot's loads
    };

    /** How a load ended. */
    enum class LoadOutcome
    {
        loaded,    ///< the file is in its slot
        notLoaded, ///< it could not be decoded (see loadStemFile for what changed)
        superseded ///< a later load of the slot was asked for: nothing changed
    };

    /** The first step of a load of stem slot 0..31 or reference slot 0..2: its ticket,
        which makes every earlier load of the slot that has not finished lose. Nothing
        for another slot. Any thread. */
    std::optional<SlotLoad> beginLoad (bool reference, int slot, const juce::String& filePath);
    /** The decode of a load's file (a relative path is refused: it would follow the
        host's working folder); takes no lock. Any thread. */
    static AudioFileDecoder::Result decodeFile (const juce::String& filePath, const AudioFileDecoder::StopCheck& shouldStop = {});
    /** The second step: the decoded file swapped into its slot, or a failed decode
        marked there, while the load is still the slot's newest. Any thread. */
    LoadOutcome finishLoad (const SlotLoad& load, const AudioFileDecoder::Result& decoded);
    /** Empties reference slot 0..2: audio, analysis, results, and also its path and
        note, so that a removed reference is not saved and reloaded with the project. */
    void clearReference (int slot);
    /** Replaces the note of reference slot 0..2 with the text, white space trimmed. */
    void setReferenceNote (int slot, const juce::String& text);

    /** Swaps audio into stem slot 0..31 as a load does once the file is decoded: the
        file's path, the audio and its rate, loaded, the analysis dropped. False
        (nothing changed) for another slot, no audio or a relative path. */
    bool putStemAudio (int slot, const juce::String& filePath, SharedSourceAudio audio);
    /** The same for reference slot 0..2. */
    bool putReferenceAudio (int slot, const juce::String& filePath, SharedSourceAudio audio);

    //==============================================================================
    /** A copy of stem slot 0..31; a default slot for any other index. */
    StemSlot getStemSlot (int slot) const;
    /** A copy of reference slot 0..2; a default slot for any other index. */
    ReferenceSlot getReferenceSlot (int slot) const;
    /** Copies of every stem slot, taken under one lock. */
    std::array<StemSlot, numStems> getStemSlots() const;
    /** Copies of every reference slot, taken under one lock. */
    std::array<ReferenceSlot, numReferences> getReferenceSlots() const;

    /** For reference 1..3 with a file: its path and note, and true; else false. */
    bool getReferenceInfo (int number, juce::String& path, juce::String& note) const;
    /** For reference 1..3 whose full measurement is kept: that measurement, the path and
        the note, and true; else false. */
    bool getReferenceRetainedResult (int number, analyzer::MeasurementCoreV2::Snapshot& snapshot,
                                     juce::String& path, juce::String& note) const;
    /** Copies the 1024-value display spectrum of reference index 0..2 when it is valid
        and returns true; otherwise leaves the destination untouched and returns false. */
    bool copyReferenceSpectrum (int index, float* destination) const;
    /** What a live view shows of reference index 0..2, read in one hold of the lock;
        the defaults for any other index. */
    ReferenceDisplay getReferenceDisplay (int index) const;
    /** The chips' view of every stem and reference slot, read in one hold of the lock. */
    SlotChipReadings getChipReadings() const;

    //==============================================================================
    // For the report texts.

    /** Every loaded stem with audio, in slot order. */
    std::vector<LoadedStem> copyLoadedStems() const;
    /** The band levels of every loaded stem analysed with valid bands, in slot order. */
    std::vector<StemBandRow> copyAnalysedStemBands() const;
    /** Stores a stem's fresh analysis, while the slot still holds `measuredFrom`. */
    bool storeStemAnalysis (int slot, const SharedSourceAudio& measuredFrom, const AudioAnalysis& analysis);

    /** A reference's offline results. */
    struct ReferenceResults
    {
        AudioAnalysis analysis;
        float bpm = 0.0f;
        juce::String keyName;
        analyzer::MeasurementCoreV2::Snapshot retainedResult; ///< the full measurement, for the evidence path
    };
    /** Stores a reference's results (analysed, with its kept measurement), while the
        slot still holds `measuredFrom`. */
    bool storeReferenceResults (int slot, const SharedSourceAudio& measuredFrom, ReferenceResults results);
    /** Stores a reference's display spectrum and the band shares taken from it, while
        the slot still holds `measuredFrom`. */
    bool storeReferenceSpectrum (int slot, const SharedSourceAudio& measuredFrom,
                                 const std::array<float, DisplaySpectrum::numBins>& spectrum, const std::array<float, analyzer::NamedBands::numBands>& bandShares);

    /** A slot whose file can no longer be read (it changed on disk since it was
        loaded): not loaded and not analysed any more, as a failed decode leaves it,
        while the slot still holds `readFrom`. */
    void markUnreadable (bool reference, int slot, const SharedSourceAudio& readFrom);

    //==============================================================================
    // For the saved state.

    /** Fills a slot's analysis from the saved state (the slot's number, its analysis). */
    using SavedAnalysisReader = std::function<void (int, AudioAnalysis&)>;

    /** Restores what the state says of each reference slot and returns the files to
        decode again, in slot order, each with the ticket of its load (a load asked for
        before the restore loses to it). A slot named with another file than the one it
        holds forgets that file's audio and results; a slot the state does not name is
        left as it is. `readAnalysis` runs under the source lock and must take no lock. */
    std::vector<PendingReferenceReload> restoreReferences (const std::array<SavedReference, numReferences>& saved,
                                                           const SavedAnalysisReader& readAnalysis);
    /** The same for the stem slots. */
    std::vector<PendingStemReload> restoreStems (const std::array<SavedStem, numStems>& saved,
                                                 const SavedAnalysisReader& readAnalysis);

    /** Whether a restored file is to be decoded again: a path naming an existing
        regular file. A file that is missing or a folder is skipped, and its slot keeps
        what the restore gave it, without audio. */
    static bool namesExistingFile (const juce::String& path);

    /** Finishes the reload of reference slot k (the record's place in the restore's
        list) with its decode: the file swapped in, and the saved analysis, tempo and key
        (and the non-empty saved note) put back, while the restore's load is the slot's
        newest. A failed decode leaves the slot not loaded and not analysed. */
    LoadOutcome finishReferenceReload (int k, const PendingReferenceReload& record, const AudioFileDecoder::Result& decoded);
    /** The same for stem slot i: after a successful load the saved display name (when
        not empty) and, for an analysed stem, the saved analysis go back. */
    LoadOutcome finishStemReload (int i, const PendingStemReload& record, const AudioFileDecoder::Result& decoded);

private:
    //==============================================================================
    friend struct tonvo::test::ProcessorTestAccess;

    /** Runs `edit` on the slots under the source lock (for tests that plant a state). */
    template <typename Edit>
    void editSlots (Edit&& edit)
    {
        const juce::ScopedLock lock (sourceLock);
        edit (stemSlots, referenceSlots);
    }

    template <typename Slot>
    static void swapIntoSlot (Slot& slot, const juce::String& filePath, SharedSourceAudio audio,
                              SharedSourceAudio& replaced);
    template <typename Slot, typename PutBack>
    LoadOutcome finishLoadOf (Slot& slot, std::uint64_t& newestTicket, std::uint64_t ticket, const juce::String& filePath,
                              const AudioFileDecoder::Result& decoded, PutBack&& putBack);
    bool load (bool reference, int slot, const juce::String& filePath);

    mutable juce::CriticalSection sourceLock;
    std::array<StemSlot, numStems> stemSlots;
    std::array<ReferenceSlot, numReferences> referenceSlots;

    // The ticket of the newest load asked for each slot, and the last one given out.
    std::array<std::uint64_t, numStems> stemLoadTickets {};
    std::array<std::uint64_t, numReferences> referenceLoadTickets {};
    std::uint64_t lastTicket = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SourceLibrary)
};

} // namespace tonvo::processor
