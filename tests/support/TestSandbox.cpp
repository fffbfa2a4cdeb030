#include "tests/support/TestSandbox.h"

#include "platform/MonotonicClock.h"

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tonvo::test
{

namespace fs = std::filesystem;

namespace
{
    fs::path currentCase;

    std::vector<std::function<void()>>& resetHooks()
    {
        static std::vector<std::function<void()>> hooks;
        return hooks;
    }

    std::atomic<double> fakeNow { 0.0 };

    double fakeSource() noexcept { return fakeNow.load (std::memory_order_relaxed); }

    void makeFolder (const fs::path& folder, mode_t mode)
    {
        fs::create_directories (folder);
        ::chmod (folder.c_str(), mode);
    }
}

fs::path TestSandbox::caseFolder() { return currentCase; }

void TestSandbox::addResetHook (std::function<void()> hook) { resetHooks().push_back (std::move (hook)); }

void TestSandbox::beginCase()
{
    // The folder the process started with: TMPDIR itself points into the previous
    // case's sandbox once a case has run.
    static const fs::path base = fs::temp_directory_path();
    std::string pattern = (base / "tonvo-test-XXXXXX").string();

    if (::mkdtemp (pattern.data()) == nullptr)
        throw std::runtime_error ("cannot create the test sandbox");

    currentCase = pattern;
    makeFolder (currentCase / "home", 0700);
    makeFolder (currentCase / "config", 0700);
    makeFolder (currentCase / "runtime", 0700);
    makeFolder (currentCase / "tmp", 0700);

    ::setenv ("HOME", (currentCase / "home").c_str(), 1);
    ::setenv ("XDG_CONFIG_HOME", (currentCase / "config").c_str(), 1);
    ::setenv ("XDG_RUNTIME_DIR", (currentCase / "runtime").c_str(), 1);
    ::setenv ("TMPDIR", (currentCase / "tmp").c_str(), 1);

    // Diagnostic switches come from the environment of whoever runs the tests; a case
    // that wants one sets it itself.
    for (const char* name : { "TONVO_V2_FORCE_LEGACY", "TONVO_V2_CHAIN_TRACE", "TONVO_V14_PROBE", "TONVO_D1_PROBE",
                              "TONVO_ADVICE_URL" })
        ::unsetenv (name);

    // Nor may a case reach the desktop session of whoever runs it (its keyring above
    // all); the keyring tests start a private session bus of their own.
    ::unsetenv ("DBUS_SESSION_BUS_ADDRESS");
}

void TestSandbox::endCase()
{
    platform::MonotonicClock::setSourceForTesting (nullptr);

    for (auto& hook : resetHooks())
        hook();

    std::error_code error;
    fs::permissions (currentCase, fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all (currentCase, error);
    currentCase.clear();
}

//==============================================================================
FakeClock::FakeClock (double startMs)
{
    fakeNow.store (startMs);
    platform::MonotonicClock::setSourceForTesting (&fakeSource);
}

FakeClock::~FakeClock() { platform::MonotonicClock::setSourceForTesting (nullptr); }

void FakeClock::setMs (double ms)      { fakeNow.store (ms); }
void FakeClock::advanceMs (double ms)  { fakeNow.store (fakeNow.load() + ms); }
double FakeClock::nowMs() const        { return fakeNow.load(); }

} // namespace tonvo::test
