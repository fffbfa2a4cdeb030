#include "processor/ApiKeyState.h"
#include "tests/support/TestSandbox.h"

namespace
{
    /** The module's memory of the user's key starts empty in every case, as in a new
        process; reads still running from the last case are ignored. */
    [[maybe_unused]] const bool registered = []
    {
        tonvo::test::TestSandbox::addResetHook ([] { tonvo::processor::ApiKeyState::forgetForTesting(); });
        return true;
    }();
}
