/*
 * Starts a child program with pipes on its standard input and output, and carries text lines both
 * ways. Incoming bytes gather in a buffer until a newline completes an answer, so lines come out
 * one at a time however the reads split them. Waiting closes the child's input first and reaps it
 * once; the destructor kills a child that has not been waited for.
 */
#include "tests/reader/support/PeerProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tonvo::test
{

namespace
{
    // Far longer than any peer command takes, even on a loaded machine under a sanitizer.
    constexpr int answerLimitMs = 60000;
}

PeerProcess::PeerProcess (const std::string& program, const std::vector<std::string>& arguments)
{
    int toChild[2], fromChild[2];

    // Close-on-exec keeps these ends out of other spawned peers, where a stray copy of the write
    // end would hold back end-of-file. The dup2 copies made below do not carry the flag, so the
    // child keeps just those.
    if (::pipe2 (toChild, O_CLOEXEC) != 0)
        return;

    if (::pipe2 (fromChild, O_CLOEXEC) != 0)
    {
        ::close (toChild[0]);
        ::close (toChild[1]);
        return;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, fromChild[1], STDOUT_FILENO);

    std::vector<char*> argv;
    argv.push_back (const_cast<char*> (program.c_str()));

    for (const auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.c_str()));

    argv.push_back (nullptr);

    pid_t child = -1;

    // On failure pid stays -1, which is how isRunning() reports it.
    if (::posix_spawn (&child, program.c_str(), &actions, nullptr, argv.data(), environ) == 0)
        pid = child;

    posix_spawn_file_actions_destroy (&actions);
    ::close (toChild[0]);
    ::close (fromChild[1]);
    input = toChild[1];
    output = fromChild[0];
}

PeerProcess::~PeerProcess()
{
    if (pid > 0)
    {
        ::kill (pid, SIGKILL);
        wait();
    }

    if (input >= 0)
        ::close (input);

    if (output >= 0)
        ::close (output);
}

bool PeerProcess::send (const std::string& line)
{
    if (input < 0)
        return false;

    const auto text = line + "\n";
    return ::write (input, text.data(), text.size()) == (ssize_t) text.size();
}

std::optional<std::string> PeerProcess::readLine()
{
    while (output >= 0)
    {
        // The buffer is searched before any read, since one read may bring several lines: after
        // "ok\n0\n" the second call returns "0" without polling.
        if (const auto end = pending.find ('\n'); end != std::string::npos)
        {
            auto line = pending.substr (0, end);
            pending.erase (0, end + 1);
            return line;
        }

        pollfd poller { output, POLLIN, 0 };
        const int ready = ::poll (&poller, 1, answerLimitMs);

        if (ready < 0 && errno == EINTR)
            continue;

        if (ready <= 0)
            return std::nullopt;

        char buffer[512];
        const auto got = ::read (output, buffer, sizeof buffer);

        if (got < 0 && errno == EINTR)
            continue;

        if (got <= 0)
            return std::nullopt;

        pending.append (buffer, (size_t) got);
    }

    return std::nullopt;
}

std::optional<std::string> PeerProcess::ask (const std::string& line)
{
    if (! send (line))
        return std::nullopt;

    return readLine();
}

void PeerProcess::signal (int signalNumber)
{
    if (pid > 0)
        ::kill (pid, signalNumber);
}

int PeerProcess::wait()
{
    // End-of-file on its input lets a child that is waiting for commands finish; otherwise waitpid
    // could block for good.
    if (input >= 0)
    {
        ::close (input);
        input = -1;
    }

    if (pid <= 0)
        return -1;

    int status = 0;

    while (::waitpid (pid, &status, 0) < 0 && errno == EINTR)
    {
    }

    // The number may be reused once the child is reaped, so later signals and the destructor must
    // not use it.
    pid = -1;
    return status;
}

} // namespace tonvo::test
