// The user's own key in a real desktop keyring: gnome-keyring's Secret Service on a
// private session bus (dbus-run-session), with a peer program doing the store's work.

#include "tests/processor/FilesContaining.h"
#include "tests/reader/support/PeerProcess.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sys/wait.h>

using tonvo::test::PeerProcess;

namespace
{
    /** The peer in a session of its own: a bus, and a keyring daemon on it whose login
        keyring is unlocked (created on first use) with a test password. */
    class KeyringSession
    {
    public:
        KeyringSession()
        {
            // The password matters: a login keyring with an empty one is stored unencrypted.
            const std::string script =
                "printf 'tonvo-keyring-test' | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1"
                " && exec \"$0\"";
            peer = std::make_unique<PeerProcess> ("/usr/bin/dbus-run-session",
                                                  std::vector<std::string> { "--", "/bin/sh", "-c", script, TONVO_KEY_STORE_PEER });
        }

        ~KeyringSession()
        {
            // Ended by its own exit, so that the session bus and the daemon go with it.
            if (peer->isRunning())
            {
                peer->send ("exit");
                peer->wait();
            }
        }

        PeerProcess& operator*() { return *peer; }
        PeerProcess* operator->() { return peer.get(); }

        /** Ends the session; true when the peer exited normally. */
        bool end()
        {
            peer->send ("exit");
            const int status = peer->wait();
            return WIFEXITED (status) && WEXITSTATUS (status) == 0;
        }

    private:
        std::unique_ptr<PeerProcess> peer;
    };

    std::vector<std::string> filesWith (const std::string& text)
    {
        return tonvo::test::filesContaining (tonvo::test::TestSandbox::caseFolder(), text);
    }
}

TEST (KeyringApiKey, TheKeyGoesIntoTheKeyringAndIntoNoFileInClear)
{
    ASSERT_TRUE (std::filesystem::exists ("/usr/bin/dbus-run-session")) << "package dbus-daemon";
    ASSERT_TRUE (std::filesystem::exists ("/usr/bin/gnome-keyring-daemon")) << "package gnome-keyring";

    {
        KeyringSession session;
        ASSERT_TRUE (session->isRunning());
        ASSERT_EQ (session->ask ("keyring"), "answered");
        EXPECT_EQ (session->ask ("load"), "<none>");
        ASSERT_EQ (session->ask ("store sk-test-XYZ"), "ok");
        EXPECT_EQ (session->ask ("load"), "sk-test-XYZ");
        EXPECT_TRUE (session.end());
    }

    const auto configFolder = tonvo::test::TestSandbox::caseFolder() / "config" / "TONVO";
    EXPECT_FALSE (std::filesystem::exists (configFolder / "api_key.protected")) << "the keyring holds the only copy";
    EXPECT_TRUE (std::filesystem::exists (tonvo::test::TestSandbox::caseFolder() / "home" / ".local" / "share" / "keyrings" / "login.keyring"));
    EXPECT_EQ (filesWith ("sk-test-XYZ"), std::vector<std::string> {});

    // The keyring kept it on disk (encrypted): a new session finds it again.
    KeyringSession again;
    ASSERT_EQ (again->ask ("keyring"), "answered");
    EXPECT_EQ (again->ask ("load"), "sk-test-XYZ");

    ASSERT_EQ (again->ask ("store "), "ok");
    EXPECT_EQ (again->ask ("load"), "<none>");
    EXPECT_TRUE (again.end());
}

TEST (KeyringApiKey, APlainLegacyValueIsMovedIntoTheKeyring)
{
    KeyringSession session;
    ASSERT_EQ (session->ask ("keyring"), "answered");
    ASSERT_EQ (session->ask ("legacy sk-legacy-789"), "ok");
    ASSERT_FALSE (filesWith ("sk-legacy-789").empty()) << "the old form is plain text";

    EXPECT_EQ (session->ask ("load"), "sk-legacy-789");
    EXPECT_EQ (filesWith ("sk-legacy-789"), std::vector<std::string> {});
    EXPECT_EQ (session->ask ("load"), "sk-legacy-789") << "now read from the keyring";
    EXPECT_TRUE (session.end());
}

TEST (KeyringApiKey, AKeyStoredWhileNoKeyringAnsweredIsStillFound)
{
    // First without any session bus: the private file takes the key.
    {
        PeerProcess alone (TONVO_KEY_STORE_PEER, {});
        ASSERT_EQ (alone.ask ("keyring"), "silent");
        ASSERT_EQ (alone.ask ("store sk-before-keyring"), "ok");
        alone.send ("exit");
        alone.wait();
    }

    EXPECT_EQ (filesWith ("sk-before-keyring"), std::vector<std::string> {});

    KeyringSession session;
    EXPECT_EQ (session->ask ("load"), "sk-before-keyring");

    // Storing with the keyring present moves the key there and deletes the file.
    ASSERT_EQ (session->ask ("store sk-after-keyring"), "ok");
    EXPECT_FALSE (std::filesystem::exists (tonvo::test::TestSandbox::caseFolder() / "config" / "TONVO" / "api_key.protected"));
    EXPECT_EQ (session->ask ("load"), "sk-after-keyring");
    EXPECT_TRUE (session.end());
    EXPECT_EQ (filesWith ("sk-after-keyring"), std::vector<std::string> {});
}
