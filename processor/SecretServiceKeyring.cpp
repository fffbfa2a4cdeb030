/*
 * Stores, finds and deletes one secret in the desktop keyring through libsecret functions resolved
 * at run time. The three operations take the same path: reachableService() gives the function
 * table or null, CallCancel ties the caller's interruption to the call, the call blocks, and
 * succeeded() turns its error into a bool. They share one schema and one set of attributes, which
 * is how a lookup or delete finds what a store wrote.
 */
#include "processor/SecretServiceKeyring.h"

#include "platform/Environment.h"
#include "platform/Interruption.h"

#include <libsecret/secret.h>

#include <dlfcn.h>
#include <sys/stat.h>

namespace tonvo::processor
{

namespace
{
    // Only a name for people to read in a keyring manager; items are matched by schema and
    // attributes.
    constexpr const char* itemLabel = "TONVO model-provider key";
    // Changing one of these attribute names or values makes keys already stored impossible to
    // find.
    constexpr const char* applicationAttribute = "application";
    constexpr const char* applicationValue = "TONVO";
    constexpr const char* keyAttribute = "key";
    constexpr const char* keyValue = "api_key";

    const SecretSchema& schema()
    {
        // Static because libsecret is handed its address on every call. With SECRET_SCHEMA_NONE
        // the schema name takes part in matching too, so it must stay as stable as the attributes.
        // The entry with the null name ends the attribute list.
        static const SecretSchema keySchema {
            "com.tonvo.ModelProviderKey", SECRET_SCHEMA_NONE,
            { { applicationAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING },
              { keyAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING },
              { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING } },
            0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr
        };
        return keySchema;
    }

    /** The few libsecret entry points, resolved once; all null when it is not installed. */
    struct LibSecret
    {
        // decltype takes each signature from the library's own header without calling the
        // function, so no link-time reference to libsecret arises.
        decltype (&secret_password_store_sync) storeSync = nullptr;
        decltype (&secret_password_lookup_sync) lookupSync = nullptr;
        decltype (&secret_password_clear_sync) clearSync = nullptr;
        decltype (&secret_password_free) freePassword = nullptr;
        decltype (&g_error_free) freeError = nullptr;
        decltype (&g_cancellable_new) newCancellable = nullptr;
        decltype (&g_cancellable_cancel) cancel = nullptr;
        decltype (&g_cancellable_is_cancelled) isCancelled = nullptr;
        decltype (&g_object_unref) unref = nullptr;

        LibSecret()
        {
            // Never closed: the D-Bus worker thread it starts lives as long as the process.
            void* library = ::dlopen ("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);

            // The pointers stay null, which usable() reports.
            if (library == nullptr)
                return;

            // dlsym gives null for a symbol it does not find; usable() catches that later, so no
            // result is checked here.
            storeSync = reinterpret_cast<decltype (storeSync)> (::dlsym (library, "secret_password_store_sync"));
            lookupSync = reinterpret_cast<decltype (lookupSync)> (::dlsym (library, "secret_password_lookup_sync"));
            clearSync = reinterpret_cast<decltype (clearSync)> (::dlsym (library, "secret_password_clear_sync"));
            freePassword = reinterpret_cast<decltype (freePassword)> (::dlsym (library, "secret_password_free"));
            // The GLib and GIO functions are found through the same handle, since dlsym also
            // searches the libraries that libsecret depends on.
            freeError = reinterpret_cast<decltype (freeError)> (::dlsym (library, "g_error_free"));
            newCancellable = reinterpret_cast<decltype (newCancellable)> (::dlsym (library, "g_cancellable_new"));
            cancel = reinterpret_cast<decltype (cancel)> (::dlsym (library, "g_cancellable_cancel"));
            isCancelled = reinterpret_cast<decltype (isCancelled)> (::dlsym (library, "g_cancellable_is_cancelled"));
            unref = reinterpret_cast<decltype (unref)> (::dlsym (library, "g_object_unref"));
        }

        // All or nothing: one missing function rejects the whole table, so the operations can call
        // through the pointers without testing them.
        bool usable() const noexcept
        {
            return storeSync != nullptr && lookupSync != nullptr && clearSync != nullptr
                && freePassword != nullptr && freeError != nullptr && newCancellable != nullptr
                && cancel != nullptr && isCancelled != nullptr && unref != nullptr;
        }
    };

    /** The cancellable of one call, cancelled by the caller's interruption while the
        call waits on the service. */
    class CallCancel
    {
    public:
        CallCancel (const LibSecret& libraryToUse, platform::Interruption* interruptionToUse)
            : library (libraryToUse), interruption (interruptionToUse)
        {
            // Without an interruption the cancellable stays null and the call cannot be ended
            // early.
            if (interruption == nullptr)
                return;

            // Created before the handler is installed, because the handler may run from then on
            // and uses it.
            cancellable = library.newCancellable();
            installed = interruption->setInterrupt ([this] { library.cancel (cancellable); });
        }

        ~CallCancel()
        {
            // Cleared first: once this returns no interrupt can still be using it.
            if (installed)
                interruption->clearInterrupt();

            // Gives back the reference from g_cancellable_new; g_object_unref does not accept
            // null.
            if (cancellable != nullptr)
                library.unref (cancellable);
        }

        /** The interruption came before the call: it must not be made. */
        bool cameFirst() const noexcept       { return interruption != nullptr && ! installed; }

        // Null when there is no interruption, which libsecret takes as a call that cannot be
        // cancelled.
        GCancellable* get() const noexcept    { return cancellable; }

        /** The call was abandoned by the interruption. */
        bool wasCancelled() const             { return cancellable != nullptr && library.isCancelled (cancellable); }

        // The installed handler captures this, so the object must stay at its address.
        CallCancel (const CallCancel&) = delete;
        CallCancel& operator= (const CallCancel&) = delete;

    private:
        const LibSecret& library;
        platform::Interruption* interruption;
        GCancellable* cancellable = nullptr;
        bool installed = false;
    };

    /** libsecret when it is installed and a session bus is there to ask; else nullptr. */
    const LibSecret* reachableService()
    {
        // A non-empty address counts as a bus without being tried.
        const auto address = platform::environmentValue ("DBUS_SESSION_BUS_ADDRESS");
        bool busPresent = address && ! address->empty();

        if (! busPresent)
        {
            if (const auto runtime = platform::environmentValue ("XDG_RUNTIME_DIR"); runtime && ! runtime->empty())
            {
                // With XDG_RUNTIME_DIR at /run/user/1000 this looks for /run/user/1000/bus, and
                // anything there but a socket does not count.
                struct stat info {};
                const auto socket = *runtime + "/bus";
                busPresent = ::stat (socket.c_str(), &info) == 0 && S_ISSOCK (info.st_mode);
            }
        }

        // Tested on every call and before libsecret is opened, so a bus that appears later is
        // noticed by the next call.
        if (! busPresent)
            return nullptr;

        // Loaded once, on the first call that finds a bus; a failed load is not tried again in
        // this process.
        static const LibSecret library;
        return library.usable() ? &library : nullptr;
    }

    /** True when the call left no error; frees the error. */
    bool succeeded (const LibSecret& library, GError* error)
    {
        if (error == nullptr)
            return true;

        // The error is gone after this, so callers ask CallCancel whether an interruption was the
        // cause.
        library.freeError (error);
        return false;
    }
}

//==============================================================================
SecretServiceKeyring::Lookup SecretServiceKeyring::lookup (platform::Interruption* interruption)
{
    Lookup result;
    const auto* library = reachableService();

    if (library == nullptr)
        return result;

    const CallCancel cancel (*library, interruption);

    if (cancel.cameFirst())
    {
        result.interrupted = true;
        return result;
    }

    GError* error = nullptr;
    // The attributes go in as name and value pairs, and the closing nullptr ends the list. A null
    // secret without an error means that no key is stored: answered is then true and the key
    // empty.
    gchar* secret = library->lookupSync (&schema(), cancel.get(), &error,
                                         applicationAttribute, applicationValue, keyAttribute, keyValue, nullptr);
    result.answered = succeeded (*library, error);
    // A reply that arrived wins: an interruption that came too late to stop the call is not
    // reported.
    result.interrupted = ! result.answered && cancel.wasCancelled();

    if (secret != nullptr)
    {
        if (result.answered)
            result.key = juce::String::fromUTF8 (secret);

        library->freePassword (secret);     // wipes the copy before freeing it
    }

    return result;
}

SecretServiceKeyring::Outcome SecretServiceKeyring::store (const juce::String& key, platform::Interruption* interruption)
{
    const auto* library = reachableService();

    if (library == nullptr)
        return Outcome::notDone;

    const CallCancel cancel (*library, interruption);

    if (cancel.cameFirst())
        return Outcome::interrupted;

    GError* error = nullptr;
    // key outlives this blocking call, so the raw UTF-8 pointer stays valid throughout.
    const bool stored = library->storeSync (&schema(), SECRET_COLLECTION_DEFAULT, itemLabel, key.toRawUTF8(), cancel.get(), &error,
                                            applicationAttribute, applicationValue, keyAttribute, keyValue, nullptr);

    // succeeded() stands first so that the error is freed whatever stored says.
    if (succeeded (*library, error) && stored)
        return Outcome::done;

    return cancel.wasCancelled() ? Outcome::interrupted : Outcome::notDone;
}

SecretServiceKeyring::Outcome SecretServiceKeyring::clear (platform::Interruption* interruption)
{
    const auto* library = reachableService();

    if (library == nullptr)
        return Outcome::notDone;

    const CallCancel cancel (*library, interruption);

    if (cancel.cameFirst())
        return Outcome::interrupted;

    GError* error = nullptr;
    // The returned bool is left unused: it tells whether an item was removed, and having none to
    // remove still counts as done.
    library->clearSync (&schema(), cancel.get(), &error,
                        applicationAttribute, applicationValue, keyAttribute, keyValue, nullptr);

    if (succeeded (*library, error))
        return Outcome::done;

    return cancel.wasCancelled() ? Outcome::interrupted : Outcome::notDone;
}

} // namespace tonvo::processor
