#include "tests/support/TestSandbox.h"
#include "ui/ThemeColours.h"

using namespace tonvo::ui;

namespace
{
    /** Puts the process-wide palette, scheme and chat text size back after every case. */
    [[maybe_unused]] const bool registered = []
    {
        tonvo::test::TestSandbox::addResetHook ([]
        {
            setThemeColours (0);
            chatTextScale = 1.0f;
        });
        return true;
    }();
}
