// Files of hours and gigabytes, loaded and analysed in a process of their own (the
// long-file peer), whose peak memory is read when it ends: a two-hour stereo file used
// to be decoded whole into memory (2.8 GB) and a 4 GB stem reloaded on the message
// thread took 3.09 GB. What a slot keeps of a file is now the means to read it, and
// the analyses read it block by block.

#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
struct PeerRun
{
    int exitCode = -1;
    long peakKilobytes = 0;
};

/** Runs the peer to its end and reads its exit code and peak resident memory. */
PeerRun runPeer (const std::string& mode)
{
    const auto folder = tonvo::test::TestSandbox::caseFolder().string();
    std::string program = TONVO_LONG_FILE_PEER;
    char* arguments[] = { program.data(), const_cast<char*> (mode.c_str()), const_cast<char*> (folder.c_str()), nullptr };

    pid_t pid = -1;
    PeerRun run;

    if (::posix_spawn (&pid, program.c_str(), nullptr, nullptr, arguments, environ) != 0)
        return run;

    int status = 0;
    rusage usage {};

    if (::wait4 (pid, &status, 0, &usage) == pid && WIFEXITED (status))
        run.exitCode = WEXITSTATUS (status);

    run.peakKilobytes = usage.ru_maxrss;
    return run;
}
}

TEST (LongFiles, ATwoHourStereoFileIsAnalysedInUnderFourHundredMegabytes)
{
    // Loaded as a reference (analysed whole, with its display spectrum) and as a stem
    // (tempo and key of the whole file, 30 seconds measured).
    const auto run = runPeer ("two-hours");
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_LT (run.peakKilobytes, 400 * 1024) << run.peakKilobytes / 1024 << " MB at the peak";
    std::cout << "peak resident memory: " << run.peakKilobytes / 1024 << " MB\n";
}

TEST (LongFiles, AProjectWithAFourGigabyteStemReloadsItInLittleMemory)
{
    const auto run = runPeer ("reload");
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_LT (run.peakKilobytes, 300 * 1024) << run.peakKilobytes / 1024 << " MB at the peak";
    std::cout << "peak resident memory: " << run.peakKilobytes / 1024 << " MB\n";
}
