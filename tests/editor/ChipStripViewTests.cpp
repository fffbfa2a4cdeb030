/*
 * Checks how the strip's view is made from slot inputs and how two views are compared to decide
 * which chips to repaint, show or hide. The first group runs describe, which turns each slot's
 * Reader, stem and choice into drawn fields and consults an instrument memory by name, slot after
 * slot. In the second, changesTo finds the differences between the screen and the next view, and
 * shownAfter gives the screen once they are applied. That result, not the latest view, is the base
 * of the next comparison, because small level changes stay unpainted.
 */
#include "editor/ChipStripView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <utility>
#include <vector>

using tonvo::processor::ChannelSlotState;

using tonvo::editor::ChipStripView;

namespace
{
    /** An instrument memory of its own: a fixed table of found instruments, the
        remembered choices over it, and every call in order. */
    class TableNames final : public ChipStripView::InstrumentNames
    {
    public:
        // Logs the question, then answers with a remembered choice, else from the table, else with
        // an empty string. A choice remembered for one slot therefore answers for a later slot of
        // the same name.
        juce::String detectedFor (const juce::String& channelName) override
        {
            asked.push_back (channelName);

            if (const auto kept = remembered.find (channelName); kept != remembered.end())
                return kept->second;

            const auto found = table.find (channelName);
            return found != table.end() ? found->second : juce::String();
        }

        // An empty choice means automatic and erases the entry, so the table answers again. The
        // call is logged either way.
        void remember (const juce::String& channelName, const juce::String& manualInstrument) override
        {
            remembers.emplace_back (channelName, manualInstrument);

            if (manualInstrument.isEmpty())
                remembered.erase (channelName);
            else
                remembered[channelName] = manualInstrument;
        }

        // Filled by a test before describe runs; the methods only read it.
        std::map<juce::String, juce::String> table;
        // The choices as they stand now; an erased one leaves its trace only in remembers.
        std::map<juce::String, juce::String> remembered;
        // Empty and repeated names are kept, so the size counts the questions and the index gives
        // their order.
        std::vector<juce::String> asked;
        std::vector<std::pair<juce::String, juce::String>> remembers;
    };

    /** Every slot without a Reader and without a stem, its stem named as the
        processor names an empty one. */
    ChipStripView::Inputs emptyInputs()
    {
        ChipStripView::Inputs inputs;

        // Slots count from 0 and names from 1, so slot 4 is "Stem 5".
        for (int i = 0; i < ChipStripView::channelCount; ++i)
            inputs.channels[(size_t) i].stemName = "Stem " + juce::String (i + 1);

        return inputs;
    }

    // Puts a live Reader in the slot and leaves the other fields alone. The returned reference
    // points into inputs, so a caller can set one more field in the same statement.
    ChipStripView::ChannelInputs& liveReader (ChipStripView::Inputs& inputs, int slot, const char* name, float lufs)
    {
        auto& channel = inputs.channels[(size_t) slot];
        channel.readerState = ChannelSlotState::live;
        channel.readerName = name;
        channel.momentaryLufs = lufs;
        return channel;
    }

    ChipStripView describe (const ChipStripView::Inputs& inputs)
    {
        // A new, empty memory for each call, so two views can differ only through their inputs.
        // Tests that look at the memory keep their own and call ChipStripView::describe directly.
        TableNames names;
        return ChipStripView::describe (inputs, names);
    }

    /** The slots whose flag is set. */
    std::vector<int> slotsOf (const std::array<bool, ChipStripView::channelCount>& flags)
    {
        // Filled in ascending order, so the result can be compared with a written-out list.
        std::vector<int> slots;

        for (int i = 0; i < ChipStripView::channelCount; ++i)
            if (flags[(size_t) i])
                slots.push_back (i);

        return slots;
    }
}

//==============================================================================
TEST (ChipStripView, EachChannelShowsByItsReaderOrItsStem)
{
    auto inputs = emptyInputs();
    liveReader (inputs, 0, "Kick", -14.2f);
    inputs.channels[6].readerState = ChannelSlotState::stale;
    inputs.channels[9].readerState = ChannelSlotState::stale;
    inputs.channels[9].readerName = "Pad";
    inputs.channels[9].momentaryLufs = -12.0f;   // a stale Reader's level is not shown
    inputs.channels[5].stemLoaded = true;
    inputs.channels[5].stemName = "Stem 6";
    inputs.channels[12].stemLoaded = true;
    inputs.channels[12].stemAnalysed = true;
    inputs.channels[20].momentaryLufs = -10.0f;  // nothing holds the slot
    inputs.selectedChannel = 5;

    const auto view = describe (inputs);

    const auto& kick = view.channels[0];
    EXPECT_TRUE (kick.visible && kick.inUse && kick.live && ! kick.stale);
    EXPECT_EQ (kick.name, "Kick");
    EXPECT_FLOAT_EQ (kick.levelLufs, -14.2f) << "the momentary loudness";
    EXPECT_FALSE (kick.selected);

    EXPECT_TRUE (view.channels[6].visible && view.channels[6].stale && ! view.channels[6].live);
    EXPECT_EQ (view.channels[6].name, "Ch 7") << "a stale Reader without a name, by its number";
    // Without a live Reader the level falls back to -70, so slot 9's -12 and slot 20's -10 are
    // dropped although the inputs hold them.
    EXPECT_EQ (view.channels[6].levelLufs, -70.0f);
    EXPECT_EQ (view.channels[9].name, "Pad");
    EXPECT_EQ (view.channels[9].levelLufs, -70.0f);

    EXPECT_TRUE (view.channels[5].visible && view.channels[5].inUse && ! view.channels[5].live);
    EXPECT_EQ (view.channels[5].name, "Stem 6") << "the stem slot's name";
    EXPECT_TRUE (view.channels[5].selected);
    EXPECT_FALSE (view.channels[5].analysed);
    EXPECT_TRUE (view.channels[12].analysed);

    // With neither Reader nor stem the chip is hidden, yet it still gets its stem slot's name.
    EXPECT_FALSE (view.channels[20].visible || view.channels[20].inUse);
    EXPECT_EQ (view.channels[20].levelLufs, -70.0f);
    EXPECT_EQ (view.channels[20].name, "Stem 21");

    // A live Reader without a name shows none, and a Reader over a stem shows the Reader.
    auto both = emptyInputs();
    // The slot now holds both. The Reader's empty name must stay empty: it falls back neither to
    // "Stem 4" nor to a number, as a nameless stale Reader does.
    liveReader (both, 3, "", -20.0f).stemLoaded = true;
    EXPECT_EQ (describe (both).channels[3].name, "");
    EXPECT_TRUE (describe (both).channels[3].live);
}

TEST (ChipStripView, ALoadedStemIsNamedAfterItsFile)
{
    auto inputs = emptyInputs();
    // Both kinds of slash end the folder part, and only the last extension is cut, so "Bass
    // Line.take 2.wav" keeps its ".take 2". In ".hidden" the only dot leads the name and starts no
    // extension.
    const std::pair<const char*, const char*> files[] = {
        { "/home/u/Music/Bass Line.take 2.wav", "Bass Line.take 2" },
        { "C:\\mix\\KICK.WAV", "KICK" },
        { "/home/u/noext", "noext" },
        { "/home/u/.hidden", ".hidden" },
    };

    for (int i = 0; i < 4; ++i)
    {
        inputs.channels[(size_t) i].stemLoaded = true;
        inputs.channels[(size_t) i].stemFilePath = files[i].first;
    }

    inputs.channels[4].stemLoaded = true;                 // a slot restored without its path
    inputs.channels[5].stemFilePath = "/home/u/gone.wav"; // a path left by a file no longer loaded
    liveReader (inputs, 6, "Vox", -14.0f).stemFilePath = "/home/u/vox.wav";

    TableNames names;
    // Keyed by the name without folder or extension, so a match proves that the lookup uses the
    // name shown on the chip.
    names.table["Bass Line.take 2"] = "bass";
    const auto view = ChipStripView::describe (inputs, names);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (view.channels[(size_t) i].name, files[i].second) << files[i].first;

    EXPECT_EQ (view.channels[0].detectedInstrument, "bass") << "found for the file's name";
    EXPECT_EQ (view.channels[4].name, "Stem 5") << "the slot's own name without a file";
    EXPECT_EQ (view.channels[5].name, "Stem 6");
    EXPECT_EQ (view.channels[6].name, "Vox") << "a Reader over a stem shows the Reader";
}

TEST (ChipStripView, ALevelThatIsNoNumberShowsAsSilence)
{
    // NaN is less than, equal to and greater than nothing, so a plain limit check would not be
    // sure to catch it; the infinities cover both directions.
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() })
    {
        auto inputs = emptyInputs();
        liveReader (inputs, 3, "Pad", bad);
        EXPECT_EQ (describe (inputs).channels[3].levelLufs, -70.0f) << bad;
    }
}

TEST (ChipStripView, InstrumentsAreFoundForTheNameAndTheSlotsChoiceIsRememberedInSlotOrder)
{
    auto inputs = emptyInputs();
    liveReader (inputs, 1, "Kick In", -14.0f);
    // Slots 4 and 7 share a name, so the memory can carry a choice from one to the other within a
    // single describe. Slot 9 below has a choice but no name to keep it under.
    liveReader (inputs, 4, "Lead", -18.0f).manualInstrument = "synth";
    liveReader (inputs, 7, "Lead", -18.0f);
    liveReader (inputs, 9, "", -18.0f).manualInstrument = "bass";

    TableNames names;
    names.table["Kick In"] = "kick";
    // Each slot asks before it remembers. For "Lead", slot 4 asks and gets "", then stores
    // "synth"; slot 7 asks and gets "synth", then its own empty choice erases it. Remembering
    // first would hand slot 4 its own choice back as if it had been detected.
    const auto view = ChipStripView::describe (inputs, names);

    EXPECT_EQ (view.channels[1].detectedInstrument, "kick");
    EXPECT_EQ (view.channels[1].manualInstrument, "");
    EXPECT_EQ (view.channels[4].manualInstrument, "synth");
    EXPECT_EQ (view.channels[4].detectedInstrument, "") << "asked before slot 4's choice was remembered";
    EXPECT_EQ (view.channels[7].detectedInstrument, "synth") << "the name as the earlier slot left it";
    // The choice still shows on the chip, though it is not remembered.
    EXPECT_EQ (view.channels[9].manualInstrument, "bass");

    // Every slot is asked, in order; a nameless one is never remembered.
    ASSERT_EQ (names.asked.size(), (size_t) ChipStripView::channelCount);
    EXPECT_EQ (names.asked[1], "Kick In");
    EXPECT_EQ (names.asked[9], "");

    // Picks one name's choices out of the log in call order, so calls for other slots do not
    // disturb the comparison.
    const auto rememberedFor = [&] (const char* name)
    {
        std::vector<juce::String> choices;

        for (const auto& [channel, choice] : names.remembers)
            if (channel == name)
                choices.push_back (choice);

        return choices;
    };

    EXPECT_EQ (rememberedFor ("Lead"), (std::vector<juce::String> { "synth", "" })) << "slot 7's automatic erases it";
    EXPECT_EQ (rememberedFor ("Kick In"), (std::vector<juce::String> { "" }));
    EXPECT_TRUE (rememberedFor ("").empty());
    // With the entry gone, a second describe on the same inputs would again find nothing for slot
    // 4.
    EXPECT_EQ (names.remembered.count ("Lead"), 0u);
}

TEST (ChipStripView, ReferencesShowTheirFilesBaseNameAndNote)
{
    auto inputs = emptyInputs();
    inputs.references[0] = { true, "C:\\mix\\take.final.wav", "" };
    // The dot in the folder "mix.old" must not be taken for the start of an extension.
    inputs.references[1] = { true, "C:\\mix.old\\noext", "warmer" };
    inputs.references[2] = { false, "C:\\mix\\gone.wav", "old note" };

    const auto view = describe (inputs);
    EXPECT_TRUE (view.references[0].loaded);
    EXPECT_EQ (view.references[0].name, "take.final");
    EXPECT_EQ (view.references[1].name, "noext");
    EXPECT_EQ (view.references[1].detail, "warmer");
    EXPECT_FALSE (view.references[2].loaded);
    EXPECT_EQ (view.references[2].name, "") << "no name without a loaded file";
    // The note does not depend on the file and stays after the name has gone.
    EXPECT_EQ (view.references[2].detail, "old note");
}

//==============================================================================
TEST (ChipStripViewChanges, TheFirstRefreshHidesTheUnusedChipsAndRepaintsTheRenamedOnes)
{
    // The screen before any describe has run. Comparing with it, rather than with an empty view,
    // is what makes the first refresh hide the unused chips.
    const auto built = ChipStripView::asBuilt();

    for (const auto& channel : built.channels)
    {
        EXPECT_TRUE (channel.visible) << "every chip is on screen as the window builds it";
        EXPECT_FALSE (channel.inUse);
        EXPECT_EQ (channel.name, "Stem");
        EXPECT_EQ (channel.levelLufs, -70.0f);
    }

    auto inputs = emptyInputs();
    liveReader (inputs, 2, "Bass", -20.0f);
    const auto first = describe (inputs);
    const auto changes = built.changesTo (first);

    EXPECT_TRUE (changes.visibleSetChanged);
    // The visibility flags mark chips that appear or disappear, not chips that are visible: slot 2
    // is shown before and after, so its flag stays clear.
    EXPECT_EQ (slotsOf (changes.visibility).size(), (size_t) ChipStripView::channelCount - 1) << "all but slot 2 hide";
    EXPECT_FALSE (changes.visibility[2]);
    EXPECT_EQ (slotsOf (changes.repaint).size(), (size_t) ChipStripView::channelCount) << "every name differs from \"Stem\"";

    // The same inputs again: nothing to do.
    const auto again = first.changesTo (describe (inputs));
    EXPECT_FALSE (again.visibleSetChanged);
    EXPECT_TRUE (slotsOf (again.repaint).empty());
    EXPECT_TRUE (slotsOf (again.visibility).empty());
}

TEST (ChipStripViewChanges, OnlyTheChipWhoseDrawnFieldChangedRepaints)
{
    auto before = emptyInputs();
    liveReader (before, 2, "Bass", -20.0f);
    before.channels[4].stemLoaded = true;
    const auto shown = describe (before);

    struct Case
    {
        const char* what;
        std::function<void (ChipStripView::Inputs&)> change;
        std::vector<int> repainted;
        bool visibleSetChanged;
    };

    // As floats, -20.1 and -19.9 each lie about 0.1000004 from -20.0, a hair over 0.1, and still
    // must not repaint; a bare comparison with 0.1 would fail here. The selection row lists slot 4
    // alone, since no other chip loses the selection. A reference is not drawn on a channel chip,
    // so it repaints none.
    const Case cases[] = {
        { "level by 0.1", [] (auto& in) { in.channels[2].momentaryLufs = -20.1f; }, {}, false },
        { "level by -0.1", [] (auto& in) { in.channels[2].momentaryLufs = -19.9f; }, {}, false },
        { "level by 0.05", [] (auto& in) { in.channels[2].momentaryLufs = -20.05f; }, {}, false },
        { "level by 0.2", [] (auto& in) { in.channels[2].momentaryLufs = -20.2f; }, { 2 }, false },
        { "name", [] (auto& in) { in.channels[2].readerName = "Bass 2"; }, { 2 }, false },
        { "name's case", [] (auto& in) { in.channels[2].readerName = "bass"; }, { 2 }, false },
        { "selection", [] (auto& in) { in.selectedChannel = 4; }, { 4 }, false },
        { "instrument", [] (auto& in) { in.channels[4].manualInstrument = "pad"; }, { 4 }, false },
        { "analysed", [] (auto& in) { in.channels[4].stemAnalysed = true; }, { 4 }, false },
        { "stale", [] (auto& in) { in.channels[2].readerState = ChannelSlotState::stale; }, { 2 }, false },
        { "gone", [] (auto& in) { in.channels[2].readerState = ChannelSlotState::gone; }, { 2 }, true },
        { "a stem loaded", [] (auto& in) { in.channels[9].stemLoaded = true; }, { 9 }, true },
        { "a reference", [] (auto& in) { in.references[0] = { true, "/m/ref.wav", "" }; }, {}, false },
    };

    for (const auto& c : cases)
    {
        // Each change is made to a copy of the same start, so the rows do not add up and their
        // order is free.
        auto after = before;
        c.change (after);
        const auto changes = shown.changesTo (describe (after));
        EXPECT_EQ (slotsOf (changes.repaint), c.repainted) << c.what;
        EXPECT_EQ (changes.visibleSetChanged, c.visibleSetChanged) << c.what;
        // In the rows that change the visible set, the chip that repaints is also the one that
        // appears or hides, so one list serves for both.
        EXPECT_EQ (slotsOf (changes.visibility), c.visibleSetChanged ? c.repainted : std::vector<int>()) << c.what;
    }
}

TEST (ChipStripViewChanges, ALevelThatCreepsIsComparedWithTheOnePainted)
{
    // -20.0 LUFS, then 25 ticks of -0.09 LU: every other tick the live level is more
    // than 0.1 LU from the one on screen.
    auto inputs = emptyInputs();
    liveReader (inputs, 9, "Pad", -20.0f);
    // Holds what is painted, which drifts from the latest view while small steps go unpainted.
    auto onScreen = describe (inputs);
    std::vector<int> repaintedAt;

    for (int tick = 1; tick <= 25; ++tick)
    {
        inputs.channels[9].momentaryLufs -= 0.09f;
        const auto next = describe (inputs);
        // Tick 1 is 0.09 from the painted -20.0 and is left alone; tick 2 is 0.18 away and
        // repaints. Measured against the previous tick instead, each step would be 0.09 and the
        // chip would show -20.0 for good.
        const auto changes = onScreen.changesTo (next);

        if (changes.repaint[9])
            repaintedAt.push_back (tick);

        // Takes the new view but keeps the painted level of a chip that did not repaint, so after
        // tick 1 slot 9 still holds -20.0. It has to follow changesTo, which needs the screen as
        // it was.
        onScreen = onScreen.shownAfter (next, changes);
        // The bound sits slightly over 0.1 to leave room for float rounding.
        ASSERT_LE (std::abs (onScreen.channels[9].levelLufs - inputs.channels[9].momentaryLufs), 0.1001f) << tick;
    }

    EXPECT_EQ (repaintedAt, (std::vector<int> { 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24 }));
    // 24 steps of 0.09 make 2.16 on screen, while the input has taken 25 and stands 2.25 down.
    // Repeated float subtraction gathers small errors, hence the tolerance.
    EXPECT_NEAR (onScreen.channels[9].levelLufs, -22.16f, 1.0e-4f) << "as painted at tick 24";
    EXPECT_NEAR (inputs.channels[9].momentaryLufs, -22.25f, 1.0e-4f);

    // Everything else on screen is the new view's: a renamed chip repaints with its
    // new level at once.
    inputs.channels[9].readerName = "Pad 2";
    const auto renamed = describe (inputs);
    const auto changes = onScreen.changesTo (renamed);
    // The level is only 0.09 off and would not repaint by itself; the new name does it, and the
    // level painted along with it becomes the base for later comparisons.
    EXPECT_TRUE (changes.repaint[9]);
    onScreen = onScreen.shownAfter (renamed, changes);
    EXPECT_EQ (onScreen.channels[9].name, "Pad 2");
    EXPECT_FLOAT_EQ (onScreen.channels[9].levelLufs, inputs.channels[9].momentaryLufs);
}
