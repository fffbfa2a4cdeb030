#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tonvo::test
{

//==============================================================================
/** Pixels read back from the X server: 0xAARRGGBB, rows top to bottom, alpha 0xff. */
struct CapturedPixels
{
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<std::uint32_t> argb;

    std::uint32_t at (int px, int py) const { return argb[(std::size_t) (py * width + px)]; }
};

//==============================================================================
/**
    The test's own connection to the X server it runs under (Xvfb in the gui suites),
    beside the one JUCE opens: it reads what the server shows and sends input through
    the server's XTEST extension, so the pointer and keys reach the windows exactly as
    a user's would and JUCE's own event handling runs.

    Only the calling (message) thread uses it. Xlib's names clash with JUCE's, so this
    header shows nothing of Xlib.
*/
class XServer
{
public:
    /** Opens $DISPLAY; isOpen() tells whether that worked. */
    XServer();
    ~XServer();

    XServer (const XServer&) = delete;
    XServer& operator= (const XServer&) = delete;

    bool isOpen() const noexcept;

    /** True when the server has the XTEST extension (Xvfb has it). */
    bool hasTestExtension() const noexcept;

    /** What the server shows in a rectangle of the screen, every window on it included
        (popup menus, second top-level windows, embedded editors); the rectangle is cut
        to the screen. */
    CapturedPixels capture (int x, int y, int width, int height) const;

    /** True when the window (an X window id) is mapped and viewable. */
    bool isViewable (unsigned long window) const;

    /** Every window on the screen: the root's children, theirs, and so on down. */
    std::vector<unsigned long> allWindows() const;
    /** Every window below `window`: its children, theirs, and so on down. */
    std::vector<unsigned long> windowsBelow (unsigned long window) const;

    /** The X client (connection) that created a window, as the server numbers its
        resources: windows of other processes never share it. */
    unsigned long clientOf (unsigned long window) const;
    /** The windows on the screen that one client created. */
    std::vector<unsigned long> windowsOfClient (unsigned long client) const;

    /** Where a viewable window named `name` (its WM_NAME) shows on the screen; a
        rectangle without a size when none does. */
    CapturedPixels findViewableWindowNamed (const std::string& name) const;

    /** Every window on the screen named `name` (its WM_NAME), viewable or not. */
    std::vector<unsigned long> windowsNamed (const std::string& name) const;

    /** Where a window shows on the screen and its size (its own area, no frame). */
    CapturedPixels placeOf (unsigned long window) const;

    /** Asks a top-level window to close as a window manager does when the user clicks
        its close box: a WM_PROTOCOLS message holding WM_DELETE_WINDOW. */
    void requestClose (unsigned long window);

    /** Moves and sizes a top-level window as a window manager does for the user. */
    void moveAndResize (unsigned long window, int x, int y, int width, int height);

    /** Gives the window the keyboard focus. */
    void focus (unsigned long window);

    //==============================================================================
    /** Moves the pointer to a screen position. */
    void movePointer (int x, int y);
    /** Presses or releases a pointer button (1 left, 2 middle, 3 right). */
    void setButton (int button, bool down);
    /** Presses or releases the key of an X keysym (XK_Return, 'a', ...). */
    void setKey (unsigned long keysym, bool down);
    /** Presses and releases the keys that type one printable ASCII character, with
        shift where the keyboard needs it. */
    void typeCharacter (char c);

    /** Waits until the server has handled everything sent on this connection. */
    void sync();

    /** The Xlib display of this connection (a Display*). */
    void* display() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

//==============================================================================
/**
    A file drop as a file manager makes it: a small X client of its own that speaks
    XDND to the window under a screen point (XdndEnter with "text/uri-list",
    XdndPosition, XdndDrop once the target accepts) and answers the target's request
    for the XdndSelection with the files' URIs (file://, percent-encoded).

    It runs on the test's thread: call service() from the condition of the loop that
    pumps JUCE's messages until finished().
*/
class XdndDrop
{
public:
    /** Starts dragging `paths` (absolute) onto the window under (x, y); failed() when
        there is no XDND-aware window there. */
    XdndDrop (std::vector<std::string> paths, int x, int y);
    ~XdndDrop();

    XdndDrop (const XdndDrop&) = delete;
    XdndDrop& operator= (const XdndDrop&) = delete;

    /** Handles what the target sent so far; returns finished(). */
    bool service();

    bool failed() const noexcept;
    bool accepted() const noexcept;   ///< the target's XdndStatus accepted the drag
    bool finished() const noexcept;   ///< the target sent XdndFinished
    int selectionRequests() const noexcept;

    /** The text/uri-list the drop offers. */
    static std::string uriListFor (const std::vector<std::string>& paths);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace tonvo::test
