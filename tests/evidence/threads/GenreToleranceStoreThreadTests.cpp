// Reloads on one thread while others look up ranges and stem types: every answer
// must come whole from one document, never half from the old and half from the new.

#include "tests/evidence/ToleranceFixtures.h"

#include <atomic>
#include <thread>

using tonvo::evidence::GenreToleranceStore;
using tonvo::evidence::ToleranceCodec;

namespace fs = std::filesystem;
using namespace tonvo::test;

namespace
{
    // The range and the alias change together between documents, so an answer drawn from either
    // part shows which document it came from.
    std::string documentWith (int lo, int hi, int ideal, const char* alias)
    {
        return "{ \"_measured_keys\": [\"lufs_integrated\"], \"genres\": { \"Pop\": { \"master\": { \"lufs_integrated\": ["
             + std::to_string (lo) + ", " + std::to_string (hi) + ", " + std::to_string (ideal)
             + "] } } }, \"stem_type_aliases\": { \"" + alias + "\": [\"kick\"] } }";
    }

    /** Replaces the file in one step, as the downloader does, so a reload never reads half of it. */
    void installAtomically (const std::vector<std::uint8_t>& stored)
    {
        // The temporary file sits beside the target, which keeps the rename within one file
        // system, where it can replace the file in one step.
        const auto target = replacementFilePath();
        const auto temporary = target.string() + ".tmp";

        {
            // The enclosing block closes and flushes the stream before the rename; otherwise the
            // new name could briefly show a short file.
            std::ofstream out (temporary, std::ios::binary | std::ios::trunc);
            out.write ((const char*) stored.data(), (std::streamsize) stored.size());
        }

        fs::rename (temporary, target);
    }
}

TEST (GenreToleranceStoreThreads, LookupsSeeWholeDocumentsWhileTheStoreReloads)
{
    using tonvo::evidence::ToleranceCodec;

    // The two documents share no number and no alias, so an answer mixed from both matches
    // neither.
    const auto first = ToleranceCodec::encode (documentWith (-10, -8, -9, "kick_a"));
    const auto second = ToleranceCodec::encode (documentWith (-20, -18, -19, "kick_b"));

    GenreToleranceStore store;
    // One document is loaded before any thread starts, because a lookup in a store without it
    // would count as mixed.
    installAtomically (first);
    store.load();

    constexpr int reloads = 300;
    std::atomic<bool> done { false };
    std::atomic<int> mixed { 0 }, lookups { 0 };

    std::thread reloader ([&]
    {
        for (int i = 0; i < reloads; ++i)
        {
            // The first document is already loaded, so even rounds install the second and every
            // reload changes the content.
            installAtomically (i % 2 == 0 ? second : first);
            store.load();
        }

        done = true;
    });

    std::thread chooser ([&]
    {
        // Eight names against a cycle of three give each name both values in turn: "Chosen 3" gets
        // an empty type at i = 3 and "pad" at i = 11.
        for (int i = 0; ! done; ++i)
            store.rememberStemType ("Chosen " + juce::String (i % 8), i % 3 == 0 ? juce::String() : juce::String ("pad"));
    });

    std::vector<std::thread> readers;

    for (int r = 0; r < 3; ++r)
        readers.emplace_back ([&]
        {
            while (! done)
            {
                // The range is taken from a single call, and its small whole numbers are exact as
                // floats, so plain equality is enough.
                const auto range = store.metricTolerance ("Pop", "master", "lufs_integrated").range;
                const bool a = range.min == -10.0f && range.max == -8.0f && range.ideal == -9.0f;
                const bool b = range.min == -20.0f && range.max == -18.0f && range.ideal == -19.0f;

                // The value -9.0 lies inside -10 to -8, but 9.0 above the maximum of -18, so the
                // wording must match the range printed with it.
                const auto text = store.describeMetricRange ("Pop", "master", "lufs_integrated", -9.0, 1);
                const bool textWhole = text == " | range -10.0 to -8.0, ideal -9.0 -> IN"
                                    || text == " | range -20.0 to -18.0, ideal -19.0 -> OUT, 9.0 above max";

                const auto type = store.stemTypeFor ("Kick 1");
                // Asked for in lower case although it was remembered as "Chosen 3"; both outcomes
                // are valid, depending on the chooser's last step.
                const auto chosen = store.stemTypeFor ("chosen 3");

                // The readers only count here and the test thread checks the total after the
                // joins; a round with several faults counts once.
                if (! (a || b) || ! textWhole || ! (type == "kick_a" || type == "kick_b")
                    || ! (chosen == "pad" || chosen.isEmpty()))
                    ++mixed;

                ++lookups;
            }
        });

    // The reloader comes first because it sets done, which ends the loops of the other threads.
    reloader.join();
    chooser.join();

    for (auto& reader : readers)
        reader.join();

    EXPECT_EQ (mixed.load(), 0);
    // Without this the test would also pass if no reader ever completed a round.
    EXPECT_GT (lookups.load(), 0);
}

TEST (GenreToleranceStoreThreads, TheProcessWideStoreIsBuiltOnceUnderConcurrentFirstUse)
{
    std::vector<std::thread> threads;
    // The vector has its full size before the threads start and each thread writes its own
    // element, so no lock is needed.
    std::vector<GenreToleranceStore*> seen (8, nullptr);

    // The index is captured by value, since the loop has moved on by the time a thread runs.
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = &GenreToleranceStore::instance(); });

    for (auto& thread : threads)
        thread.join();

    for (auto* store : seen)
    {
        EXPECT_EQ (store, seen.front());
        EXPECT_TRUE (tonvo::evidence::isJsonObject (store->document()));
    }
}
