/*
 * Fills the thread's pending fields from the chat's choices and the processor's readings;
 * startRequest copies them, so this must run first.
 */
#include "chat/client/RequestHeaderPreparation.h"

#include "chat/client/AdviceClientTexts.h"
#include "chat/client/OpenAIThread.h"
#include "evidence/tolerances/GenreToleranceStore.h"

using tonvo::evidence::GenreToleranceStore;

namespace tonvo::chat
{

void prepareRequestHeaders (OpenAIThread& thread, const ChatHeaderValues& chat,
                            const RequestHeaderReadings& processor, int channel)
{
    thread.pendingGenre = chat.captureGenre.isNotEmpty() ? chat.captureGenre : processor.masterAnalysisGenre();
    thread.pendingSkill = chat.skillLevel;
    thread.pendingLanguage = chat.language;

    if (const auto* name = chatModeName (chat.mode))
        thread.pendingContext = name;

    // Cleared first, so a request without a channel does not inherit the previous stem.
    thread.pendingStem = {};

    // Channel 0 is valid: 0 with chip 5 uses 0, -1 with chip 5 uses 5.
    if (const int used = channel >= 0 ? channel : chat.chip; used >= 0)
    {
        const auto stemType = GenreToleranceStore::instance().stemTypeFor (processor.channelName (used));
        thread.pendingStem = stemType.isNotEmpty() ? stemType : juce::String (texts::unmatchedStem);
    }
}

} // namespace tonvo::chat
