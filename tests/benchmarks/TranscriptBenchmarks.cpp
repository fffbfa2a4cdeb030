/*
 * Times painting the last 400 rows of a chat transcript, once with 10 and once with 10000
 * question-and-answer pairs. The transcript is built before the loop, so its layout is not timed.
 * The two counters report the child components and the entries drawn by the last paint, to show
 * whether the work grows with the conversation or with the visible part.
 */
#include "chat/ChatHistoryComponent.h"

#include <benchmark/benchmark.h>

using tonvo::chat::ChatHistoryComponent;

using tonvo::prompts::ChatMessage;

namespace
{
    /** A transcript of `answers` question-and-answer pairs, 600 wide, measured. */
    std::unique_ptr<ChatHistoryComponent> transcriptOf (int answers)
    {
        auto transcript = std::make_unique<ChatHistoryComponent>();
        transcript->setSize (600, 10);
        std::vector<ChatMessage> messages;

        for (int i = 0; i < answers; ++i)
        {
            messages.push_back ({ "How is the low end of take " + juce::String (i) + "?", true });
            messages.push_back ({ "Low end\n[SUB] Kick and bass share 40-80 Hz\n- Kick: -14.2 LUFS -> OUT_LOW\n"
                                  "- Bass: 3 dB over the target\nWHAT TO DO:\nCut 2 dB at 60 Hz on the bass.",
                                  false });
        }

        transcript->setMessages (messages);
        return transcript;
    }

    /** One repaint of a viewport's worth (600 x 400) at the end of the conversation. */
    void TranscriptViewportRepaint (benchmark::State& state)
    {
        // Declared first so that it is destroyed last, after the component and the image that use
        // JUCE.
        juce::ScopedJuceInitialiser_GUI juce;
        const auto transcript = transcriptOf ((int) state.range (0));
        juce::Image viewport (juce::Image::ARGB, 600, 400, true);
        const int top = transcript->getHeight() - 400;

        for (auto _ : state)
        {
            juce::Graphics g (viewport);
            // For a transcript 5000 high, top is 4600: the shift puts its row 4600 on image row 0,
            // and the clip, given in shifted coordinates, covers rows 4600 to 4999.
            g.setOrigin ({ 0, -top });
            g.reduceClipRegion (0, top, 600, 400);
            transcript->paint (g);
        }

        state.counters["components"] = (double) transcript->getNumChildComponents();
        state.counters["drawn"] = (double) transcript->entriesDrawnLastPaint;
    }
}

BENCHMARK (TranscriptViewportRepaint)->Arg (10)->Arg (10000)->Unit (benchmark::kMicrosecond);
