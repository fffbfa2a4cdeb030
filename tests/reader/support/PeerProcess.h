#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tonvo::test
{

//==============================================================================
/** A child process the test talks to by lines: it writes commands to the child's
    standard input and reads one answer line per command from its standard output.
    A child still running when the object goes is killed and reaped.
*/
class PeerProcess
{
public:
    /** Starts `program` with the given arguments (not through a shell). */
    PeerProcess (const std::string& program, const std::vector<std::string>& arguments);
    ~PeerProcess();

    PeerProcess (const PeerProcess&) = delete;
    PeerProcess& operator= (const PeerProcess&) = delete;

    /** True when the child was started. */
    bool isRunning() const noexcept { return pid > 0; }

    /** Sends one command line. */
    bool send (const std::string& line);

    /** The child's next output line; nothing when it closed its output or gave no line
        within a generous limit (which only ends a test that went wrong). */
    std::optional<std::string> readLine();

    /** Sends a command and returns its answer. */
    std::optional<std::string> ask (const std::string& line);

    /** Sends a signal to the child. */
    void signal (int signalNumber);

    /** Closes the child's input, waits for it to end and returns its wait status. */
    int wait();

private:
    int pid = -1;
    int input = -1;
    int output = -1;
    std::string pending;
};

} // namespace tonvo::test
