#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <mutex>

namespace tonvo::platform
{
class BackgroundJobs;
}

namespace tonvo::processor
{

/** The model provider's prefix of secret keys: a stored key that begins with it
    (case-sensitively) is the user's own provider key. */
inline constexpr const char* ownKeyPrefix = "sk-";

//==============================================================================
/** What the settings panel and the text path's key gate need to know of the stored
    key, without the key itself. */
struct ApiKeySummary
{
    bool known = false;     ///< a read or a write of the store has finished since the module loaded
    bool stored = false;    ///< a key is stored
    bool own = false;       ///< it begins with ownKeyPrefix
    juce::String masked;    ///< at most its first three and its last four characters, the rest dots; empty without a key

    bool operator== (const ApiKeySummary& other) const
    {
        return known == other.known && stored == other.stored && own == other.own && masked == other.masked;
    }
};

//==============================================================================
/**
    The module's memory of the stored own key, so that no caller on the message thread
    waits on the keyring: a locked keyring or a slow D-Bus would otherwise freeze the
    host's window for the D-Bus time-out.

    The store is read off the message thread: by a job of the module's list when a
    processor starts (refresh), after every save or removal (save), and by the request
    thread, which reads the key itself before every request. Every finished read and
    write of the store (SettingsStore::readApiKey and writeApiKey) updates the summary;
    a read that began before a write finished never overwrites what the write left.
    Only the summary is kept: never the key.

    current() may be called on any thread and never waits on the store. Listeners are
    told on the message thread after every change.
*/
class ApiKeyState
{
public:
    /** What is known now; `known` stays false until the first read or write finished. */
    static ApiKeySummary current();

    /** The summary of a key (known). */
    static ApiKeySummary summaryOf (const juce::String& key);

    /** The key as it may be shown: its first three characters and four dots when it
        has at least 8, its last four as well from 16 on, only the dots below 8. */
    static juce::String maskedForm (const juce::String& key);

    //==============================================================================
    /** Reads the store on a job of the list; false when the list took no job. */
    static bool refresh (platform::BackgroundJobs& jobs);

    /** Called on the message thread when a save or removal has finished: whether the
        store took it. */
    using Done = std::function<void (bool stored)>;

    /** Stores the key (an empty key removes it from the keyring and the private file)
        on a job of the list, then reads the store back. `done` runs on the message
        thread afterwards, or never when the list stops first. False, running nothing,
        when the list took no job. */
    static bool save (platform::BackgroundJobs& jobs, const juce::String& key, Done done);

    //==============================================================================
    /** Told on the message thread after the summary changed. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void apiKeySummaryChanged() = 0;
    };

    /** Message thread only. */
    static void addListener (Listener& listener);
    static void removeListener (Listener& listener);

    //==============================================================================
    /** A read of the store, from its start (construction) to its result. */
    class Reading
    {
    public:
        Reading();

        /** The key the read found; ignored when a write finished since the read began. */
        void finished (const juce::String& key) const;

    private:
        std::uint64_t ticket;
    };

    /** A write of the store, from its start to its end; writes run one at a time. */
    class Writing
    {
    public:
        Writing();
        ~Writing();

        /** The store took the key (empty: it was removed). */
        void finished (const juce::String& key);

        Writing (const Writing&) = delete;
        Writing& operator= (const Writing&) = delete;

    private:
        std::unique_lock<std::mutex> oneAtATime;
        bool ended = false;
    };

    /** Back to knowing nothing, as in a new process; reads still running are ignored. */
    static void forgetForTesting();
};

} // namespace tonvo::processor
