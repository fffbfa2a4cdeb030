// The replacement tolerance document "tolerances_current.dat". The first byte picks
// how the rest is taken: even, as the stored file itself (scrambled zlib); odd, as the
// JSON text inside it, stored the way the service's files are and, when it decodes to
// an object, loaded by the store from the application-data folder and asked every kind
// of lookup the product makes.
#include "FuzzSandbox.h"

#include "evidence/tolerances/GenreToleranceStore.h"
#include "evidence/tolerances/ToleranceCodec.h"
#include "evidence/verdicts/Vocabulary.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

using tonvo::evidence::decodeToleranceDocument;
using tonvo::evidence::GenreToleranceStore;
using tonvo::evidence::toleranceCachePath;
using tonvo::evidence::toleranceMetricKeys;

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    tonvo::fuzz::enterSandbox();
    return 0;
}

namespace
{
    /** Every kind of lookup once (each walks the document along its own path). */
    void ask (const GenreToleranceStore& store)
    {
        const std::array<float, 7> bands { -20.0f, -18.0f, -22.0f, -19.0f, -24.0f, -28.0f, -30.0f };
        const juce::String genre ("Tech House");

        (void) store.resolveProfile (genre, "kick");
        (void) store.metricTolerance (genre, "master", toleranceMetricKeys[0]);
        (void) store.metricTolerance (genre, "kick", toleranceMetricKeys[1]);
        (void) store.describeMetricRange (genre, "master", toleranceMetricKeys[2], -9.5, 1);
        (void) store.bandTolerance (genre, "kick", "mud");
        (void) store.bandBalanceVerdictsBlock (genre, bands, -18.0f, "kick");
        (void) store.stemHierarchyRange (genre, "kick");
        (void) store.effectiveGenre (genre);
        (void) store.masterToleranceBlock (genre);
        (void) store.mixingRulesBlock (genre);
        (void) store.stemTypeFor ("Kick In");
        (void) store.stemTypeNames();
        (void) store.antiPatternThreshold ("master_true_peak_max_dbtp", -1.0f);
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    if ((data[0] & 1) == 0)
    {
        (void) decodeToleranceDocument (data + 1, (juce::int64) (size - 1));
        return 0;
    }

    const auto stored = tonvo::evidence::ToleranceCodec::encode (
        std::string_view (reinterpret_cast<const char*> (data + 1), size - 1));

    // A text the store would refuse only sends it to its built-in copy, the same for
    // every such input (and slow to parse under the sanitizers): decoding is the test.
    if (! decodeToleranceDocument (stored.data(), (juce::int64) stored.size()).isObject())
        return 0;

    const auto file = toleranceCachePath();
    file.getParentDirectory().createDirectory();

    if (! file.replaceWithData (stored.data(), stored.size()))
        return 0;

    GenreToleranceStore store;
    store.load();
    ask (store);
    return 0;
}
