/*
 * Watches and steers windows through plain Xlib, on connections separate from JUCE's, as another X
 * client would. XServer reads the screen and the window tree and sends input through XTEST; its
 * input methods sync before they return, so the server has processed the event by then, though the
 * receiving window may not have. XdndDrop plays the source side of a file drag: its constructor
 * announces the files, and service() must then be called repeatedly, because the drop and the data
 * transfer follow the target's answers. Without a display, queries come back empty and actions do
 * nothing.
 */
#include "tests/support/XServer.h"

#include "tests/support/HostDisplay.h"

#include <algorithm>
#include <cstdio>

// Xlib's macros clash with JUCE's names, so this file includes nothing of JUCE. Xlibint.h
// shows the connection's resource mask (which part of an id numbers the client); its
// min and max macros go again at once.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#undef min
#undef max

namespace tonvo::test
{

namespace
{
    // Gives the shift that brings a colour mask down to bit 0: 0xff00 gives 8. An empty mask gives
    // 0 instead of looping forever.
    int lowestSetBit (unsigned long mask)
    {
        int shift = 0;

        while (mask != 0 && (mask & 1ul) == 0)
        {
            mask >>= 1;
            ++shift;
        }

        return shift;
    }

    // Scales a colour channel of any width to 0-255, rounding to nearest. With the 5-bit mask
    // 0xf800, pixel 0x8000 holds 16 of 31, and (16 * 255 + 15) / 31 gives 132; an 8-bit channel
    // comes out unchanged.
    std::uint32_t channel (unsigned long pixel, unsigned long mask)
    {
        // A visual without colour masks would otherwise lead to a division by zero below.
        if (mask == 0)
            return 0;

        const auto value = (pixel & mask) >> lowestSetBit (mask);
        const auto maximum = mask >> lowestSetBit (mask);
        return (std::uint32_t) ((value * 255ul + maximum / 2) / maximum);
    }
}

//==============================================================================
struct XServer::Impl
{
    // Null when no server could be reached; it stays so for the object's life.
    Display* display = nullptr;
    // Set only on an open display, so the input methods test this flag alone before they use the
    // connection.
    bool xtest = false;
};

XServer::XServer() : impl (std::make_unique<Impl>())
{
    prepareHostDisplay();
    impl->display = XOpenDisplay (nullptr);

    if (impl->display != nullptr)
    {
        int event = 0, error = 0, major = 0, minor = 0;
        impl->xtest = XTestQueryExtension (impl->display, &event, &error, &major, &minor) != 0;
    }
}

XServer::~XServer()
{
    if (impl->display != nullptr)
        XCloseDisplay (impl->display);
}

bool XServer::isOpen() const noexcept          { return impl->display != nullptr; }
bool XServer::hasTestExtension() const noexcept { return impl->xtest; }
// The connection stays owned here and is closed by the destructor, so a caller must neither close
// it nor keep it longer.
void* XServer::display() const noexcept         { return impl->display; }

CapturedPixels XServer::capture (int x, int y, int width, int height) const
{
    CapturedPixels pixels;

    if (impl->display == nullptr)
        return pixels;

    const int screen = DefaultScreen (impl->display);
    const int screenWidth = DisplayWidth (impl->display, screen);
    const int screenHeight = DisplayHeight (impl->display, screen);
    // The area is clipped to the screen because XGetImage fails for a rectangle reaching outside
    // the root window. For x = -10 and width 100, left is 0 and right is 90, so the result is 90
    // wide; its x and y tell where it really starts.
    const int left = x < 0 ? 0 : x;
    const int top = y < 0 ? 0 : y;
    const int right = x + width > screenWidth ? screenWidth : x + width;
    const int bottom = y + height > screenHeight ? screenHeight : y + height;

    if (right <= left || bottom <= top)
        return pixels;

    // This settles only the requests of this connection. What JUCE has painted must have been
    // synced on JUCE's own, as flushPaints does.
    XSync (impl->display, False);
    // Reading the root window includes the windows shown on it, so popups and overlapping windows
    // appear as on the screen.
    XImage* image = XGetImage (impl->display, RootWindow (impl->display, screen), left, top,
                               (unsigned) (right - left), (unsigned) (bottom - top), AllPlanes, ZPixmap);

    if (image == nullptr)
        return pixels;

    pixels.x = left;
    pixels.y = top;
    pixels.width = right - left;
    pixels.height = bottom - top;
    pixels.argb.resize ((std::size_t) (pixels.width * pixels.height));

    for (int py = 0; py < pixels.height; ++py)
        for (int px = 0; px < pixels.width; ++px)
        {
            const auto pixel = XGetPixel (image, px, py);
            // Rows follow one another without padding, top row first. Alpha is forced to opaque,
            // since only the three colour masks of the screen's pixels are read.
            pixels.argb[(std::size_t) (py * pixels.width + px)] = 0xff000000u
                | (channel (pixel, image->red_mask) << 16)
                | (channel (pixel, image->green_mask) << 8)
                | channel (pixel, image->blue_mask);
        }

    XDestroyImage (image);
    return pixels;
}

// IsViewable needs the window and all its ancestors to be mapped, so a mapped child of a hidden
// window gives false. An id of 0 is turned down before the server is asked.
bool XServer::isViewable (unsigned long window) const
{
    XWindowAttributes attributes {};
    return impl->display != nullptr && window != 0
        && XGetWindowAttributes (impl->display, (Window) window, &attributes) != 0
        && attributes.map_state == IsViewable;
}

std::vector<unsigned long> XServer::allWindows() const
{
    return impl->display != nullptr ? windowsBelow (DefaultRootWindow (impl->display)) : std::vector<unsigned long>();
}

// The server gives each client its own high id bits and leaves the bits of the resource mask to
// the client. With a mask of 0x1fffff, window 0x400003 belongs to client 0x400000.
unsigned long XServer::clientOf (unsigned long window) const
{
    return impl->display != nullptr ? window & ~(unsigned long) impl->display->resource_mask : 0;
}

// The argument is a value as clientOf returns it, not a window id.
std::vector<unsigned long> XServer::windowsOfClient (unsigned long client) const
{
    std::vector<unsigned long> windows;

    for (const auto window : allWindows())
        if (clientOf (window) == client)
            windows.push_back (window);

    return windows;
}

// Walks the tree with an explicit stack instead of recursion. The top window itself is not in the
// result, and the order across branches is not the stacking order.
std::vector<unsigned long> XServer::windowsBelow (unsigned long top) const
{
    std::vector<unsigned long> windows;

    if (impl->display == nullptr)
        return windows;

    std::vector<Window> pending { (Window) top };

    while (! pending.empty())
    {
        const Window window = pending.back();
        pending.pop_back();
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;

        // A window that cannot be queried is passed over, and the walk goes on with the rest.
        if (XQueryTree (impl->display, window, &root, &parent, &children, &count) == 0)
            continue;

        for (unsigned int i = 0; i < count; ++i)
        {
            // Each child is listed as a result and also queued, so that its own children are
            // visited later.
            windows.push_back (children[i]);
            pending.push_back (children[i]);
        }

        if (children != nullptr)
            XFree (children);
    }

    return windows;
}

// The first viewable window with exactly this name wins. Only the position and size are filled in,
// no pixels; a width of 0 means none was found.
CapturedPixels XServer::findViewableWindowNamed (const std::string& name) const
{
    CapturedPixels place;

    for (const auto window : allWindows())
    {
        // The name's bytes whatever its type (JUCE writes it as UTF8_STRING).
        XTextProperty property {};

        if (XGetWMName (impl->display, (Window) window, &property) == 0 || property.value == nullptr)
            continue;

        const bool named = name == std::string ((const char*) property.value, (size_t) property.nitems);
        // Xlib allocated the bytes; they are freed before the checks below so that no way out of
        // this pass leaks them.
        XFree (property.value);
        XWindowAttributes attributes {};

        if (! named || XGetWindowAttributes (impl->display, (Window) window, &attributes) == 0
            || attributes.map_state != IsViewable)
            continue;

        Window child = 0;
        // The attributes give a position relative to the parent, so the window's own origin is
        // translated to the root to get screen coordinates for nested windows too.
        XTranslateCoordinates (impl->display, (Window) window, DefaultRootWindow (impl->display), 0, 0, &place.x,
                               &place.y, &child);
        place.width = attributes.width;
        place.height = attributes.height;
        return place;
    }

    return place;
}

// Unlike findViewableWindowNamed, this also lists windows that are not mapped, and returns all
// matches.
std::vector<unsigned long> XServer::windowsNamed (const std::string& name) const
{
    std::vector<unsigned long> named;

    for (const auto window : allWindows())
    {
        XTextProperty property {};

        if (XGetWMName (impl->display, (Window) window, &property) == 0 || property.value == nullptr)
            continue;

        if (name == std::string ((const char*) property.value, (size_t) property.nitems))
            named.push_back (window);

        XFree (property.value);
    }

    return named;
}

// Does not ask whether the window is mapped, so a size here is no proof that it can be seen.
CapturedPixels XServer::placeOf (unsigned long window) const
{
    CapturedPixels place;
    XWindowAttributes attributes {};

    if (impl->display == nullptr || XGetWindowAttributes (impl->display, (Window) window, &attributes) == 0)
        return place;

    Window child = 0;
    XTranslateCoordinates (impl->display, (Window) window, DefaultRootWindow (impl->display), 0, 0, &place.x, &place.y,
                           &child);
    place.width = attributes.width;
    place.height = attributes.height;
    return place;
}

// Sends what a window manager sends when the user closes a window. The window's own client decides
// what to do, so it may still exist when this returns.
void XServer::requestClose (unsigned long window)
{
    if (impl->display == nullptr)
        return;

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = (Window) window;
    event.xclient.message_type = XInternAtom (impl->display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (impl->display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window, whatever
    // events it has selected.
    XSendEvent (impl->display, (Window) window, False, NoEventMask, &event);
    XSync (impl->display, False);
}

void XServer::moveAndResize (unsigned long window, int x, int y, int width, int height)
{
    if (impl->display == nullptr)
        return;

    // Sizes must be at least 1: X refuses 0, and a negative number would wrap to a huge one in the
    // cast.
    XMoveResizeWindow (impl->display, (Window) window, x, y, (unsigned int) width, (unsigned int) height);
    XSync (impl->display, False);
}

void XServer::focus (unsigned long window)
{
    if (impl->display == nullptr)
        return;

    // The window must be viewable or X answers with an error, so callers wait for that first. If
    // it later goes away, the focus falls back to its nearest viewable ancestor.
    XSetInputFocus (impl->display, (Window) window, RevertToParent, CurrentTime);
    XSync (impl->display, False);
}

void XServer::movePointer (int x, int y)
{
    if (! impl->xtest)
        return;

    // Screen -1 stands for the screen the pointer is on now.
    XTestFakeMotionEvent (impl->display, -1, x, y, CurrentTime);
    XSync (impl->display, False);
}

void XServer::setButton (int button, bool down)
{
    if (! impl->xtest)
        return;

    XTestFakeButtonEvent (impl->display, (unsigned) button, down ? True : False, CurrentTime);
    XSync (impl->display, False);
}

// Presses the physical key only and adds no modifier: 'A' and 'a' sit on the same key, so both
// give 'a' unless Shift is held. A keysym missing from the keyboard does nothing.
void XServer::setKey (unsigned long keysym, bool down)
{
    if (! impl->xtest)
        return;

    const auto keycode = XKeysymToKeycode (impl->display, (KeySym) keysym);

    if (keycode == 0)
        return;

    XTestFakeKeyEvent (impl->display, keycode, down ? True : False, CurrentTime);
    XSync (impl->display, False);
}

void XServer::typeCharacter (char c)
{
    if (! impl->xtest)
        return;

    // Printable ASCII keysyms are the characters' own codes.
    const auto keysym = (KeySym) (unsigned char) c;
    const auto keycode = XKeysymToKeycode (impl->display, keysym);

    if (keycode == 0)
        return;

    int perKeycode = 0;
    KeySym* map = XGetKeyboardMapping (impl->display, keycode, 1, &perKeycode);
    // Entry 0 is what the key gives alone and entry 1 what it gives with Shift. On a US layout '!'
    // shares the key of '1', so entry 0 differs, entry 1 matches and Shift is needed.
    const bool shifted = map != nullptr && perKeycode > 1 && map[0] != keysym && map[1] == keysym;

    if (map != nullptr)
        XFree (map);

    // Shift goes down before the key and comes up after it, so it is held for the whole stroke and
    // does not stick for the next character.
    if (shifted)
        setKey (XK_Shift_L, true);

    setKey ((unsigned long) keysym, true);
    setKey ((unsigned long) keysym, false);

    if (shifted)
        setKey (XK_Shift_L, false);
}

void XServer::sync()
{
    if (impl->display != nullptr)
        XSync (impl->display, False);
}

//==============================================================================
struct XdndDrop::Impl
{
    Display* display = nullptr;
    Window source = 0, target = 0;
    // Kept for the life of the drag, because the target asks for the list after the constructor
    // has returned.
    std::string uris;
    // The drag counts as failed until the constructor has got through its setup, so its early
    // returns need not set anything. accepted follows the target's latest status, while dropped
    // makes sure the drop is sent once.
    bool failed = true, accepted = false, dropped = false, finished = false;
    // Counts the requests for the data, refused ones included.
    int requests = 0;

    Atom atom (const char* name) const { return XInternAtom (display, name, False); }

    /** The innermost window under the root point that carries XdndAware. */
    Window awareWindowAt (int x, int y) const
    {
        const Window root = DefaultRootWindow (display);
        const Atom aware = atom ("XdndAware");
        Window parent = root, found = 0;

        for (int depth = 0; depth < 32; ++depth)
        {
            int childX = 0, childY = 0;
            Window child = 0;

            // The point stays in root coordinates on each round. The server names the mapped child
            // of `parent` that contains it, or 0 once there is none, which ends the descent.
            if (! XTranslateCoordinates (display, root, parent, x, y, &childX, &childY, &child) || child == 0)
                break;

            int count = 0;

            if (Atom* properties = XListProperties (display, child, &count))
            {
                for (int i = 0; i < count; ++i)
                    if (properties[i] == aware)
                        found = child;

                XFree (properties);
            }

            parent = child;
        }

        return found;
    }

    /** The XDND version the target announces in its XdndAware property. */
    long awareVersion() const
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        // Used when the property cannot be read in the expected form.
        long version = 3;

        if (XGetWindowProperty (display, target, atom ("XdndAware"), 0, 1, False, AnyPropertyType, &type, &format,
                                &count, &remaining, &data) == Success && data != nullptr)
        {
            // Xlib hands out 32-bit property items as longs, 8 bytes each on 64-bit Linux, so the
            // value is read as an unsigned long.
            if (format == 32 && count == 1)
                version = (long) *reinterpret_cast<unsigned long*> (data);

            XFree (data);
        }

        return version;
    }

    // Each message carries the source window first, which is where the target sends its replies.
    // The flush pushes the message out without waiting, as the answer is picked up in service().
    void send (const char* type, long l1, long l2, long l3, long l4)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.display = display;
        event.xclient.window = target;
        event.xclient.message_type = atom (type);
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) source;
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        XSendEvent (display, target, False, NoEventMask, &event);
        XFlush (display);
    }

    void answer (const XSelectionRequestEvent& request)
    {
        ++requests;

        XEvent reply {};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = display;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        // None tells the requestor that it was refused. It is replaced only once the data is
        // stored, so any format other than the URI list, or a request naming no property, is
        // turned down.
        reply.xselection.property = None;

        if (request.target == atom ("text/uri-list") && request.property != None)
        {
            // The data must be on the requestor's window before the notification goes out, because
            // the requestor reads it on that signal.
            XChangeProperty (display, request.requestor, request.property, request.target, 8, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (uris.data()), (int) uris.size());
            reply.xselection.property = request.property;
        }

        XSendEvent (display, request.requestor, False, NoEventMask, &reply);
        XFlush (display);
    }
};

XdndDrop::XdndDrop (std::vector<std::string> paths, int x, int y) : impl (std::make_unique<Impl>())
{
    prepareHostDisplay();
    impl->display = XOpenDisplay (nullptr);

    if (impl->display == nullptr)
        return;

    impl->uris = uriListFor (paths);
    impl->target = impl->awareWindowAt (x, y);

    if (impl->target == 0)
        return;

    // The source window is never mapped: the drag needs only its id and its selection.
    impl->source = XCreateSimpleWindow (impl->display, DefaultRootWindow (impl->display), 0, 0, 1, 1, 0, 0, 0);
    // The selection is owned before the target hears of the drag, so that a request for the data
    // finds its owner.
    XSetSelectionOwner (impl->display, impl->atom ("XdndSelection"), impl->source, CurrentTime);
    impl->failed = false;

    // The protocol version both sides speak: ours (5) or the target's, if older.
    const long version = std::min (5L, impl->awareVersion());
    // The version sits in the top byte, so 5 becomes 0x05000000. The lowest bit stays 0, which
    // says that the offered types fit in this message; there is one.
    impl->send ("XdndEnter", version << 24, (long) impl->atom ("text/uri-list"), None, None);
    // The root position is packed with x in the high 16 bits and y in the low ones: (300, 200)
    // becomes 0x012c00c8.
    impl->send ("XdndPosition", 0, ((long) x << 16) | (long) y, CurrentTime, (long) impl->atom ("XdndActionCopy"));
}

XdndDrop::~XdndDrop()
{
    if (impl->display == nullptr)
        return;

    // Still 0 when the constructor stopped before creating the window.
    if (impl->source != 0)
        XDestroyWindow (impl->display, impl->source);

    XCloseDisplay (impl->display);
}

// Handles what has arrived and returns without blocking, so it can be polled from a message loop.
// After a failed start it keeps returning false, and after the finish true.
bool XdndDrop::service()
{
    if (impl->failed || impl->finished)
        return impl->finished;

    // XNextEvent would block on an empty queue, hence the check before each event.
    while (XPending (impl->display) > 0)
    {
        XEvent event {};
        XNextEvent (impl->display, &event);

        if (event.type == SelectionRequest)
        {
            impl->answer (event.xselectionrequest);
        }
        else if (event.type == ClientMessage)
        {
            const auto type = event.xclient.message_type;

            if (type == impl->atom ("XdndStatus"))
            {
                // Bit 0 says whether the target would take the drop here. On a refusal nothing is
                // dropped and finished stays false, so the caller's time limit has to end the
                // wait.
                impl->accepted = (event.xclient.data.l[1] & 1) != 0;

                // A user lets go once the window shows it takes the files.
                if (impl->accepted && ! impl->dropped)
                {
                    impl->dropped = true;
                    impl->send ("XdndDrop", 0, CurrentTime, 0, 0);
                }
            }
            else if (type == impl->atom ("XdndFinished"))
            {
                // Says that the target is done with the drag; its success flag is not read here.
                impl->finished = true;
            }
        }
    }

    return impl->finished;
}

bool XdndDrop::failed() const noexcept       { return impl->failed; }
bool XdndDrop::accepted() const noexcept     { return impl->accepted; }
bool XdndDrop::finished() const noexcept     { return impl->finished; }
int XdndDrop::selectionRequests() const noexcept { return impl->requests; }

std::string XdndDrop::uriListFor (const std::vector<std::string>& paths)
{
    std::string list;

    for (const auto& path : paths)
    {
        list += "file://";

        // Bytes are taken as unsigned, so each byte of a UTF-8 character gives two hex digits: "é"
        // becomes %C3%A9. A negative char would print as eight.
        for (const unsigned char c : path)
        {
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                            || c == '/' || c == '-' || c == '_' || c == '.' || c == '~';

            if (plain)
            {
                list += (char) c;
            }
            else
            {
                // Room for the percent sign, two digits and the terminating zero.
                char escaped[4];
                std::snprintf (escaped, sizeof (escaped), "%%%02X", c);
                list += escaped;
            }
        }

        // The text/uri-list format ends each line with CR and LF, the last one too.
        list += "\r\n";
    }

    return list;
}

} // namespace tonvo::test
