/*
 * Creates the reference and channel chips, places them for the current tab and keeps them in step
 * with the processor. On a refresh the processor is read once, ChipStripView turns the readings
 * into a description and compares it with the one last shown, and the result is written into the
 * chips. The member shown links one refresh to the next: it stands for what is on screen, so code
 * that changes a chip's content elsewhere has to update it, as showReference() does. attachTo()
 * comes before layOut(), since it gives the column its chips and the viewport its column.
 */
#include "editor/ChipStrip.h"

#include "evidence/tolerances/GenreToleranceStore.h"
#include "processor/TonvoAudioProcessor.h"

using tonvo::processor::ChannelSlotState;

using tonvo::evidence::GenreToleranceStore;

namespace tonvo::editor
{

namespace
{
    /** Bounds whose negative sizes count as none. */
    void place (juce::Component& component, int x, int y, int w, int h)
    {
        component.setBounds (x, y, juce::jmax (0, w), juce::jmax (0, h));
    }

    /** The chip's two instrument lists from the tolerance document's stem types. */
    void fillInstrumentLists (ChannelChip& chip, const juce::StringArray& stemTypes)
    {
        chip.commonInstruments = stemTypes;
        chip.catalogue = catalogueWithout (stemTypes);
    }

    /** The process-wide tolerance store as the chips' instrument memory. */
    class StoreNames final : public ChipStripView::InstrumentNames
    {
    public:
        explicit StoreNames (GenreToleranceStore& storeToUse) : store (storeToUse) {}

        juce::String detectedFor (const juce::String& channelName) override { return store.stemTypeFor (channelName); }

        void remember (const juce::String& channelName, const juce::String& manualInstrument) override
        {
            store.rememberStemType (channelName, manualInstrument);
        }

    private:
        GenreToleranceStore& store;
    };

    /** What one tick reads of the processor: the Reader channels through its accessors,
        the slots' flags and texts in one copy (background analysis writes them). */
    ChipStripView::Inputs readInputs (TonvoAudioProcessor& processor, int selectedChannel)
    {
        const auto slots = processor.sources().getChipReadings();
        ChipStripView::Inputs inputs;
        inputs.selectedChannel = selectedChannel;

        for (int i = 0; i < ChipStripView::channelCount; ++i)
        {
            auto& channel = inputs.channels[(size_t) i];
            const auto& stem = slots.stems[(size_t) i];

            // Read once and used for both decisions below, so name and level follow the same state
            // even if the Reader's state changes meanwhile.
            channel.readerState = processor.getChannelState (i);
            const bool live = channel.readerState == ChannelSlotState::live;

            // A stale Reader still gives its name, but its level is not read. In the other states
            // both keep their defaults.
            if (live || channel.readerState == ChannelSlotState::stale)
                channel.readerName = processor.getChannelName (i);

            if (live)
                channel.momentaryLufs = processor.getChannelMeasurement (i).momentaryLufs;

            channel.stemLoaded = stem.loaded;
            channel.stemAnalysed = stem.analysed;
            channel.stemName = stem.displayName;
            channel.stemFilePath = stem.filePath;
            channel.manualInstrument = processor.getStemTypeOverride (i);
        }

        for (int k = 0; k < ChipStripView::referenceCount; ++k)
        {
            const auto& reference = slots.references[(size_t) k];
            inputs.references[(size_t) k] = { reference.loaded, reference.filePath, reference.note };
        }

        return inputs;
    }
}

//==============================================================================
ChipStrip::ChipStrip()
{
    for (int k = 0; k < (int) references.size(); ++k)
        references[(size_t) k] = std::make_unique<RefChip> (k);

    for (int i = 0; i < (int) channels.size(); ++i)
        channels[(size_t) i] = std::make_unique<ChannelChip> (i);
}

ChipStrip::~ChipStrip() = default;

void ChipStrip::attachTo (juce::Component& window)
{
    const auto stemTypes = GenreToleranceStore::instance().stemTypeNames();

    for (auto& chip : channels)
        fillInstrumentLists (*chip, stemTypes);

    for (auto& chip : references)
        window.addAndMakeVisible (*chip);

    // The column gets the addresses of the arrays, not copies, so they have to stay in place as
    // long as the column uses them.
    column.refChips = &references;
    column.channelChips = &channels;

    for (auto& chip : channels)
        column.addAndMakeVisible (*chip);

    window.addAndMakeVisible (columnViewport);
    // False keeps the viewport from deleting the column, which it does not own.
    columnViewport.setViewedComponent (&column, false);
    columnViewport.setScrollBarsShown (false, false);
}

//==============================================================================
void ChipStrip::layOut (EditorTab tab, int W, const EditorHeader::Body& body)
{
    const int y0 = body.top;
    const int bh = body.height;
    const int rowH = body.referenceRow;
    const int chipRow = body.chipRow;

    if (tab == EditorTab::stems)
    {
        column.vertical = true;
        column.hidden = false;

        const int cw = W / 3;

        for (int k = 0; k < (int) references.size(); ++k)
        {
            // The chips stand side by side below the scrolling column. At W = 960 the column is
            // 320 wide and a chip 320 / 3 = 106, so chips start at 0, 106 and so on.
            place (*references[(size_t) k], k * (cw / 3), y0 + bh - rowH, cw / 3, chipRow);
            references[(size_t) k]->setVisible (true);
        }

        // The column is at least as high as the space above the reference row, and higher when its
        // chips need it; the viewport then scrolls.
        const int stripHeight = juce::jmax (column.getPreferredHeight(), bh - rowH);

        // JUCE does not call resized() when setSize() gets the size a component already has.
        // Coming back from another tab at the same window size would then leave the chips laid out
        // for that tab, so the layout is run directly.
        if (column.getWidth() == cw && column.getHeight() == juce::jmax (0, stripHeight))
            column.resized();
        else
            column.setSize (juce::jmax (0, cw), juce::jmax (0, stripHeight));

        place (columnViewport, 0, y0, cw, bh - rowH);
        columnViewport.setScrollBarsShown (true, false);
        columnViewport.setVisible (true);
    }
    else
    {
        // Both flags are set before resized(), so that the layout runs with the new values.
        column.vertical = false;
        column.hidden = true;
        column.resized();
        columnViewport.setVisible (false);

        // A third of the window, but at most 200: W = 480 gives 160, W = 900 gives 200.
        const int refW = juce::jmin (W / 3, 200);

        for (int k = 0; k < (int) references.size(); ++k)
        {
            place (*references[(size_t) k], k * refW, y0, refW, chipRow);
            references[(size_t) k]->setVisible (true);
        }
    }
}

//==============================================================================
bool ChipStrip::refresh (TonvoAudioProcessor& processor, bool onStemsTab)
{
    auto& store = GenreToleranceStore::instance();
    StoreNames names (store);
    const auto described = ChipStripView::describe (readInputs (processor, selected), names);
    // Compared with the previous refresh, so shown must keep its old value until the end of this
    // method.
    const auto changes = shown.changesTo (described);

    // A chip that is not painted again keeps the level on screen, so the next tick
    // compares with what the user sees, not with what the last tick read.
    const auto next = shown.shownAfter (described, changes);

    for (int i = 0; i < (int) channels.size(); ++i)
    {
        auto& chip = *channels[(size_t) i];
        const auto& view = next.channels[(size_t) i];

        // The tolerance document may not have been there when the window was built.
        if (chip.commonInstruments.isEmpty())
            fillInstrumentLists (chip, store.stemTypeNames());

        // The fields are written even when no repaint follows. For a chip left alone, next carries
        // the level already on screen, so a paint with some other cause draws that same level.
        chip.inUse = view.inUse;
        chip.analysed = view.analysed;
        chip.selected = view.selected;
        chip.name = view.name;
        chip.live = view.live;
        chip.stale = view.stale;
        chip.manualInstrument = view.manualInstrument;
        chip.detectedInstrument = view.detectedInstrument;
        chip.levelLufs = view.levelLufs;

        if (changes.repaint[(size_t) i])
            chip.repaint();

        if (changes.visibility[(size_t) i])
            chip.setVisible (view.visible);
    }

    if (changes.visibleSetChanged)
    {
        // Run directly because the set of visible chips can change while the column's size does
        // not, and setSize() alone would then lay out nothing.
        column.resized();

        // On the other tabs the height can wait, as layOut() computes it when the Stems tab is
        // laid out.
        if (onStemsTab && columnViewport.isVisible())
            column.setSize (columnViewport.getWidth(),
                            juce::jmax (column.getPreferredHeight(), columnViewport.getHeight()));
    }

    for (int k = 0; k < (int) references.size(); ++k)
    {
        const auto& view = next.references[(size_t) k];
        references[(size_t) k]->setReference (view.loaded, view.name, view.detail);
    }

    // Stored last, after the comparisons and the writes above have used the old and the new state.
    shown = next;
    return changes.visibleSetChanged;
}

//==============================================================================
void ChipStrip::showReference (int slot, bool loaded, const juce::String& name, const juce::String& detail)
{
    // The slot has to be a valid index into references.
    auto& chip = *references[(size_t) slot];
    chip.setReference (loaded, name, detail);
    chip.repaint();
    // Recorded as shown, so the next refresh() compares with this content and finds no difference
    // if the processor reports the same.
    shown.references[(size_t) slot] = { loaded, name, detail };
}

void ChipStrip::repaintReference (int slot)
{
    // A slot outside the range, such as -1, is ignored.
    if (slot >= 0 && slot < (int) references.size() && references[(size_t) slot] != nullptr)
        references[(size_t) slot]->repaint();
}

} // namespace tonvo::editor
