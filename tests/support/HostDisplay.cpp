#include "tests/support/HostDisplay.h"

// Xlib's macros clash with JUCE's names, so this file includes nothing of JUCE.
#include <X11/Xlib.h>

#include <initializer_list>

namespace tonvo::test
{

namespace
{
    int ignoreError (Display*, XErrorEvent*)
    {
        return 0;
    }
}

void prepareHostDisplay()
{
    static const bool prepared = []
    {
        XInitThreads();
        XSetErrorHandler (ignoreError);

        // A desktop's window manager has named the protocol atoms long before any
        // window opens; JUCE only looks them up, so under a bare Xvfb it would never
        // hear a close request. Named here on a connection kept for the process's
        // life (the server forgets its atoms when its last client goes).
        if (auto* display = XOpenDisplay (nullptr))
            for (const char* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING" })
                XInternAtom (display, name, False);

        return true;
    }();

    (void) prepared;
}

} // namespace tonvo::test
