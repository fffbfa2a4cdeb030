#pragma once

namespace tonvo::test
{

/** Prepares the process's use of the X server as a DAW does before anything else:
    Xlib is made safe for the threads of the host and of its plug-ins, and an X error
    (a property only a window manager defines, under Xvfb, say) is ignored instead of
    ending the process. JUCE does both itself only in its own standalone apps. The
    window-manager protocol atoms are named on the server as a desktop has them, so
    a close request sent as a window manager sends it reaches JUCE's windows. Once per
    process, before any other Xlib call. */
void prepareHostDisplay();

} // namespace tonvo::test
