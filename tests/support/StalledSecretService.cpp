// A desktop keyring that never answers, for the tests that show the window does not
// wait on one: it takes the Secret Service's name on the session bus and swallows
// every call to it, as a keyring stuck behind an unlock prompt or a hung daemon does.
//
//     tonvo_stalled_secret_service <program> [arguments...]
//
// Run inside a private session bus (dbus-run-session). Once the name is ours it starts
// the program (not through a shell), waits for it and exits with its status; until then
// every call to the service stays unanswered.

#include <gio/gio.h>

#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
    constexpr const char* serviceName = "org.freedesktop.secrets";
    constexpr guint32 doNotQueue = 4;
    constexpr guint32 primaryOwner = 1;

    /** Runs on the bus connection's own thread: an incoming call is dropped unanswered. */
    GDBusMessage* swallowCalls (GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer)
    {
        if (incoming && g_dbus_message_get_message_type (message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL)
        {
            g_object_unref (message);
            return nullptr;
        }

        return message;
    }
}

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <program> [arguments...]\n", argv[0]);
        return 2;
    }

    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync (G_BUS_TYPE_SESSION, nullptr, &error);

    if (bus == nullptr)
    {
        std::fprintf (stderr, "no session bus: %s\n", error != nullptr ? error->message : "?");
        return 3;
    }

    g_dbus_connection_add_filter (bus, swallowCalls, nullptr, nullptr);

    GVariant* reply = g_dbus_connection_call_sync (bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                   "RequestName", g_variant_new ("(su)", serviceName, doNotQueue),
                                                   G_VARIANT_TYPE ("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    guint32 result = 0;

    if (reply != nullptr)
    {
        g_variant_get (reply, "(u)", &result);
        g_variant_unref (reply);
    }

    if (result != primaryOwner)
    {
        std::fprintf (stderr, "the name %s is taken\n", serviceName);
        return 4;
    }

    pid_t child = 0;

    if (posix_spawn (&child, argv[1], nullptr, nullptr, argv + 1, environ) != 0)
    {
        std::fprintf (stderr, "cannot start %s\n", argv[1]);
        return 5;
    }

    int status = 0;

    while (::waitpid (child, &status, 0) < 0)
    {
    }

    return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + (WIFSIGNALED (status) ? WTERMSIG (status) : 0);
}
