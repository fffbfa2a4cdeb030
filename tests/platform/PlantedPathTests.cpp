// What the product's file opening does with something other than a regular file at
// the path: a pipe (which a blocking open would wait on for ever), a folder, a device,
// a link. And the application-data folder's mode.

#include "platform/UserFolders.h"

#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using tonvo::platform::FileDescriptor;
using tonvo::platform::UserFolders;
using tonvo::test::TestSandbox;

namespace
{
    // Creates the folder but not the entry itself, so each test decides what kind of thing stands
    // at the path.
    fs::path planted (const char* name)
    {
        const auto folder = TestSandbox::caseFolder() / "planted";
        fs::create_directories (folder);
        return folder / name;
    }

    // lstat reads a link's own mode, not its target's, so pass the target to learn about the
    // target. The mask keeps the set-id and sticky bits too, which means a stray one fails the
    // comparisons. A path that cannot be read gives 0.
    mode_t modeOf (const fs::path& path)
    {
        struct stat info {};
        return ::lstat (path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
    }
}

TEST (PlantedPaths, APipeIsRefusedAtOnceForEveryWayOfOpening)
{
    const auto pipe = planted ("pipe.tsv");
    // Nobody holds the other end of this pipe, which is what makes a plain read-only or write-only
    // open wait.
    ASSERT_EQ (::mkfifo (pipe.c_str(), 0600), 0);

    // Speed alone is not enough to pass. A non-blocking read-only open of a pipe succeeds at once,
    // and so does a read-write one on Linux, so those have to be refused by the kind of file.
    // Exclusive creation fails anyway, because the path exists.
    const struct { const char* name; int flags; } ways[] = {
        { "read", O_RDONLY },
        { "read non-blocking", O_RDONLY | O_NONBLOCK },
        { "append or create", O_WRONLY | O_APPEND | O_CREAT },
        { "append", O_WRONLY | O_APPEND },
        { "create exclusively", O_WRONLY | O_CREAT | O_EXCL | O_APPEND },
        { "read and write", O_RDWR },
        { "truncate", O_WRONLY | O_CREAT | O_TRUNC },
    };

    for (const auto& way : ways)
    {
        // Started before both opens, so the 100 ms are for the two together.
        const auto started = std::chrono::steady_clock::now();
        FileDescriptor noFollow (tonvo::platform::openFileNoFollow (pipe, way.flags));
        FileDescriptor following (tonvo::platform::openRegularFile (pipe, way.flags));
        EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::milliseconds (100)) << way.name;
        EXPECT_FALSE (noFollow.isOpen()) << way.name;
        EXPECT_FALSE (following.isOpen()) << way.name;
    }

    // The second argument says whether a link may be followed, as the link checks in the next test
    // show. A pipe is refused either way.
    EXPECT_FALSE (tonvo::platform::isRegularFileOrAbsent (pipe, true));
    EXPECT_FALSE (tonvo::platform::isRegularFileOrAbsent (pipe, false));
}

TEST (PlantedPaths, FoldersDevicesAndLinksAreTreatedByTheirKind)
{
    const auto file = planted ("file.txt");
    {
        // O_EXCL demands that the path be new. No mode is passed: the 0600 checked below is the
        // function's own choice.
        FileDescriptor created (tonvo::platform::openFileNoFollow (file, O_WRONLY | O_CREAT | O_EXCL));
        ASSERT_TRUE (created.isOpen());
        ASSERT_TRUE (created.writeAll ("x", 1));
    }
    EXPECT_EQ (modeOf (file), 0600u);

    const auto folder = planted ("folder");
    fs::create_directories (folder);
    const auto linkToFile = planted ("link-to-file");
    const auto linkToDevice = planted ("link-to-device");
    fs::create_symlink (file, linkToFile);
    // The link itself is harmless to follow; it is the device at its end that has to cause the
    // refusal further down.
    fs::create_symlink ("/dev/null", linkToDevice);

    EXPECT_TRUE (FileDescriptor (tonvo::platform::openFileNoFollow (file, O_RDONLY)).isOpen());
    EXPECT_TRUE (FileDescriptor (tonvo::platform::openRegularFile (file, O_WRONLY | O_APPEND)).isOpen());
    EXPECT_FALSE (FileDescriptor (tonvo::platform::openFileNoFollow (folder, O_RDONLY)).isOpen());
    EXPECT_FALSE (FileDescriptor (tonvo::platform::openRegularFile (folder, O_RDONLY)).isOpen());
    EXPECT_FALSE (FileDescriptor (tonvo::platform::openFileNoFollow (linkToFile, O_RDONLY)).isOpen()) << "our files never follow a link";
    EXPECT_TRUE (FileDescriptor (tonvo::platform::openRegularFile (linkToFile, O_RDONLY)).isOpen()) << "a file the user chose may be one";
    EXPECT_FALSE (FileDescriptor (tonvo::platform::openRegularFile (linkToDevice, O_RDONLY)).isOpen());
    EXPECT_FALSE (FileDescriptor (tonvo::platform::openRegularFile ("/dev/zero", O_RDONLY)).isOpen());
    // Still the errno of the /dev/zero open just above, so no other system call may be put between
    // the two lines.
    EXPECT_EQ (errno, EINVAL);

    EXPECT_TRUE (tonvo::platform::isRegularFileOrAbsent (file, false));
    // An absent path counts as fine, so a caller may go on to create it.
    EXPECT_TRUE (tonvo::platform::isRegularFileOrAbsent (planted ("missing"), true));
    EXPECT_TRUE (tonvo::platform::isRegularFileOrAbsent (linkToFile, true));
    EXPECT_FALSE (tonvo::platform::isRegularFileOrAbsent (linkToFile, false));
    EXPECT_FALSE (tonvo::platform::isRegularFileOrAbsent (linkToDevice, true));
    EXPECT_FALSE (tonvo::platform::isRegularFileOrAbsent (folder, true));
}

TEST (PlantedPaths, AnApplicationDataFolderOfOursLeftOpenIsClosed)
{
    const auto folder = *UserFolders::applicationData();

    // Each mode opens different bits: 0750 only the group's, 0701 only the search bit for others.
    // A check for world-readable folders alone would miss both.
    for (const mode_t loose : { 0755u, 0777u, 0750u, 0701u })
    {
        fs::create_directories (folder);
        // chmod sets the exact mode, whereas the one from create_directories is cut by the umask,
        // and from the second round on the folder already exists and is not changed by it.
        ASSERT_EQ (::chmod (folder.c_str(), loose), 0);
        ASSERT_EQ (UserFolders::ensureApplicationData(), folder);
        EXPECT_EQ (modeOf (folder), 0700u) << std::oct << loose;
    }

    // A link the user made to a folder elsewhere is left as it is, and so is the folder.
    fs::remove_all (folder);
    // The real folder had to be removed first, since a link cannot be created over an existing
    // path.
    const auto elsewhere = TestSandbox::caseFolder() / "elsewhere";
    fs::create_directories (elsewhere);
    ASSERT_EQ (::chmod (elsewhere.c_str(), 0755), 0);
    fs::create_symlink (elsewhere, folder);
    EXPECT_EQ (UserFolders::ensureApplicationData(), folder);
    // Asked of the target and not of the link, whose own mode would say nothing about it.
    EXPECT_EQ (modeOf (elsewhere), 0755u);
}

TEST (PlantedPaths, AFolderOfAnotherUserIsNotTouched)
{
    // Only root may hand a folder to another user.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the folder away";

    const auto folder = *UserFolders::applicationData();
    fs::create_directories (folder);
    ASSERT_EQ (::chmod (folder.c_str(), 0755), 0);
    ASSERT_EQ (::chown (folder.c_str(), 65534, 65534), 0);
    UserFolders::ensureApplicationData();
    // Root could have changed the mode, so an unchanged 0755 shows that the owner was checked and
    // not that a chmod was denied.
    EXPECT_EQ (modeOf (folder), 0755u);
}

TEST (PlantedPaths, MakePrivateFileClosesARegularFileOfOursOnly)
{
    const auto file = planted ("open.txt");
    {
        FileDescriptor created (::open (file.c_str(), O_WRONLY | O_CREAT, 0644));
        ASSERT_TRUE (created.isOpen());
    }
    // The mode given to open is narrowed by the umask; chmod makes the file truly 0666 before it
    // is closed to others.
    ASSERT_EQ (::chmod (file.c_str(), 0666), 0);
    tonvo::platform::makePrivateFile (file);
    EXPECT_EQ (modeOf (file), 0600u);

    const auto target = planted ("target.txt");
    {
        FileDescriptor created (::open (target.c_str(), O_WRONLY | O_CREAT, 0644));
    }
    ASSERT_EQ (::chmod (target.c_str(), 0644), 0);
    const auto link = planted ("link.txt");
    fs::create_symlink (target, link);
    tonvo::platform::makePrivateFile (link);
    // chmod follows links, so a call on the bare path would have left the target at 0600.
    EXPECT_EQ (modeOf (target), 0644u) << "never through a link";
}
