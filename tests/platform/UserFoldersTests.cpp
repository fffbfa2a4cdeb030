/*
 * Checks where the per-user folders lie and how their paths and files are protected. The locations
 * come from environment variables, which the sandbox points into the test's own folder and which
 * the tests then unset or replace to reach the fallbacks. The remaining tests put a link, a file
 * or a wide-open folder where the product expects its own, and look at what is refused and what is
 * repaired.
 */
#include "platform/UserFolders.h"

#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using tonvo::platform::UserFolders;
using tonvo::test::TestSandbox;

TEST (UserFolders, ApplicationDataFollowsXdgConfigHomeThenHome)
{
    // Relies on the sandbox having set XDG_CONFIG_HOME; the steps below take it away and then
    // spoil it.
    EXPECT_EQ (UserFolders::applicationData(), TestSandbox::caseFolder() / "config" / "TONVO");

    ::unsetenv ("XDG_CONFIG_HOME");
    EXPECT_EQ (UserFolders::applicationData(), TestSandbox::caseFolder() / "home" / ".config" / "TONVO");

    ::setenv ("XDG_CONFIG_HOME", "relative/config", 1); // not absolute: ignored
    EXPECT_EQ (UserFolders::applicationData(), TestSandbox::caseFolder() / "home" / ".config" / "TONVO");

    const auto made = UserFolders::ensureApplicationData();
    ASSERT_TRUE (made);
    EXPECT_TRUE (fs::is_directory (*made));
}

TEST (UserFolders, PrivateTemporaryIsCreatedClosedToOthers)
{
    const auto folder = UserFolders::privateTemporary();
    ASSERT_TRUE (folder);
    EXPECT_EQ (*folder, TestSandbox::caseFolder() / "runtime" / "TONVO");

    struct stat info {};
    ASSERT_EQ (::lstat (folder->c_str(), &info), 0);
    EXPECT_TRUE (S_ISDIR (info.st_mode));
    EXPECT_EQ (info.st_mode & 0777, 0700u);

    ::unsetenv ("XDG_RUNTIME_DIR");
    const auto fallback = UserFolders::privateTemporary();
    ASSERT_TRUE (fallback);
    // The user id keeps users apart in a shared folder: id 1000 gets TONVO-1000.
    EXPECT_EQ (*fallback, TestSandbox::caseFolder() / "tmp" / ("TONVO-" + std::to_string (geteuid())));
}

TEST (UserFolders, ALinkPlantedAsTheTemporaryFolderIsRefused)
{
    ::unsetenv ("XDG_RUNTIME_DIR");
    const auto tmp = TestSandbox::caseFolder() / "tmp";
    const auto victim = TestSandbox::caseFolder() / "victim";
    fs::create_directories (victim);
    // The link leads to a real folder, so a check that followed it would find nothing wrong.
    fs::create_directory_symlink (victim, tmp / ("TONVO-" + std::to_string (geteuid())));

    EXPECT_FALSE (UserFolders::privateTemporary());

    // Nothing was written through the link.
    EXPECT_TRUE (fs::is_empty (victim));
}

TEST (UserFolders, AFileInPlaceOfTheTemporaryFolderIsRefused)
{
    // The runtime folder must exist already, as the open below creates only the file.
    const auto path = TestSandbox::caseFolder() / "runtime" / "TONVO";
    { tonvo::platform::FileDescriptor fd (::open (path.c_str(), O_CREAT | O_WRONLY, 0600)); }
    EXPECT_FALSE (UserFolders::privateTemporary());
}

TEST (UserFolders, AnOpenFolderOfOursIsClosed)
{
    const auto path = TestSandbox::caseFolder() / "runtime" / "TONVO";
    fs::create_directory (path);
    ::chmod (path.c_str(), 0777);

    ASSERT_TRUE (UserFolders::privateTemporary());
    struct stat info {};
    ASSERT_EQ (::lstat (path.c_str(), &info), 0);
    // Unlike a link or a file, a folder of our own that is too open is repaired and then used.
    EXPECT_EQ (info.st_mode & 0777, 0700u);
}

TEST (UserFolders, FilesAreOpenedWithoutFollowingLinks)
{
    const auto folder = TestSandbox::caseFolder();
    const auto target = folder / "target.txt";
    const auto link = folder / "probe.txt";
    // The target does not exist, so an open with O_CREAT that followed the link would create it.
    fs::create_symlink (target, link);

    const int fd = tonvo::platform::openFileNoFollow (link, O_WRONLY | O_CREAT | O_TRUNC);
    EXPECT_EQ (fd, -1);
    // ELOOP is what O_NOFOLLOW reports for a link, which tells this refusal from a missing file or
    // a denied one.
    EXPECT_EQ (errno, ELOOP);
    EXPECT_FALSE (fs::exists (target));

    tonvo::platform::FileDescriptor real (tonvo::platform::openFileNoFollow (folder / "real.txt", O_WRONLY | O_CREAT));
    ASSERT_TRUE (real.isOpen());
    EXPECT_TRUE (real.writeAll ("line\n", 5));
    struct stat info {};
    ASSERT_EQ (::stat ((folder / "real.txt").c_str(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);
    // Read while the descriptor is still open: writeAll has handed all five bytes to the system
    // and keeps none back.
    EXPECT_EQ (info.st_size, 5);
}
