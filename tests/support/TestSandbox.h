#pragma once

#include <filesystem>
#include <functional>

namespace tonvo::test
{

//==============================================================================
/** Every test case runs with HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR and TMPDIR
    pointing into a fresh folder of its own, removed after the case, and with the
    process-wide state of the libraries reset. Installed by the shared test main.
*/
struct TestSandbox
{
    /** The fresh folder of the running case (its home and the others live inside). */
    static std::filesystem::path caseFolder();

    /** Adds a function run after every case, to put a library's process-wide state back
        (a fake clock, a ring, a store). */
    static void addResetHook (std::function<void()> hook);

    /** Used by the test main. */
    static void beginCase();
    static void endCase();
};

/** A clock the test moves by hand while it is in scope. */
class FakeClock
{
public:
    explicit FakeClock (double startMs = 1000.0);
    ~FakeClock();

    void setMs (double ms);
    void advanceMs (double ms);
    double nowMs() const;
};

} // namespace tonvo::test
