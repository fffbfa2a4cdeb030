/*
 * Keeps the session as one SessionRecord and lets callers read or replace parts of it, or the
 * whole, by value. Reads and writes of the record go through sessionLock, and a test that decides
 * a write shares one lock hold with that write, so two threads cannot both act on the same empty
 * state. The capture generation stands apart as an atomic: it is not part of the record, so saving
 * and restoring leave it alone.
 */
#include "processor/state/SessionState.h"

namespace tonvo::processor
{

juce::String SessionState::newSessionId()
{
    return juce::Uuid().toString();     // 32 lower-case hexadecimal digits of a random version-4 UUID
}

//==============================================================================
juce::String SessionState::getGenre() const
{
    const juce::ScopedLock lock (sessionLock);
    return session.genreAndSkill.genre;
}

void SessionState::setGenre (const juce::String& genre)
{
    const juce::ScopedLock lock (sessionLock);
    session.genreAndSkill.genre = genre;
}

juce::String SessionState::getSkillLevel() const
{
    const juce::ScopedLock lock (sessionLock);
    return session.genreAndSkill.skillLevel;
}

void SessionState::setSkillLevel (const juce::String& skillLevel)
{
    const juce::ScopedLock lock (sessionLock);
    session.genreAndSkill.skillLevel = skillLevel;
}

GenreAndSkill SessionState::getGenreAndSkill() const
{
    const juce::ScopedLock lock (sessionLock);
    return session.genreAndSkill;
}

void SessionState::setGenreAndSkill (const GenreAndSkill& genreAndSkill)
{
    const juce::ScopedLock lock (sessionLock);
    session.genreAndSkill = genreAndSkill;
}

//==============================================================================
juce::String SessionState::getSessionId() const
{
    const juce::ScopedLock lock (sessionLock);
    return session.sessionId;
}

juce::String SessionState::ensureSessionId()
{
    const juce::ScopedLock lock (sessionLock);

    // An id that exists is kept, so repeated or simultaneous calls return the same one until
    // restore() brings in another record.
    if (session.sessionId.isEmpty())
        session.sessionId = newSessionId();

    return session.sessionId;
}

//==============================================================================
Conversation SessionState::getConversation() const
{
    const juce::ScopedLock lock (sessionLock);
    return session.conversation;
}

void SessionState::setConversation (const Conversation& conversation)
{
    const juce::ScopedLock lock (sessionLock);
    // The assignment covers dismissedAdvice too, so the passed value must already hold the topics
    // that are to stay.
    session.conversation = conversation;
}

juce::StringArray SessionState::getDismissedAdvice() const
{
    const juce::ScopedLock lock (sessionLock);
    return session.conversation.dismissedAdvice;
}

bool SessionState::addDismissedAdvice (const juce::String& topic)
{
    const juce::ScopedLock guard (sessionLock);

    // The comparison is case-sensitive, so two spellings that differ only in case count as two
    // topics.
    if (session.conversation.dismissedAdvice.contains (topic))
        return false;

    session.conversation.dismissedAdvice.add (topic);
    return true;
}

//==============================================================================
juce::String SessionState::getBaselineStem (int stem) const
{
    const juce::ScopedLock lock (sessionLock);
    // The returned string is copied before the lock is released.
    return session.baselineStems[stem];     // empty outside the list
}

bool SessionState::storeBaselineStemIfEmpty (int stem, const juce::String& text)
{
    if (! juce::isPositiveAndBelow (stem, SessionRecord::numStemTypes))
        return false;

    const juce::ScopedLock lock (sessionLock);
    auto& baselines = session.baselineStems;

    // StringArray::set() appends when the index lies past the end: on an empty list, stem 5 would
    // land at index 0. Filling up to 32 entries first makes index and stem number agree.
    while (baselines.size() < SessionRecord::numStemTypes)
        baselines.add ({});

    // Emptiness is the only mark of a missing baseline, so the padding entries count as free.
    if (baselines[stem].isNotEmpty())
        return false;

    baselines.set (stem, text);
    return true;
}

juce::String SessionState::getBaselineFullMix() const
{
    const juce::ScopedLock lock (sessionLock);
    return session.baselineFullMix;
}

bool SessionState::storeBaselineFullMixIfEmpty (const juce::String& text)
{
    const juce::ScopedLock lock (sessionLock);

    // Of two threads storing at once, the second finds the text of the first here and gets false.
    if (session.baselineFullMix.isNotEmpty())
        return false;

    session.baselineFullMix = text;
    return true;
}

juce::String SessionState::getBaselineMaster() const
{
    const juce::ScopedLock lock (sessionLock);
    return session.baselineMaster;
}

bool SessionState::storeBaselineMasterIfEmpty (const juce::String& text)
{
    const juce::ScopedLock lock (sessionLock);

    if (session.baselineMaster.isNotEmpty())
        return false;

    session.baselineMaster = text;
    return true;
}

//==============================================================================
juce::String SessionState::getStemTypeOverride (int slot) const
{
    // std::array does no range check, and -1 cast to size_t would become a huge index, so slots
    // outside 0..31 must stop here.
    if (! juce::isPositiveAndBelow (slot, SessionRecord::numStemTypes))
        return {};

    const juce::ScopedLock lock (sessionLock);
    return session.stemTypeOverrides[(size_t) slot];
}

bool SessionState::setStemTypeOverride (int slot, const juce::String& stemType)
{
    if (! juce::isPositiveAndBelow (slot, SessionRecord::numStemTypes))
        return false;

    const juce::ScopedLock lock (sessionLock);
    // An empty text is stored like any other and then reads back like a slot that was never set.
    session.stemTypeOverrides[(size_t) slot] = stemType;
    return true;
}

//==============================================================================
SessionRecord SessionState::getRecord() const
{
    const juce::ScopedLock lock (sessionLock);
    return session;
}

SessionRecord SessionState::recordForSaving()
{
    const juce::ScopedLock lock (sessionLock);

    // The id goes into the session itself and not just into the returned copy, so the next save
    // carries the same one.
    if (session.sessionId.isEmpty())
        session.sessionId = newSessionId();

    return session;
}

void SessionState::restore (const SessionRecord& record)
{
    const juce::ScopedLock lock (sessionLock);
    // A record without an id clears the current one, and the next ensureSessionId() or
    // recordForSaving() makes a new one.
    session = record;
}

//==============================================================================
std::int32_t SessionState::advanceCaptureGeneration (std::uint32_t sharedGeneration) noexcept
{
    // fetch_add returns the old value, hence the + 1. From 4, a shared generation of 0 gives 5,
    // while a shared 9 gives 9 and the next call without one gives 10. A shared number is adopted
    // even when it is lower than the current one.
    auto generation = captureGeneration.fetch_add (1) + 1;

    // The main plug-in adopts the shared generation, so that its master capture and
    // every Reader carry the same number.
    if (sharedGeneration != 0)
        generation = (std::int32_t) sharedGeneration;

    captureGeneration.store (generation);
    return generation;
}

} // namespace tonvo::processor
