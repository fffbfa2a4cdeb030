// JUCE's own X window system: its display connection and its count of paints the
// server has not confirmed yet. Defined before JUCE's header is first included.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "tests/support/WindowHarness.h"

namespace tonvo::test
{

// A null image comes back for an empty capture, so callers can test isValid() instead of catching
// an error.
juce::Image imageOf (const CapturedPixels& pixels)
{
    if (pixels.width <= 0 || pixels.height <= 0)
        return {};

    // The last argument leaves the pixel memory uncleared, as the loops below write each pixel.
    juce::Image image (juce::Image::ARGB, pixels.width, pixels.height, false);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            data.setPixelColour (x, y, juce::Colour (pixels.at (x, y)));

    return image;
}

namespace
{
    juce::MouseInputSource mouse()
    {
        return juce::Desktop::getInstance().getMainMouseSource();
    }

    // Takes in the server's confirmations window by window. The loop goes on after a busy window
    // is found, so the confirmations of the remaining windows are handled in the same pass.
    bool anyPaintPending()
    {
        auto* windowSystem = juce::XWindowSystem::getInstance();
        bool pending = false;

        for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        {
            const auto window = (::Window) juce::ComponentPeer::getPeer (i)->getNativeHandle();
            windowSystem->processPendingPaintsForWindow (window);
            pending = pending || windowSystem->getNumPaintsPendingForWindow (window) > 0;
        }

        return pending;
    }
}

XServer& xServer()
{
    // JUCE is set up before the static connection is built on the first call; later calls share
    // that connection until the process ends.
    ensureJuceInitialised();
    static XServer server;
    return server;
}

bool hasTestDisplay()
{
    return xServer().isOpen() && xServer().hasTestExtension();
}

// The order matters: earlier pictures must be confirmed before a window takes a new one, then the
// waiting repaints run, and the final round trip makes the server process them.
void flushPaints()
{
    ensureJuceInitialised();

    // A window whose last picture the server has not confirmed takes no new one yet.
    pumpMessagesUntil ([] { return ! anyPaintPending(); });

    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        juce::ComponentPeer::getPeer (i)->performAnyPendingRepaintsNow();

    auto* windowSystem = juce::XWindowSystem::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    // The sync goes over JUCE's connection because the paints were sent there. X orders requests
    // only within one connection, so a capture over the suite's own could otherwise overtake them.
    juce::X11Symbols::getInstance()->xSync (windowSystem->getDisplay(), False);
}

juce::Image captureScreen (juce::Rectangle<int> screenArea)
{
    flushPaints();
    return imageOf (xServer().capture (screenArea.getX(), screenArea.getY(), screenArea.getWidth(), screenArea.getHeight()));
}

void movePointerTo (juce::Point<int> screenPoint)
{
    xServer().movePointer (screenPoint.x, screenPoint.y);

    // Where a window of ours lies under the point, JUCE has seen the move once the
    // component under the mouse is the one there.
    auto* target = juce::Desktop::getInstance().findComponentAt (screenPoint);

    // Over a point without a component of this process nothing would report the arrival, so there
    // is no wait. The pointer is only compared, not dereferenced, so the component may be deleted
    // while messages run.
    if (target != nullptr)
        pumpMessagesUntil ([target] { return mouse().getComponentUnderMouse() == target; }, 2000);
}

void clickAt (juce::Point<int> screenPoint, int button)
{
    movePointerTo (screenPoint);
    // Read before the press, so that a changed time proves this press was handled even if the
    // mouse no longer counts as dragging.
    const auto pressesBefore = mouse().getLastMouseDownTime();

    xServer().setButton (button, true);
    pumpMessagesUntil ([pressesBefore] { return mouse().isDragging() || mouse().getLastMouseDownTime() != pressesBefore; }, 2000);

    xServer().setButton (button, false);
    pumpMessagesUntil ([] { return ! mouse().isDragging(); }, 2000);
}

// Does not pump messages: the server has both events on return, but JUCE handles them only when
// its loop next runs.
void pressKey (unsigned long keysym)
{
    xServer().setKey (keysym, true);
    xServer().setKey (keysym, false);
}

void typeText (const juce::String& text)
{
    // Other characters, such as a tab or an accented letter, are skipped, so the cast to char
    // loses nothing.
    for (const auto c : text)
        if (c >= 0x20 && c < 0x7f)
            xServer().typeCharacter ((char) c);
}

juce::Component* findPopupMenuItem (const juce::String& itemText)
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = desktop.getNumComponents(); --i >= 0;)
    {
        auto* window = desktop.getComponent (i);

        if (window == nullptr || ! window->isShowing())
            continue;

        // Only direct children of a desktop window are searched, and the title must match exactly.
        // The role check keeps a label or button with the same text from being taken for the item.
        for (auto* child : window->getChildren())
            if (auto* handler = child->getAccessibilityHandler())
                if (handler->getRole() == juce::AccessibilityRole::menuItem && handler->getTitle() == itemText
                    && child->isShowing())
                    return child;
    }

    return nullptr;
}

bool clickPopupMenuItem (const juce::String& itemText, int limitMs)
{
    if (! pumpMessagesUntil ([&] { return findPopupMenuItem (itemText) != nullptr; }, limitMs))
        return false;

    // The framework ignores a release in a menu's first 250 ms.
    const auto seen = juce::Time::getMillisecondCounter();
    pumpMessagesUntil ([seen] { return juce::Time::getMillisecondCounter() > seen + 300; }, limitMs);

    // Looked up again because the menu may have changed during the pause. The safe pointer turns
    // null when the menu deletes its item, which is what the waits below rely on.
    juce::Component::SafePointer<juce::Component> item (findPopupMenuItem (itemText));

    if (item == nullptr)
        return false;

    const auto centre = item->getScreenBounds().getCentre();
    movePointerTo (centre);
    pumpMessagesUntil ([&] { return item == nullptr || item->isMouseOver(); }, 2000);
    clickAt (centre);

    // The deletion of the item is the sign that the menu has closed.
    return pumpMessagesUntil ([&] { return item == nullptr; }, limitMs);
}

bool dropFiles (const juce::StringArray& paths, juce::Point<int> screenPoint, int limitMs)
{
    flushPaints();
    std::vector<std::string> files;

    for (const auto& path : paths)
        files.push_back (path.toStdString());

    XdndDrop drop (files, screenPoint.x, screenPoint.y);

    if (drop.failed())
        return false;

    // The drag source is served between messages on this one thread, so a target window in this
    // process gets its turn to answer. The drop object must live until then, as its source window
    // owns the data.
    return pumpMessagesUntil ([&] { return drop.service(); }, limitMs);
}

//==============================================================================
TestWindow::TestWindow (juce::Component& content, juce::Rectangle<int> screenBounds) : component (content)
{
    ensureJuceInitialised();

    component.setBounds (screenBounds);
    component.addToDesktop (0);
    component.setVisible (true);

    // The server maps a window some time after the request, and X refuses the focus to one that is
    // not viewable yet.
    pumpMessagesUntil ([this] { return isShown(); });

    xServer().focus (nativeWindow());
    component.toFront (true);
    component.repaint();
    flushPaints();
}

TestWindow::~TestWindow()
{
    // Only a reference to the component is held, so it must outlive this object.
    component.removeFromDesktop();
    pumpMessages (1);
}

bool TestWindow::isShown() const
{
    return component.getPeer() != nullptr && xServer().isViewable (nativeWindow());
}

unsigned long TestWindow::nativeWindow() const
{
    auto* peer = component.getPeer();
    // Without a peer the id is 0, which isViewable reports as not shown.
    return peer != nullptr ? (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle() : 0ul;
}

juce::Point<int> TestWindow::toScreen (juce::Point<int> local) const
{
    return component.localPointToGlobal (local);
}

juce::Image TestWindow::capture() const
{
    // This reads the screen area, so a popup or another window lying over the component is in the
    // picture too.
    return captureScreen (component.getScreenBounds());
}

void TestWindow::click (juce::Point<int> local, int button) const
{
    clickAt (toScreen (local), button);
}

} // namespace tonvo::test
