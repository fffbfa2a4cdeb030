#pragma once

#include "processor/ApiKeyState.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace tonvo::editor
{

//==============================================================================
/** What the key card shows and what its controls allow at one moment; the card only
    paints it. */
struct ApiKeyCard
{
    /** Which theme colour a text is drawn in. */
    enum class Tone
    {
        dim,       ///< captions, the note, "Checking...", "None saved"
        value,     ///< the masked key
        problem    ///< a refusal or a failure
    };

    juce::String caption;             ///< "OPENAI KEY"
    juce::String status;              ///< the masked key, "None saved" or "Checking..."
    Tone statusTone = Tone::dim;
    juce::String prompt;              ///< shown in the empty field
    bool fieldEnabled = true;
    juce::String saveText;            ///< "Save", "Saving..." while it runs
    bool saveEnabled = false;
    juce::String removeText;          ///< "Remove", "Removing..." while it runs
    bool removeEnabled = false;
    juce::String backText;            ///< "Back", always enabled
    juce::String message;             ///< why the last Save or Remove did nothing; empty without
    Tone messageTone = Tone::problem;
    juce::String note;                ///< where the key goes and how it goes again
};

/** Where the card's parts go in a card of the given size, in its own coordinates: the
    caption and status as a row of the panel, then the field, the three buttons, the
    message line and the note. */
struct ApiKeyCardLayout
{
    juce::Rectangle<int> caption, status, field, save, remove, back, message, note;

    static ApiKeyCardLayout of (int width, int height);
};

//==============================================================================
/**
    The key card's state and the decisions behind it, apart from any component, so
    that they can be tested without a window: what Save and Remove do with what the
    user typed, what the card says while the store works and after it answered.

    The key typed is never kept here; what the card shows of a stored key is the
    masked form from the module's memory (ApiKeyState), never the key.
*/
class ApiKeyEntryModel
{
public:
    /** What runs in the background on the user's behalf. */
    enum class Activity
    {
        idle,
        saving,
        removing
    };

    /** What the card has to say about the last Save or Remove. */
    enum class Problem
    {
        none,
        notAKey,        ///< Save refused what was typed
        saveFailed,     ///< no store took the key
        removeFailed    ///< the keyring or the file kept it
    };

    /** The key to store from what the user typed or pasted, white space around it
        dropped: one the provider issues begins with "sk-" and holds printable ASCII
        without spaces, at most 512 characters; nothing otherwise. */
    static std::optional<juce::String> acceptedKey (const juce::String& typed);

    /** Save was pressed: the key to store (the card then shows the save running), or
        nothing, also while the store is busy. */
    std::optional<juce::String> saveRequested (const juce::String& typed);

    /** Remove was pressed: true when a removal is to run (a key is stored and the store
        is not busy). */
    bool removeRequested (const processor::ApiKeySummary& summary);

    /** The store answered the running save or removal. */
    void finished (bool stored);

    /** The user changed the field: the message about the last attempt goes. */
    void edited();

    /** A fresh card (opened again): no message; a save still running keeps running. */
    void reset();

    Activity activity() const noexcept   { return running; }
    Problem problem() const noexcept     { return lastProblem; }

    /** The card for the stored key's summary and the field's text. */
    ApiKeyCard describe (const processor::ApiKeySummary& summary, const juce::String& typed) const;

    /** The settings panel's way to the card: "Add OpenAI key", or "OpenAI key " and
        the masked key once one is stored. */
    static juce::String linkText (const processor::ApiKeySummary& summary);

private:
    Activity running = Activity::idle;
    Problem lastProblem = Problem::none;
};

} // namespace tonvo::editor
