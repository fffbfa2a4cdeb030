#pragma once

#include "ui/ThemeColours.h"
#include "ui/TonvoLookAndFeel.h"

#include "tests/support/ComponentImages.h"
#include "tests/support/TestSandbox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <filesystem>
#include <sys/stat.h>

namespace tonvo::test
{

//==============================================================================
/** The chips' surroundings: the column's inset fill under one chip, in the window's
    look-and-feel. */
struct ChipBackdrop : juce::Component
{
    explicit ChipBackdrop (juce::Component& child, int width, int height)
    {
        setLookAndFeel (&lookAndFeel);
        setSize (width, height);
        addAndMakeVisible (child);
        child.setBounds (getLocalBounds());
    }

    ~ChipBackdrop() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override { g.fillAll (ui::ThemeColours::inset); }

    ui::TonvoLookAndFeel lookAndFeel;
};

//==============================================================================
/** Counts the repaints asked of the component it is installed on (a component with a
    cached image hands every repaint to it first); paints nothing itself. */
struct RepaintCounter : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override               { ++count; return true; }
    bool invalidate (const juce::Rectangle<int>&) override { ++count; return true; }
    void releaseResources() override {}

    int count = 0;
};

/** Installs a counter on the component for as long as it lives. */
struct ScopedRepaintCounter
{
    explicit ScopedRepaintCounter (juce::Component& c) : component (c)
    {
        auto owned = std::make_unique<RepaintCounter>();
        counter = owned.get();
        component.setCachedComponentImage (owned.release());
        counter->count = 0;   // installing it repaints once
    }

    ~ScopedRepaintCounter() { component.setCachedComponentImage (nullptr); }

    int count() const { return counter->count; }
    void reset() { counter->count = 0; }

    juce::Component& component;
    RepaintCounter* counter = nullptr;
};

//==============================================================================
/** A mouse release at a point of the component, as the framework would deliver it. */
inline juce::MouseEvent releaseAt (juce::Component& component, juce::Point<int> point)
{
    const auto position = point.toFloat();
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys(),
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, 1, false };
}

//==============================================================================
/** The kinds of entry a drop may name, made in the case's sandbox. */
struct DropEntries
{
    DropEntries()
    {
        folder.createDirectory();
        first.replaceWithText ("first");
        second.replaceWithText ("second");
        ::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600);
        std::filesystem::create_symlink (first.getFullPathName().toStdString(), linkToFile.getFullPathName().toStdString());
        std::filesystem::create_directory_symlink (folder.getFullPathName().toStdString(),
                                                   linkToFolder.getFullPathName().toStdString());
        std::filesystem::create_symlink ((root / "gone.wav").string(), danglingLink.getFullPathName().toStdString());
    }

    std::filesystem::path root = TestSandbox::caseFolder() / "drops";
    bool made = std::filesystem::create_directories (root);
    juce::File base { juce::String (root.string()) };
    juce::File first = base.getChildFile ("kick take 1.wav");
    juce::File second = base.getChildFile ("snare.wav");
    juce::File folder = base.getChildFile ("stems");
    juce::File fifo = base.getChildFile ("pipe.wav");
    juce::File linkToFile = base.getChildFile ("link.wav");
    juce::File linkToFolder = base.getChildFile ("link-to-folder");
    juce::File danglingLink = base.getChildFile ("dangling.wav");
    juce::File missing = base.getChildFile ("missing.wav");
};

} // namespace tonvo::test
