/*
 * Decides what the key card accepts, allows and says, apart from any component or store. A granted
 * Save or Remove request turns the state from idle to busy and tells the caller to start the work.
 * finished() turns it back to idle and keeps a failure as the card's message. Further requests are
 * refused in between, so a granted request has to be followed by finished(). describe() derives
 * the card afresh from this state, the stored key's summary and the field's text, so the caller
 * describes again after a change.
 */
#include "editor/ApiKeyEntryModel.h"

#include "editor/EditorTexts.h"

namespace tonvo::editor
{

namespace
{
    constexpr int longestKey = 512;
    constexpr int rowPitch = 36;
    constexpr int gap = 6;

    bool isKeyCharacter (juce::juce_wchar c) noexcept   { return c > 32 && c < 127; }
}

//==============================================================================
ApiKeyCardLayout ApiKeyCardLayout::of (int width, int height)
{
    ApiKeyCardLayout layout;
    const int inner = juce::jmax (0, width - 20);
    // At width 321 the inner width is 301 and a button gets (301 - 12) / 3 = 96, the remainder
    // dropped.
    const int buttonWidth = juce::jmax (0, (inner - 2 * gap) / 3);

    // The caption and the value as a row of the panel; the value keeps clear of the
    // panel's close button in the top right corner.
    layout.caption = { 10, 12, 90, 14 };
    layout.status = { 104, 8, juce::jmax (0, width - 130), 24 };
    layout.field = { 10, rowPitch + 8, inner, 24 };
    layout.save = { 10, 2 * rowPitch + 8, buttonWidth, 24 };
    layout.remove = { layout.save.getRight() + gap, layout.save.getY(), buttonWidth, 24 };
    // Back takes what the division dropped, so the row ends 10 from the card's edge: at width 321
    // it starts at 214 and is 97 wide.
    layout.back = { layout.remove.getRight() + gap, layout.save.getY(), juce::jmax (0, width - 10 - layout.remove.getRight() - gap), 24 };
    layout.message = { 10, 3 * rowPitch + 4, inner, 14 };
    layout.note = { 10, 3 * rowPitch + 22, inner, juce::jmax (0, height - (3 * rowPitch + 22) - 4) };
    return layout;
}

//==============================================================================
std::optional<juce::String> ApiKeyEntryModel::acceptedKey (const juce::String& typed)
{
    const auto key = typed.trim();

    // The prefix alone is refused, while exactly 512 characters still pass.
    if (key.length() <= juce::String (processor::ownKeyPrefix).length() || key.length() > longestKey
        || ! key.startsWith (processor::ownKeyPrefix))
        return std::nullopt;

    // getAndAdvance() moves the pointer, so the loop has no step of its own. A space or line break
    // inside the key, which trim() leaves, refuses the whole text.
    for (auto p = key.getCharPointer(); ! p.isEmpty();)
        if (! isKeyCharacter (p.getAndAdvance()))
            return std::nullopt;

    return key;
}

std::optional<juce::String> ApiKeyEntryModel::saveRequested (const juce::String& typed)
{
    if (running != Activity::idle)
        return std::nullopt;

    auto key = acceptedKey (typed);

    if (! key)
    {
        // The activity stays idle, so a corrected key can be saved at once.
        lastProblem = Problem::notAKey;
        return std::nullopt;
    }

    lastProblem = Problem::none;
    running = Activity::saving;
    return key;
}

bool ApiKeyEntryModel::removeRequested (const processor::ApiKeySummary& summary)
{
    if (running != Activity::idle || ! summary.stored)
        return false;

    lastProblem = Problem::none;
    running = Activity::removing;
    return true;
}

void ApiKeyEntryModel::finished (bool stored)
{
    if (running == Activity::idle)
        return;

    // The activity tells which of the two failed, so it is read before it goes back to idle.
    if (! stored)
        lastProblem = running == Activity::saving ? Problem::saveFailed : Problem::removeFailed;

    running = Activity::idle;
}

void ApiKeyEntryModel::edited()
{
    lastProblem = Problem::none;
}

void ApiKeyEntryModel::reset()
{
    lastProblem = Problem::none;
}

//==============================================================================
ApiKeyCard ApiKeyEntryModel::describe (const processor::ApiKeySummary& summary, const juce::String& typed) const
{
    ApiKeyCard card;
    const bool idle = running == Activity::idle;

    card.caption = texts::keyCaption;
    card.prompt = texts::keyPrompt;
    card.note = texts::keyNote;
    card.backText = texts::keyBack;

    // Tested first, because stored means nothing until the summary is known.
    if (! summary.known)
        card.status = texts::keyChecking;
    else if (summary.stored)
        card.status = summary.masked;
    else
        card.status = texts::keyNone;

    card.statusTone = summary.known && summary.stored ? ApiKeyCard::Tone::value : ApiKeyCard::Tone::dim;

    card.fieldEnabled = idle;
    card.saveText = running == Activity::saving ? texts::keySaving : texts::keySave;
    // Text of the wrong form leaves Save enabled; the press then refuses it with a message.
    card.saveEnabled = idle && typed.trim().isNotEmpty();
    card.removeText = running == Activity::removing ? texts::keyRemoving : texts::keyRemove;
    card.removeEnabled = idle && summary.known && summary.stored;

    switch (lastProblem)
    {
        case Problem::notAKey:      card.message = texts::keyNotAKey; break;
        case Problem::saveFailed:   card.message = texts::keySaveFailed; break;
        case Problem::removeFailed: card.message = texts::keyRemoveFailed; break;
        case Problem::none:         break;
    }

    return card;
}

juce::String ApiKeyEntryModel::linkText (const processor::ApiKeySummary& summary)
{
    if (summary.known && summary.stored)
        return texts::keyLinkStored + summary.masked;

    return texts::keyLinkAdd;
}

} // namespace tonvo::editor
