#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace tonvo::processor
{

//==============================================================================
/** The genre and the proficiency level, always taken together: the pair the
    analyses and prompts are made for. */
struct GenreAndSkill
{
    juce::String genre { "Unknown" };         ///< the selected genre
    juce::String skillLevel { "Beginner" };   ///< the user's proficiency level
};

/** The chat's saved conversation lines and the advice topics the user dismissed. */
struct Conversation
{
    juce::StringArray chatHistory;       ///< saved conversation lines, in the chat's order
    juce::StringArray dismissedAdvice;   ///< advice the user dismissed
};

/** Everything the session holds, as one value: what the saved state writes and restores. */
struct SessionRecord
{
    static constexpr int numStemTypes = 32;   ///< one stem type per Reader slot

    GenreAndSkill genreAndSkill;
    juce::String sessionId;                   ///< 32 lower-case hexadecimal digits; empty = none yet
    Conversation conversation;
    juce::StringArray baselineStems;          ///< per-stem baseline texts
    juce::String baselineFullMix;             ///< the first Full Mix analysis text
    juce::String baselineMaster;              ///< the first Mastering analysis text
    std::array<juce::String, numStemTypes> stemTypeOverrides;   ///< the user's stem type per Reader slot
};

//==============================================================================
/**
    The main plug-in's session: the genre and skill level, the session id, the chat's
    conversation lines and dismissed topics, the first-analysis baselines, the stem
    types chosen per Reader slot, and the capture generation.

    Every text member is guarded by the session lock, which only this class takes and
    holds only to copy or assign; no other lock is ever taken while it is held, so it
    can never be part of a lock cycle. Values leave as copies, so that a caller never
    holds a reference into the session. Any thread (the audio thread never calls it).

    The capture generation is an atomic beside the texts, raised only when Analyze
    starts a capture (see TonvoAudioProcessor::beginCaptureGeneration).
*/
class SessionState
{
public:
    /** "Unknown", "Beginner", no id, nothing saved yet, capture generation 0. */
    SessionState() = default;

    SessionState (const SessionState&) = delete;
    SessionState& operator= (const SessionState&) = delete;

    /** A new random session id: 32 lower-case hexadecimal digits. */
    static juce::String newSessionId();

    //==============================================================================
    /** The selected genre. */
    juce::String getGenre() const;
    /** Selects a genre (the editor, at construction and when the user picks one). */
    void setGenre (const juce::String& genre);
    /** The user's proficiency level. */
    juce::String getSkillLevel() const;
    /** Sets the proficiency level. */
    void setSkillLevel (const juce::String& skillLevel);

    /** The genre and the skill level as they were at one moment: never a genre of one
        choice with the skill of another. */
    GenreAndSkill getGenreAndSkill() const;
    /** Sets both at once, so that no reader sees one without the other. */
    void setGenreAndSkill (const GenreAndSkill& genreAndSkill);

    //==============================================================================
    /** The session id; empty until a state is saved or restored. */
    juce::String getSessionId() const;
    /** Makes a session id when there is none yet; returns the id. */
    juce::String ensureSessionId();

    //==============================================================================
    /** The conversation lines and dismissed topics, copied together. */
    Conversation getConversation() const;
    /** Replaces the conversation lines and dismissed topics together. */
    void setConversation (const Conversation& conversation);
    /** The advice topics the user dismissed. */
    juce::StringArray getDismissedAdvice() const;
    /** Adds a dismissed topic unless it is there already (checked and added in one
        step); true when added. */
    bool addDismissedAdvice (const juce::String& topic);

    //==============================================================================
    /** The first analysis text of stem 0..31; empty when none was kept. */
    juce::String getBaselineStem (int stem) const;
    /** Keeps the text as stem 0..31's baseline unless it has one (first making the
        list hold an entry for every stem); true when the text was kept. */
    bool storeBaselineStemIfEmpty (int stem, const juce::String& text);
    /** The first Full Mix analysis text; empty when none was kept. */
    juce::String getBaselineFullMix() const;
    /** Keeps the text as the Full Mix baseline unless there is one; true when kept. */
    bool storeBaselineFullMixIfEmpty (const juce::String& text);
    /** The first Mastering analysis text; empty when none was kept. */
    juce::String getBaselineMaster() const;
    /** Keeps the text as the Mastering baseline unless there is one; true when kept. */
    bool storeBaselineMasterIfEmpty (const juce::String& text);

    //==============================================================================
    /** The stem type the user chose for Reader slot 0..31; empty for any other slot. */
    juce::String getStemTypeOverride (int slot) const;
    /** Stores the stem type for Reader slot 0..31; false (nothing stored) for another slot. */
    bool setStemTypeOverride (int slot, const juce::String& stemType);

    //==============================================================================
    /** Everything, copied under one lock, as it is. */
    SessionRecord getRecord() const;
    /** Everything, copied under one lock, with a session id made first when there is
        none (a saved session always has one). */
    SessionRecord recordForSaving();
    /** Replaces everything with the record (a restored state). */
    void restore (const SessionRecord& record);

    //==============================================================================
    /** The generation of the current capture. */
    std::int32_t getCaptureGeneration() const noexcept   { return captureGeneration.load(); }
    /** Raises the capture generation by one, or adopts the shared block's generation
        when one is given (not 0); returns the generation now current. */
    std::int32_t advanceCaptureGeneration (std::uint32_t sharedGeneration) noexcept;

    /** Counts a request that went to a text-path prompt builder instead of the
        evidence path. */
    void countLegacyPrompt() noexcept                    { legacyPromptHits.fetch_add (1); }
    /** Requests that went to a text-path prompt builder. */
    std::int32_t getLegacyPromptCount() const noexcept   { return legacyPromptHits.load(); }
    /** Starts that count again (a chat panel made its evidence path). */
    void resetLegacyPromptCount() noexcept               { legacyPromptHits.store (0); }

private:
    //==============================================================================
    mutable juce::CriticalSection sessionLock;
    SessionRecord session;

    std::atomic<std::int32_t> captureGeneration { 0 };
    std::atomic<std::int32_t> legacyPromptHits { 0 };
};

} // namespace tonvo::processor
