// One evidence request on the message thread, as the chat makes it for a Full Mix
// Analyze of 32 channels: the session collects the box from a data source, seals it,
// assembles and writes the package, and the chat records the box payload and builds
// the request body around both. The figure is the time the message thread is busy.

#include "evidence/payload/PayloadHistory.h"
#include "evidence/session/EvidenceSession.h"
#include "evidence/tolerances/GenreTolerancesAdapter.h"
#include "evidence/wire/RequestBody.h"
#include "tests/evidence/BoxBuilder.h"

#include <benchmark/benchmark.h>

using tonvo::evidence::ChannelListEntry;
using tonvo::evidence::EvidenceBox;
using tonvo::evidence::EvidenceRequestContext;
using tonvo::evidence::EvidenceRoute;
using tonvo::evidence::PayloadHistory;

using tonvo::analyzer::MaskingEvent;

namespace
{
    /** A data source handing over one prepared box of the master, 32 chips and their
        masking and buildup, judged with the built-in tolerance document. */
    class PreparedSource : public tonvo::evidence::IProductDataSource
    {
    public:
        PreparedSource()
        {
            adapter.initialise();
            tonvo::test::BoxBuilder builder (7, 70);
            builder.master().masterErb();
            const char* names[] { "Kick", "Snare", "Bass", "Lead Vocal", "Pad", "Hihat", "Piano", "Strings" };
            std::vector<MaskingEvent> masking;

            for (int chip = 1; chip <= 32; ++chip)
            {
                const auto name = std::string (names[(chip - 1) % 8]) + " " + std::to_string (chip);
                builder.chip (chip, { .name = name });
                channels.push_back ({ chip, name });

                if (chip > 1)
                    masking.push_back (tonvo::test::maskingBetween (chip - 1, chip));
            }

            builder.masking (std::move (masking)).buildup ({ tonvo::test::buildupIn (1), tonvo::test::buildupIn (3) });
            box = builder.box();
        }

        std::int32_t captureGeneration() const override { return 7; }
        std::uint64_t captureId() const override { return 70; }
        void ingest (EvidenceBox& target, std::vector<std::string>&) override { target = box; }
        std::vector<ChannelListEntry> listChannels() const override { return channels; }
        std::vector<int> listReferences() const override { return {}; }
        const tonvo::evidence::IToleranceProvider& toleranceProvider() const override { return adapter; }

    private:
        EvidenceBox box;
        std::vector<ChannelListEntry> channels;
        tonvo::evidence::GenreTolerancesAdapter adapter;
    };
}

static void BM_FullMixAnalyze32ChipsWithPayloadSnapshot (benchmark::State& state)
{
    PreparedSource source;
    auto session = std::make_unique<tonvo::evidence::EvidenceSession> (source);
    PayloadHistory history (8);

    EvidenceRequestContext context;
    context.route = EvidenceRoute::FULLMIX_ANALYZE;
    context.genre = "Pop";
    context.hasAnalysis = true;
    context.clientVersion = "0.8.5";
    session->beginCapture (7);

    std::size_t evidenceBytes = 0, bodyBytes = 0;

    for (auto _ : state)
    {
        const auto result = session->analyze (context);
        const auto snapshot = history.record (session->getLiveBox()) ? history.find (history.latestRunId()) : nullptr;
        const auto body = tonvo::evidence::buildEvidenceRequestBody (result.evidenceJson, "analyze", "gpt-4o",
                                                                     "Analyze this capture.", "",
                                                                     snapshot != nullptr ? snapshot->json : std::string(),
                                                                     result.binding.subjectKey);
        evidenceBytes = result.evidenceJson.size();
        bodyBytes = body.size();
        benchmark::DoNotOptimize (body.data());
    }

    state.counters["evidence_kB"] = (double) evidenceBytes / 1024.0;
    state.counters["body_kB"] = (double) bodyBytes / 1024.0;
}

BENCHMARK (BM_FullMixAnalyze32ChipsWithPayloadSnapshot)->Unit (benchmark::kMillisecond);
