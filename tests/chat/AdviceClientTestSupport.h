#pragma once

#include "chat/client/AdviceClientSettings.h"
#include "chat/client/AdviceServiceAddress.h"
#include "chat/client/OpenAIThread.h"
#include "tests/support/AdviceServiceStandIn.h"
#include "tests/support/TestSandbox.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tonvo::test
{

//==============================================================================
/** The never-destroyed initialiser, where the leak checker finds it (a function-local
    static that nothing reads may be optimised away, and the object would count as leaked). */
inline juce::ScopedJuceInitialiser_GUI* keptMessageManagerInitialiser = nullptr;

inline void ensureMessageManager()
{
    // Never shut down, as in the other suites: JUCE's shutdown at exit runs too late.
    static auto* initialiser = keptMessageManagerInitialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (initialiser);
}

/** Settings held in memory, readable from the request thread. Making them brings the
    message loop up: every request thread reads settings, so none can start before it. */
class FakeAdviceSettings final : public chat::AdviceClientSettings
{
public:
    // JUCE drops a message posted while no message manager exists, without a word: a
    // worker that answers before a case first pumps would otherwise lose its answer.
    FakeAdviceSettings() { ensureMessageManager(); }

    juce::String readApiKey() const override
    {
        const std::lock_guard<std::mutex> guard (lock);
        return key;
    }

    bool readBool (const char* name, bool fallback) const override
    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto found = values.find (name);
        return found == values.end() ? fallback : found->second == "1";
    }

    juce::String readText (const char* name) const override
    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto found = values.find (name);
        return found == values.end() ? juce::String() : found->second;
    }

    void setKey (const juce::String& newKey)
    {
        const std::lock_guard<std::mutex> guard (lock);
        key = newKey;
    }

    void set (const char* name, const juce::String& value)
    {
        const std::lock_guard<std::mutex> guard (lock);
        values[name] = value;
    }

private:
    mutable std::mutex lock;
    juce::String key;
    std::map<std::string, juce::String> values;
};

/** Runs the message loop until the condition holds; false when it still does not after
    the limit, which only a fault reaches. */
inline bool pumpUntil (const std::function<bool()>& condition, int limitMs = 30000)
{
    ensureMessageManager();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (limitMs);

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    return true;
}

/** Delivers every message posted so far: a marker posted last arrives after them. */
inline void deliverPostedMessages()
{
    ensureMessageManager();
    bool arrived = false;
    juce::MessageManager::callAsync ([&arrived] { arrived = true; });
    pumpUntil ([&arrived] { return arrived; });
}

/** Points this process's advice address at the given base address for the running case
    (the address is read at every request, so it counts from the next one). */
inline void useAdviceAddress (const std::string& base)
{
    static const bool hookAdded = []
    {
        TestSandbox::addResetHook ([]
                                   { ::unsetenv ("TONVO_ADVICE_URL"); });
        return true;
    }();
    juce::ignoreUnused (hookAdded);

    ::setenv ("TONVO_ADVICE_URL", base.c_str(), 1);
}

//==============================================================================
/** What a completion received. */
struct Outcome
{
    int calls = 0;
    bool ok = false;
    juce::String text;

    chat::OpenAIThread::Completion recorder()
    {
        return [this] (bool success, const juce::String& received)
        {
            ++calls;
            ok = success;
            text = received;
        };
    }
};

/** Starts one request and runs the message loop until its completion was called. */
inline Outcome sendAndWait (chat::OpenAIThread& thread, const juce::String& payload)
{
    ensureMessageManager();   // before the worker: it may answer before the first pump
    Outcome outcome;
    thread.startRequest (payload, outcome.recorder());
    pumpUntil ([&outcome] { return outcome.calls > 0; });
    return outcome;
}

//==============================================================================
/**
    Pings the message thread every 50 ms from a thread of its own, from construction
    until stop(): each ping is a message whose wait is the time from its posting to
    its delivery. A network step or a file wait taken on the message thread holds
    every ping behind it for as long as it takes; a free message thread answers each
    within a busy machine's scheduling, which `allowedWaitMs` allows.
*/
class MessageThreadPings
{
public:
    static constexpr int intervalMs = 50;
    static constexpr double allowedWaitMs = 200.0;

    MessageThreadPings()
    {
        ensureMessageManager();

        pinger = std::thread ([record = state, &pinging = pinging]
        {
            while (pinging)
            {
                juce::MessageManager::callAsync ([record, sent = std::chrono::steady_clock::now()]
                {
                    const auto waited = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - sent);
                    const std::lock_guard<std::mutex> guard (record->lock);
                    ++record->answered;
                    record->worstWaitMs = std::max (record->worstWaitMs, waited.count());
                });

                std::this_thread::sleep_for (std::chrono::milliseconds (intervalMs));
            }
        });
    }

    ~MessageThreadPings() { stop(); }

    MessageThreadPings (const MessageThreadPings&) = delete;
    MessageThreadPings& operator= (const MessageThreadPings&) = delete;

    /** Stops pinging and delivers the pings still queued (message thread). */
    void stop()
    {
        if (! pinger.joinable())
            return;

        pinging = false;
        pinger.join();
        deliverPostedMessages();
    }

    /** Pings delivered so far, and the longest any of them waited. */
    int answered() const
    {
        const std::lock_guard<std::mutex> guard (state->lock);
        return state->answered;
    }

    double worstWaitMs() const
    {
        const std::lock_guard<std::mutex> guard (state->lock);
        return state->worstWaitMs;
    }

private:
    struct Record
    {
        std::mutex lock;
        int answered = 0;
        double worstWaitMs = 0;
    };

    // Shared with the pings in flight, which may be delivered after this object went.
    std::shared_ptr<Record> state = std::make_shared<Record>();
    std::atomic<bool> pinging { true };
    std::thread pinger;
};

/** The headers of ours in a recorded request, "Name: value", in the order sent. */
inline std::vector<std::string> ourHeaders (const AdviceServiceStandIn::Request& request)
{
    std::vector<std::string> lines;

    for (const auto& [name, value] : request.headers)
        if (name.rfind ("X-", 0) == 0 || name == "Content-Type")
            lines.push_back (name + ": " + value);

    return lines;
}

inline std::string fileBytes (const std::filesystem::path& file)
{
    std::ifstream stream (file, std::ios::binary);
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    return bytes.str();
}

/** The files of the case's sandbox whose bytes contain the text. */
inline std::vector<std::string> sandboxFilesContaining (const std::string& text)
{
    std::vector<std::string> found;
    std::error_code error;

    for (const auto& entry : std::filesystem::recursive_directory_iterator (TestSandbox::caseFolder(), error))
        if (entry.is_regular_file (error) && fileBytes (entry.path()).find (text) != std::string::npos)
            found.push_back (entry.path().string());

    return found;
}

} // namespace tonvo::test
