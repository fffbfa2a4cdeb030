// A saved state padded with tens of thousands of attributes (a damaged or hostile
// project) restores in a blink and still finds the attributes it knows.

#include "tests/processor/PaddedSavedState.h"
#include "tests/processor/ProcessorTestRig.h"

#include <gtest/gtest.h>

#include <chrono>

using tonvo::test::ProcessorRig;

namespace
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr auto restoreBound = std::chrono::milliseconds (2000);   // the sanitizers' own cost
#else
    constexpr auto restoreBound = std::chrono::milliseconds (100);
#endif
}

TEST (LargeSavedState, ThousandsOfUnknownAttributesRestoreQuicklyAndTheKnownOnesAreRead)
{
    // Three times the most attributes the writer appends, the known ones last, and
    // quoted either way.
    for (const char quote : { '"', '\'' })
    {
        ProcessorRig rig;
        auto& processor = *rig.processor;
        const auto state = tonvo::test::paddedSavedState (6'000, quote);

        const auto started = std::chrono::steady_clock::now();
        processor.setStateInformation (state.getData(), (int) state.getSize());
        const auto elapsed = std::chrono::steady_clock::now() - started;

        EXPECT_LT (elapsed, restoreBound) << std::chrono::duration<double, std::milli> (elapsed).count() << " ms";
        EXPECT_EQ (processor.getGenre(), "Techno");

        const auto stem = processor.sources().getStemSlot (5);
        EXPECT_EQ (stem.filePath, "/nowhere/kick.wav");
        EXPECT_EQ (stem.displayName, "Kick");
        EXPECT_EQ (stem.sampleRate, 48000.0);

        const auto reference = processor.sources().getReferenceSlot (2);
        EXPECT_EQ (reference.filePath, "/nowhere/ref.wav");
        EXPECT_EQ (reference.note, "club");
        EXPECT_FALSE (reference.analysed);
    }
}

TEST (LargeSavedState, TensOfThousandsOfAttributesAreNotOurStateAndChangeNothingWithinAHundredMilliseconds)
{
    // 20,000 single-quoted attributes were not counted by a guard that looked for '="'
    // and took 28 ms in Release, 3.8 s under the address sanitizer, in the framework's
    // pool of attribute names.
    const struct
    {
        int attributes;
        char quote;
    } cases[] = { { 60'000, '"' }, { 20'000, '\'' }, { 60'000, '\'' } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.attributes) + " quoted with " + c.quote);
        ProcessorRig rig;
        auto& processor = *rig.processor;
        processor.setGenre ("Jazz");
        const auto before = processor.sources().getStemSlot (5);
        const auto state = tonvo::test::paddedSavedState (c.attributes, c.quote);

        const auto started = std::chrono::steady_clock::now();
        processor.setStateInformation (state.getData(), (int) state.getSize());
        const auto elapsed = std::chrono::steady_clock::now() - started;

        EXPECT_LT (elapsed, restoreBound) << std::chrono::duration<double, std::milli> (elapsed).count() << " ms";
        EXPECT_EQ (processor.getGenre(), "Jazz") << "ten times what the writer appends: not a state of ours";
        EXPECT_EQ (processor.sources().getStemSlot (5).filePath, before.filePath);
        EXPECT_EQ (processor.sources().getStemSlot (5).displayName, before.displayName);
    }
}

TEST (LargeSavedState, TheFirstOfTwoAttributesOfOneNameWins)
{
    ProcessorRig rig;
    auto& processor = *rig.processor;
    const juce::String text = "<TONVOState genre=\"Techno\" genre=\"Jazz\" stemPath1=\"/a.wav\" stemPath1=\"/b.wav\"/>";

    juce::MemoryOutputStream framed;
    framed.write ("VC2!", 4);
    framed.writeInt ((int) text.getNumBytesAsUTF8());
    framed.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    framed.writeByte (0);

    processor.setStateInformation (framed.getData(), (int) framed.getDataSize());
    EXPECT_EQ (processor.getGenre(), "Techno") << "as the framework's own lookup reads a duplicate";
    EXPECT_EQ (processor.sources().getStemSlot (1).filePath, "/a.wav");
}
