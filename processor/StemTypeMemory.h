#pragma once

#include <juce_core/juce_core.h>

namespace tonvo::evidence
{
class GenreToleranceStore;
}

namespace tonvo::processor
{

//==============================================================================
/** Where the stem type a user chose for a channel is remembered by channel name, so
    that a channel of the same name is typed alike later (the genre tolerance store
    keeps these choices). The processor only tells it; it never reads back.
*/
class StemTypeMemory
{
public:
    virtual ~StemTypeMemory() = default;

    /** Remembers the stem type for the channel name; an empty stem type forgets it. */
    virtual void rememberStemType (const juce::String& channelName, const juce::String& stemType) = 0;
};

//==============================================================================
/** The stem-type memory of a genre tolerance store, where the tolerance lookups find
    the choices again when they type a channel by its name.
*/
class ToleranceStoreStemTypeMemory final : public StemTypeMemory
{
public:
    /** Remembers in the given store; without one, in the process-wide store, which is
        only reached (and so loaded) at the first choice. */
    explicit ToleranceStoreStemTypeMemory (evidence::GenreToleranceStore* store = nullptr) noexcept;

    /** Passes the choice to the store. */
    void rememberStemType (const juce::String& channelName, const juce::String& stemType) override;

    /** The memory over the process-wide store, the processor's default. */
    static ToleranceStoreStemTypeMemory& processWide() noexcept;

private:
    evidence::GenreToleranceStore* store;
};

} // namespace tonvo::processor
