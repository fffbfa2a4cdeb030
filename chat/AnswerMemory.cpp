/*
 * Keeps what earlier captures and answers left behind in one shared record, `prompt`, which every
 * member function here reads or changes. Measurements are stored as they arrive, while answers are
 * filed by mode and, for single stems, by chip or name. The pending stem links a request to its
 * answer: keepTextAnswer reads it to file the advice, so clearPendingStem must come afterwards.
 */
#include "chat/AnswerMemory.h"

#include "prompts/PlainText.h"

#include <algorithm>

using tonvo::processor::AudioAnalysis;
using tonvo::processor::ChannelMeasurement;

namespace
{
    std::string trimmedLowerCase (const juce::String& text)
    {
        namespace plain = tonvo::prompts::plain;
        return plain::lowerCased (plain::trimmed (plain::utf8 (text)));
    }
}

namespace tonvo::chat
{

bool matchesStemAdviceEntry (const tonvo::prompts::StemAdviceEntry& entry, int chip, const juce::String& name)
{
    // A chip number decides alone, even if the names agree: an entry for chip 2 named "Bass" does
    // not match chip 3 named "Bass". Only an entry without a chip (negative) is compared by name,
    // and "BASS" then matches "bass".
    if (entry.chip >= 0)
        return entry.chip == chip;

    return trimmedLowerCase (entry.stemName) == trimmedLowerCase (name);
}

bool AnswerMemory::setLanguage (const juce::String& name)
{
    // Compared before the assignment, so the caller learns whether the language really changed.
    const bool changed = name != prompt.language;
    prompt.language = name;
    return changed;
}

void AnswerMemory::forgetAnswersInOldSettings()
{
    // Only answers are dropped; measurements, channel states and the language stay.
    prompt.stemAdviceEntries.clear();
    prompt.previousFullMixAnswer.clear();
    prompt.previousMasteringAnswer.clear();
}

void AnswerMemory::raiseCapturePeak (float peakDb) noexcept
{
    // The peak can only rise here. A NaN compares false and leaves the kept value as it was.
    prompt.capturePeakDb = std::max (prompt.capturePeakDb, peakDb);
}

void AnswerMemory::freezeChannel (int chip, const ChannelMeasurement& record)
{
    // A chip outside the channel table is ignored, so neither the record nor the flag is touched.
    if (chip < 0 || chip >= (int) prompt.channelLive.size())
        return;

    prompt.frozenChannels[chip] = record;
    prompt.channelLive[(std::size_t) chip] = false;
}

void AnswerMemory::followLive (int channel) noexcept
{
    // Only the flag changes; a record frozen earlier stays stored.
    if (channel >= 0 && channel < (int) prompt.channelLive.size())
        prompt.channelLive[(std::size_t) channel] = true;
}

void AnswerMemory::renameStemAdvice (int chip, const juce::String& name)
{
    for (auto& entry : prompt.stemAdviceEntries)
        if (entry.chip == chip)
            entry.stemName = name;
}

void AnswerMemory::noteAnalyzeRequestAt (int messageCount) noexcept
{
    // The first request wins: after a call with 4, a call with 9 leaves 4 in place. A negative
    // index means none has been noted.
    if (prompt.lastAnalyzeMessageIndex < 0)
        prompt.lastAnalyzeMessageIndex = messageCount;
}

void AnswerMemory::keepMasteringAnalysis (const AudioAnalysis& analysis)
{
    prompt.lastMasteringAnalysis = analysis;
    prompt.hasMasteringAnalysis = true;
}

void AnswerMemory::keepFullMixChannels (std::map<int, ChannelMeasurement> channels)
{
    // An empty set does not replace the channels of the previous capture.
    if (! channels.empty())
        prompt.lastFullMixChannels = std::move (channels);
}

//==============================================================================
bool AnswerMemory::takeFullMixSplit (bool ok) noexcept
{
    // Read before the flag is cleared. The flag is used up even when ok is false, so a failed
    // request cannot cause a later answer to be split.
    const bool split = prompt.fullMixSplitPending && ok;
    prompt.fullMixSplitPending = false;
    return split;
}

void AnswerMemory::keepSplitFullMixAnswer (const juce::String& answer, const tonvo::prompts::ProcessorReads& reads,
                                           bool filedInFullMix)
{
    tonvo::prompts::splitFullMixAnswerPerStem (prompt, answer, reads);

    if (filedInFullMix)
        prompt.previousFullMixAnswer = answer;
}

void AnswerMemory::keepTextAnswer (const juce::String& answer, ChatMode filedIn)
{
    if (filedIn == ChatMode::fullMix)
        prompt.previousFullMixAnswer = answer;

    if (filedIn == ChatMode::mastering)
        prompt.previousMasteringAnswer = answer;

    // Without a pending stem the answer belongs to no single channel, and filing by mode was all
    // there was to do.
    if (prompt.pendingStemName.isEmpty())
        return;

    auto& entries = prompt.stemAdviceEntries;
    // Earlier advice for the same stem goes first, so the new entry replaces it and moves to the
    // end of the list.
    entries.erase (std::remove_if (entries.begin(), entries.end(),
                                   [this] (const auto& entry)
                                   {
                                       return matchesStemAdviceEntry (entry, prompt.pendingStemChip, prompt.pendingStemName);
                                   }),
                   entries.end());
    entries.push_back ({ prompt.pendingStemName, answer, prompt.pendingStemChip });
}

void AnswerMemory::clearPendingStem() noexcept
{
    prompt.pendingStemName.clear();
    // -1 stands for no chip, which makes matchesStemAdviceEntry fall back to the name.
    prompt.pendingStemChip = -1;
}

void AnswerMemory::keepEvidenceStemAdvice (int chip, const juce::String& name, const juce::String& advice)
{
    auto& entries = prompt.stemAdviceEntries;
    // Looks for the chip alone and updates in place, so the entry keeps its position, unlike in
    // keepTextAnswer.
    const auto found = std::find_if (entries.begin(), entries.end(), [chip] (const auto& entry) { return entry.chip == chip; });

    if (found != entries.end())
    {
        found->stemName = name;
        found->adviceText = advice;
    }
    else
    {
        entries.push_back ({ name, advice, chip });
    }
}

void AnswerMemory::postGainStagingNote (bool masterBus, const tonvo::prompts::AssistantMessageSink& post)
{
    // The full qualification is needed: the bare name would find this member function instead of
    // the free one.
    tonvo::prompts::postGainStagingNote (prompt, masterBus, post);
}

} // namespace tonvo::chat
