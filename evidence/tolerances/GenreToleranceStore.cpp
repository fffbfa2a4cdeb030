/*
 * Loads the tolerance document, publishes it as a shared snapshot and answers lookups from it. The
 * lookups hold no logic of their own: each fetches the current snapshot and hands its document to
 * the free function of the same name. Stem types chosen by the user live in a separate map that a
 * reload leaves alone, and they win over the document's aliases. The two locks are never held
 * together, so no lock order has to be kept.
 */
#include "evidence/tolerances/GenreToleranceStore.h"

#include "evidence/tolerances/BuiltInToleranceDocument.h"
#include "evidence/tolerances/DocumentAccess.h"
#include "evidence/tolerances/GenrePromptBlocks.h"
#include "evidence/tolerances/ProfileResolver.h"
#include "evidence/tolerances/ToleranceCodec.h"
#include "evidence/tolerances/ToleranceLookups.h"
#include "platform/UserFolders.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace tonvo::evidence
{

namespace
{
    using tonvo::evidence::ToleranceCodec;

    /** A stored document larger than this cannot inflate within the cap (zlib never
        expands incompressible data by more than a few bytes per 16 KiB block). */
    constexpr std::size_t maxStoredBytes = ToleranceCodec::maxInflatedBytes + ToleranceCodec::maxInflatedBytes / 1024;

    /** The whole replacement file, or nothing when it is absent, not a regular file
        (a folder, a pipe), unreadable, empty or too large to be a document. */
    std::optional<std::vector<std::uint8_t>> readReplacementFile (const juce::File& file)
    {
        const auto path = file.getFullPathName().toStdString();

        // Non-blocking, so that a pipe in the file's place cannot stall the message thread.
        const int descriptor = ::open (path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);

        if (descriptor < 0)
            return std::nullopt;

        platform::FileDescriptor fd (descriptor);
        struct stat info {};

        // The checks run on the open descriptor, not on the path, so they describe the very file
        // that is read below even if the path is replaced meanwhile. The size is tested for zero
        // and below before the unsigned cast, since a negative size would turn into a huge one.
        // The upper limit also bounds the allocation that follows.
        if (::fstat (fd.get(), &info) != 0 || ! S_ISREG (info.st_mode)
            || info.st_size <= 0 || (std::uint64_t) info.st_size > maxStoredBytes)
            return std::nullopt;

        std::vector<std::uint8_t> bytes ((std::size_t) info.st_size);
        std::size_t done = 0;

        // A single read may deliver fewer bytes than asked for, so reading goes on behind the
        // bytes already received.
        while (done < bytes.size())
        {
            const auto got = ::read (fd.get(), bytes.data() + done, bytes.size() - done);

            // A signal interrupted the call before any data came; nothing is lost by trying again.
            if (got < 0 && errno == EINTR)
                continue;

            // Zero means the file ended earlier than its size promised, a negative value an error.
            // Either way the bytes read so far are kept.
            if (got <= 0)
                break;

            done += (std::size_t) got;
        }

        if (done == 0)
            return std::nullopt;

        // Drops the zero-filled tail after a short read, so that the decoder is given only bytes
        // from the file. If what remains is no JSON object, load() turns to the built-in copy.
        bytes.resize (done);
        return bytes;
    }
}

juce::File toleranceCachePath()
{
    if (const auto folder = platform::UserFolders::applicationData())
        return juce::File ((*folder / "tolerances_current.dat").string());

    // load() compares with this empty file and then skips the read.
    return {};
}

// Starts with an empty snapshot instead of a null pointer, because the lookups dereference the
// pointer without a test, also before load() has run.
GenreToleranceStore::GenreToleranceStore()
    : current (std::make_shared<const Snapshot>())
{
}

GenreToleranceStore::~GenreToleranceStore() = default;

GenreToleranceStore& GenreToleranceStore::instance()
{
    // Constructed and loaded once, whichever thread comes first.
    static GenreToleranceStore store;
    // The static alone would protect only the construction. The flag also makes other threads wait
    // until the first load has finished, so none of them gets the store while it is still empty.
    // Later reloads call load() directly.
    static std::once_flag loaded;
    std::call_once (loaded, [] { store.load(); });
    return store;
}

void GenreToleranceStore::load()
{
    juce::var document;

    if (const auto file = toleranceCachePath(); file != juce::File())
        if (const auto bytes = readReplacementFile (file))
            document = decodeToleranceDocument (bytes->data(), (juce::int64) bytes->size());

    // Catches every failure above at once: no folder, no readable file, or contents that decode to
    // something other than an object.
    if (! tonvo::evidence::isJsonObject (document))
        document = decodeToleranceDocument (tonvo::evidence::builtInToleranceDocument,
                                            (juce::int64) tonvo::evidence::builtInToleranceDocumentSize);

    // The new snapshot is completed before the lock is taken, so lookups go on with the old
    // document during the slow reading and decoding. After the swap it is reachable only as const.
    auto next = std::make_shared<Snapshot>();
    next->document = document;

    if (tonvo::evidence::isJsonObject (document))
        next->stemTypeAliases = tonvo::evidence::memberOf (document, "stem_type_aliases");

    const std::lock_guard<std::mutex> lock (snapshotLock);
    // A lookup still running holds its own reference to the old snapshot, which therefore lives
    // until that lookup ends.
    current = std::move (next);
}

std::shared_ptr<const GenreToleranceStore::Snapshot> GenreToleranceStore::snapshot() const
{
    // The pointer is copied under the lock; reading through the copy needs no lock, since a
    // published snapshot is not changed again.
    const std::lock_guard<std::mutex> lock (snapshotLock);
    return current;
}

juce::var GenreToleranceStore::document() const
{
    // The returned var shares the reference-counted object, so a caller may keep using it after a
    // reload.
    return snapshot()->document;
}

//==============================================================================
ProfileResolution GenreToleranceStore::resolveProfile (const juce::String& genre, const juce::String& stemType) const
{
    // The temporary pointer lives until the end of the full expression and so keeps the document
    // alive during the call. The qualified name is needed here and in the lookups below, because
    // the member of the same name hides the free function.
    return tonvo::evidence::resolveProfile (snapshot()->document, genre, stemType);
}

juce::String GenreToleranceStore::effectiveGenre (const juce::String& genre) const
{
    return tonvo::evidence::effectiveGenre (snapshot()->document, genre);
}

juce::String GenreToleranceStore::stemTypeFor (const juce::String& channelName) const
{
    const auto name = tonvo::evidence::lowerCased (channelName);

    // The user's choice comes first: a channel "Kick 2" remembered as "bass" stays "bass",
    // whatever the aliases say about "kick".
    if (auto remembered = rememberedFor (name); remembered.isNotEmpty())
        return remembered;

    return tonvo::evidence::stemTypeFromAliases (snapshot()->stemTypeAliases, name);
}

void GenreToleranceStore::rememberStemType (const juce::String& channelName, const juce::String& stemType)
{
    // Lower-casing makes "Kick" and "KICK" one entry. Every access to the map must use the same
    // form, or the entry is not found.
    const auto key = tonvo::evidence::lowerCased (channelName);
    const std::lock_guard<std::mutex> lock (rememberedLock);

    // An empty type is erased and not stored, so an empty answer from rememberedFor can only mean
    // that nothing was chosen.
    if (stemType.isNotEmpty())
        rememberedStemTypes[key] = stemType;
    else
        rememberedStemTypes.erase (key);
}

juce::String GenreToleranceStore::rememberedStemType (const juce::String& channelName) const
{
    return rememberedFor (tonvo::evidence::lowerCased (channelName));
}

juce::String GenreToleranceStore::rememberedFor (const juce::String& lowerCasedName) const
{
    const std::lock_guard<std::mutex> lock (rememberedLock);

    if (auto found = rememberedStemTypes.find (lowerCasedName); found != rememberedStemTypes.end())
        return found->second;

    return {};
}

juce::StringArray GenreToleranceStore::stemTypeNames() const
{
    return tonvo::evidence::stemTypeNamesOf (snapshot()->stemTypeAliases);
}

//==============================================================================
MetricTolerance GenreToleranceStore::metricTolerance (const juce::String& genre, const juce::String& stemType,
                                                      const juce::String& metricKey) const
{
    return tonvo::evidence::metricTolerance (snapshot()->document, genre, stemType, metricKey);
}

MetricTolerance GenreToleranceStore::bandTolerance (const juce::String& genre, const juce::String& stemType,
                                                    const juce::String& bandKey) const
{
    return tonvo::evidence::bandTolerance (snapshot()->document, genre, stemType, bandKey);
}

BandTolerances GenreToleranceStore::bandTolerances (const juce::String& genre, const juce::String& stemType) const
{
    return tonvo::evidence::bandTolerances (snapshot()->document, genre, stemType);
}

juce::String GenreToleranceStore::describeMetricRange (const juce::String& genre, const juce::String& stemType,
                                                       const juce::String& metricKey, double value, int decimals) const
{
    return tonvo::evidence::describeMetricRange (snapshot()->document, genre, stemType, metricKey, value, decimals);
}

float GenreToleranceStore::antiPatternThreshold (const juce::String& key, float fallback) const
{
    return tonvo::evidence::antiPatternThreshold (snapshot()->document, key, fallback);
}

ToleranceRange GenreToleranceStore::stemHierarchyRange (const juce::String& genre, const juce::String& stemType) const
{
    return tonvo::evidence::stemHierarchyRange (snapshot()->document, genre, stemType);
}

//==============================================================================
juce::String GenreToleranceStore::masterToleranceBlock (const juce::String& genre) const
{
    return tonvo::evidence::masterToleranceBlock (snapshot()->document, genre);
}

juce::String GenreToleranceStore::mixingRulesBlock (const juce::String& genre) const
{
    return tonvo::evidence::mixingRulesBlock (snapshot()->document, genre);
}

juce::String GenreToleranceStore::bandBalanceVerdictsBlock (const juce::String& genre,
                                                            const std::array<float, 7>& bandLevelsDb,
                                                            float referenceDb, const juce::String& stemType) const
{
    // The block makes several lookups for its ranges, notes and heading. Passing one document to
    // all of them keeps the text consistent while another thread reloads.
    return tonvo::evidence::bandBalanceVerdictsBlock (snapshot()->document, genre, bandLevelsDb, referenceDb, stemType);
}

} // namespace tonvo::evidence
