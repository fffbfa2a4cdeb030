#pragma once

#include "processor/state/AnalysisRecords.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace tonvo::processor
{

//==============================================================================
/**
    The master analyses stored when a Full Mix or a Mastering analysis is made, for
    the chat and prompt code to read later, and a copy of whichever was stored last.

    Guarded by the snapshot lock, which only this class takes, only to copy a record
    in or out; no other lock is taken while it is held. Any thread.
*/
class StoredSnapshots
{
public:
    StoredSnapshots() = default;

    StoredSnapshots (const StoredSnapshots&) = delete;
    StoredSnapshots& operator= (const StoredSnapshots&) = delete;

    /** Stores the analysis as the Full Mix snapshot and as the last snapshot. */
    void storeFullMixSnapshot (const AudioAnalysis& analysis);
    /** Stores the analysis as the Mastering snapshot and as the last snapshot. */
    void storeMasteringSnapshot (const AudioAnalysis& analysis);

    /** The stored Full Mix snapshot; nothing before the first store. */
    std::optional<AudioAnalysis> getFullMixSnapshot() const;
    /** The stored Mastering snapshot; nothing before the first store. */
    std::optional<AudioAnalysis> getMasteringSnapshot() const;
    /** Whichever snapshot was stored last; a default record before the first store. */
    AudioAnalysis getLastSnapshot() const;

private:
    mutable juce::CriticalSection snapshotLock;
    AudioAnalysis lastSnapshot;
    std::optional<AudioAnalysis> fullMixSnapshot, masteringSnapshot;
};

} // namespace tonvo::processor
