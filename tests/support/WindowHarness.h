#pragma once

#include "tests/support/PluginTestHost.h"
#include "tests/support/XServer.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tonvo::test
{

//==============================================================================
// Real windows under the X server the gui suites run under (Xvfb): what the server
// shows, and pointer, keys, popup menus and file drops sent through it, so that JUCE's
// own event handling runs as it does for a user. Popup menus, a second top-level
// window and an editor embedded by a host are invisible to a component snapshot; a
// capture shows them.
//
// Everything runs on the message thread. Helpers wait for JUCE to have handled what
// they sent by pumping the message loop until a condition holds; none waits for a
// fixed time, except where the framework itself insists on one (see
// clickPopupMenuItem).

/** The suite's own connection to the X server. */
XServer& xServer();

/** True when a display with the XTEST extension is there (the gui suites fail their
    cases without one rather than skip them). */
bool hasTestDisplay();

/** Paints everything that waits to be painted in every window of the process and
    waits until the X server has it. */
void flushPaints();

/** Pixels read back from the server as an image (empty without a size). */
juce::Image imageOf (const CapturedPixels& pixels);

/** What the X server shows in a rectangle of the screen, after flushPaints. */
juce::Image captureScreen (juce::Rectangle<int> screenArea);

/** Moves the pointer to a screen point and waits until JUCE has seen it arrive. */
void movePointerTo (juce::Point<int> screenPoint);

/** Presses and releases a pointer button at a screen point (1 left, 3 right), waiting
    until JUCE has handled the press before it releases, and the release after. */
void clickAt (juce::Point<int> screenPoint, int button = 1);

/** Presses and releases the key of an X keysym (XK_Return, XK_Escape, 'a') in the
    window that has the keyboard focus. */
void pressKey (unsigned long keysym);

/** Types printable ASCII text, a key per character. */
void typeText (const juce::String& text);

/** The item of a showing popup menu whose text is `itemText`, found through the
    menu's accessibility titles; nullptr when no menu shows one. */
juce::Component* findPopupMenuItem (const juce::String& itemText);

/** Waits until a popup menu shows an item `itemText`, then chooses it by moving the
    pointer onto it and clicking, and waits until the menu has gone. JUCE's menus
    ignore a release in their first 250 ms (real time), so this lets that much time
    pass after the menu appeared. False when no such item showed. */
bool clickPopupMenuItem (const juce::String& itemText, int limitMs = 5000);

/** Drops the files (absolute paths) from a file-manager-like X client onto the window
    under a screen point and waits until the window has finished the drop. False when
    there was no window taking drops there or it did not finish. */
bool dropFiles (const juce::StringArray& paths, juce::Point<int> screenPoint, int limitMs = 10000);

//==============================================================================
/**
    A component shown as a top-level window of its own, without decoration, at a
    known place on the screen (under Xvfb there is no window manager to move it), for
    as long as this object lives. The component's own coordinates are the window's.
*/
class TestWindow
{
public:
    /** Puts `content` on the desktop at `screenBounds`, gives it the keyboard focus and
        waits until the X server shows it painted. */
    TestWindow (juce::Component& content, juce::Rectangle<int> screenBounds);

    /** Takes the component off the desktop again. */
    ~TestWindow();

    TestWindow (const TestWindow&) = delete;
    TestWindow& operator= (const TestWindow&) = delete;

    /** True once the server shows the window (checked by the constructor). */
    bool isShown() const;

    /** The screen point of a point of the component. */
    juce::Point<int> toScreen (juce::Point<int> local) const;

    /** What the X server shows of the window now, every pending paint included. */
    juce::Image capture() const;

    /** clickAt a point of the component. */
    void click (juce::Point<int> local, int button = 1) const;

    /** The window's X id. */
    unsigned long nativeWindow() const;

private:
    juce::Component& component;
};

} // namespace tonvo::test
