/*
 * Stores and returns analysis records by value under one lock; each store also overwrites the
 * shared last record.
 */
#include "processor/state/StoredSnapshots.h"

namespace tonvo::processor
{

void StoredSnapshots::storeFullMixSnapshot (const AudioAnalysis& analysis)
{
    const juce::ScopedLock lock (snapshotLock);
    // Both copies are written in one lock hold, so lastSnapshot cannot lag behind the kind just
    // stored.
    fullMixSnapshot = analysis;
    lastSnapshot = analysis;
}

void StoredSnapshots::storeMasteringSnapshot (const AudioAnalysis& analysis)
{
    const juce::ScopedLock lock (snapshotLock);
    masteringSnapshot = analysis;
    lastSnapshot = analysis;
}

std::optional<AudioAnalysis> StoredSnapshots::getFullMixSnapshot() const
{
    const juce::ScopedLock lock (snapshotLock);
    return fullMixSnapshot;
}

std::optional<AudioAnalysis> StoredSnapshots::getMasteringSnapshot() const
{
    const juce::ScopedLock lock (snapshotLock);
    return masteringSnapshot;
}

AudioAnalysis StoredSnapshots::getLastSnapshot() const
{
    const juce::ScopedLock lock (snapshotLock);
    return lastSnapshot;
}

} // namespace tonvo::processor
