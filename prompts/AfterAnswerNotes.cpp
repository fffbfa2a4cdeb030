/*
 * Does the follow-up work on the chat state: it posts a note when the captured peak lies outside
 * the target range, and files an answer's advice under the Reader slots it concerns. A full mix
 * answer is cut at lines that consist of a known channel name, and each section goes through the
 * same filing as a single stem entry. Filing matches the stem name to a slot not yet used, through
 * a table that reads each slot at most once per call. The used-slot set keeps two entries from
 * claiming one slot.
 */
#include "prompts/AfterAnswerNotes.h"

#include "prompts/PlainText.h"
#include "prompts/PromptNumbers.h"
#include "prompts/PromptTexts.h"

#include <optional>
#include <string>
#include <string_view>

using tonvo::processor::ChannelMeasurement;

namespace tonvo::prompts
{

namespace
{
    // Must agree with the std::bitset<32> that callers pass, since slots index it directly.
    constexpr int slotCount = 32;

    // Accepts a language by either of two spellings; anything else, including an empty string,
    // gets the English texts.
    const texts::GainStagingTexts& gainStagingTextsFor (const juce::String& language)
    {
        if (language == "Deutsch" || language == "German")       return texts::germanGainStaging;
        if (language == "Espanol" || language == "Spanish")      return texts::spanishGainStaging;
        if (language == "Nederlands" || language == "Dutch")     return texts::dutchGainStaging;
        return texts::englishGainStaging;
    }

    /** The Reader slots as one filing sees them: each slot read on first need, once. */
    class ChannelTable
    {
    public:
        // Holds a reference only, so the table must not outlive the reads it was built from.
        explicit ChannelTable (const ProcessorReads& readsToUse) : reads (readsToUse) {}

        const ChannelMeasurement& at (int slot)
        {
            auto& record = records[(std::size_t) slot];

            // Filled on first use and kept, so every entry filed through this table is matched
            // against the same record. The returned reference stays valid for the table's life, as
            // the array never moves and a filled record is not replaced.
            if (! record.has_value())
                record = reads.getChannelMeasurement (slot);

            return *record;
        }

        /** The slot holds a channel of the mix that advice can be filed under. Slot 0
            without a Reader reads as the master bus, present though no Reader is there:
            advice filed on it would come back in the master's own questions. */
        bool isChannel (int slot)
        {
            if (! at (slot).present)
                return false;

            if (slot != 0)
                return true;

            // The extra liveness read is made only if slot 0 is reached and present, and then
            // once.
            if (! slotZeroLive.has_value())
                slotZeroLive = reads.isChannelLive (0);

            return *slotZeroLive;
        }

    private:
        const ProcessorReads& reads;
        std::array<std::optional<ChannelMeasurement>, slotCount> records;
        std::optional<bool> slotZeroLive;
    };

    // An unnamed channel in slot 2 is called "Ch 3", and a stem must carry exactly that name to
    // match it.
    juce::String displayName (const ChannelMeasurement& channel, int slot)
    {
        return channel.channelName.isNotEmpty() ? channel.channelName : "Ch " + juce::String (slot + 1);
    }

    void fileEntry (ChatPromptState& state, const juce::String& stemName, std::string_view gathered,
                    std::bitset<32>& usedChips, ChannelTable& channels)
    {
        const auto advice = plain::trimmed (gathered);

        // Also covers the call made at the first heading of an answer, when no stem is open yet.
        if (stemName.isEmpty() || advice.empty())
            return;

        int chip = -1;

        // First pass: an exact name match on a free slot. With "Vox" in slots 2 and 5, the first
        // "Vox" entry takes 2 and the second takes 5, because 2 is then marked as used.
        for (int slot = 0; slot < slotCount && chip < 0; ++slot)
        {
            const auto& channel = channels.at (slot);

            if (! usedChips[(std::size_t) slot] && channels.isChannel (slot) && displayName (channel, slot) == stemName)
                chip = slot;
        }

        // Second pass, only when no name matched: the lowest free slot that holds a channel.
        for (int slot = 0; slot < slotCount && chip < 0; ++slot)
            if (! usedChips[(std::size_t) slot] && channels.isChannel (slot))
                chip = slot;

        // If both passes fail the chip stays -1; the advice is still stored, but no slot is
        // marked.
        if (chip >= 0)
            usedChips.set ((std::size_t) chip);

        state.stemAdviceEntries.push_back ({ stemName, plain::toText (advice), chip });
    }

    /** The forms of one channel name that head its advice in an answer. */
    struct StemHeading
    {
        explicit StemHeading (const juce::String& channelName)
            : name (channelName),
              full (plain::utf8 (channelName)),
              shortForm (plain::utf8 (stripChannelNumberPrefix (channelName)))
        {
        }

        // Expects a trimmed line. "Vox" and "Vox:" head a section, whereas "Vox: cut 2 dB" does
        // not, since the line may exceed the name by the colon only.
        bool heads (std::string_view line) const
        {
            const auto is = [line] (const std::string& form)
            {
                return line == form || (line.size() == form.size() + 1 && line.back() == ':' && line.starts_with (form));
            };

            // The short form can be empty, for example for the name "12 ", and would then match
            // every blank line; hence the check.
            return is (full) || (! shortForm.empty() && is (shortForm));
        }

        juce::String name;
        std::string full, shortForm;
    };
}

//==============================================================================
void postGainStagingNote (ChatPromptState& state, bool masterBus, const AssistantMessageSink& post)
{
    const float peak = state.capturePeakDb;

    // Such a low peak ends the call before the flags are touched, so notes already shown stay
    // marked as shown.
    if (peak <= -69.0f)
        return;

    // Both ends belong to the target range. Reaching it re-arms both notes; going straight from
    // too hot to too low does not re-arm the hot one.
    if (peak >= -18.0f && peak <= -6.0f)
    {
        state.hotGainNoteShown = false;
        state.lowGainNoteShown = false;
        return;
    }

    const auto& language = gainStagingTextsFor (state.language);
    std::string peakText = "~";
    peakText += numbers::fixed (peak, 1);
    std::string note;

    // A peak of -3 posts the hot note once, and further hot captures stay silent until the range
    // above has been reached. The same holds for the low note below -18.
    if (peak > -6.0f && ! state.hotGainNoteShown)
    {
        state.hotGainNoteShown = true;
        note = language.hot[0] + peakText + language.hot[1]
             + (masterBus ? language.masterTarget : language.channelTarget) + language.hot[2];
    }
    else if (peak < -18.0f && ! state.lowGainNoteShown)
    {
        state.lowGainNoteShown = true;
        note = language.low[0] + peakText + language.low[1];
    }

    if (! note.empty() && post)
        post (plain::toText (note));
}

juce::String stripChannelNumberPrefix (const juce::String& channelName)
{
    // Digits, '-' and ' ' are ASCII, and no byte of a multi-byte UTF-8 character is, so
    // the walk can go byte by byte.
    const auto name = plain::utf8 (channelName);

    for (std::size_t i = 0; i < name.size(); ++i)
    {
        const char c = name[i];

        // A space after nothing but digits and hyphens ends the prefix: "03 Kick In" gives "Kick
        // In". The i > 0 test keeps a leading space from counting as the end of a number.
        if (c == ' ' && i > 0)
            return plain::toText (std::string_view (name).substr (i + 1));

        if (! ((c >= '0' && c <= '9') || c == '-'))
            break;
    }

    // Without such a prefix the last word is used: "Lead Vox" gives "Vox", and "Kick" stays
    // "Kick". A name ending in a space has an empty last word and is returned unchanged.
    const auto lastSpace = name.rfind (' ');
    const auto lastWord = lastSpace == std::string::npos ? std::string_view (name) : std::string_view (name).substr (lastSpace + 1);
    return lastWord.empty() ? channelName : plain::toText (lastWord);
}

void fileStemAdviceEntry (ChatPromptState& state, const juce::String& stemName, const juce::String& gathered,
                          std::bitset<32>& usedChips, const ProcessorReads& reads)
{
    // A new table per call reads the slots afresh; what carries over between calls is the caller's
    // usedChips.
    ChannelTable channels (reads);
    fileEntry (state, stemName, plain::utf8 (gathered), usedChips, channels);
}

void splitFullMixAnswerPerStem (ChatPromptState& state, const juce::String& answer, const ProcessorReads& reads)
{
    // Entries of an earlier answer are dropped even if this one contains no heading.
    state.stemAdviceEntries.clear();

    std::vector<StemHeading> headings;
    headings.reserve (state.fullMixChannelNames.size());

    for (const auto& name : state.fullMixChannelNames)
        headings.emplace_back (name);

    const auto text = plain::utf8 (answer);
    ChannelTable channels (reads);
    // Shared by all sections of this answer, so each slot receives at most one of them.
    std::bitset<32> usedChips;
    juce::String currentStem;
    std::string gathered;

    for (std::size_t start = 0;;)
    {
        const auto end = text.find ('\n', start);
        const auto line = std::string_view (text).substr (start, end == std::string::npos ? std::string::npos : end - start);
        const auto trimmedLine = plain::trimmed (line);
        const StemHeading* heading = nullptr;

        // The first matching name in list order wins, which decides between channels with the same
        // short form.
        for (const auto& candidate : headings)
        {
            if (candidate.heads (trimmedLine))
            {
                heading = &candidate;
                break;
            }
        }

        if (heading != nullptr)
        {
            // A heading closes the section before it, so that section is filed before the name and
            // text are replaced.
            fileEntry (state, currentStem, gathered, usedChips, channels);
            currentStem = heading->name;
            gathered.clear();
        }
        else if (currentStem.isNotEmpty())
        {
            // Lines before the first heading have no stem and are left out. Within a section the
            // untrimmed line is kept, so indentation survives.
            if (! gathered.empty())
                gathered += '\n';

            gathered += line;
        }

        if (end == std::string::npos)
            break;

        start = end + 1;
    }

    // The last section has no heading after it to close it, so it is filed here.
    fileEntry (state, currentStem, gathered, usedChips, channels);
}

} // namespace tonvo::prompts
