#include "tests/support/HostDisplay.h"

// Xlib's macros clash with JUCE's names, so this file includes nothing of JUCE.
#include <X11/Xlib.h>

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
        return true;
    }();

    (void) prepared;
}

} // namespace tonvo::test
