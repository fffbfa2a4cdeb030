// A Reader in a process of its own, for the main processor's process tests: it maps
// the named block, claims a slot (and moves to its saved slot when it is given one, as
// a restored Reader does), measures a tone with the Reader's own publication and
// reports what it measured. Then it answers one line per command:
//
//   beat          stamps the heartbeat; "ok"
//   play <secs>   measures that much more of the tone (adopting the block's capture
//                 generation at its first block, as a Reader does) and reports
//                 "generation <g> integrated <lufs> valid <0|1>"
//   hostile <n>   n publications, each under the sequence lock as a Reader's, that
//                 write NaN, infinities and extreme values into every float of the
//                 summary (validity all set) and into ring records; "done <n>"
//   hang          starts a publication of the summary and stops inside it (odd
//                 sequence, writer lock held): "hanging", then nothing more
//   exit          releases the slot and ends
//
// Usage: tonvo_reader_peer <block-name> <channel-name> <seconds> <peak-dbfs> [<saved-slot>]

#include "reader/ChannelSlotMemory.h"
#include "reader/OwnerId.h"
#include "reader/ReaderPublication.h"
#include "reader/SlotLease.h"
#include "reader/SlotRing.h"
#include "reader/SlotSummary.h"

#include "platform/MonotonicClock.h"

#include "platform/NumberText.h"

#include <cmath>
#include <cstring>
#include <cstdio>
#include <iostream>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

using tonvo::reader::ChannelSlotMemory;

int main (int argc, char** argv)
{
    if (argc < 5)
    {
        std::fprintf (stderr, "usage: %s <block-name> <channel-name> <seconds> <peak-dbfs> [<saved-slot>]\n", argv[0]);
        return 2;
    }

    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    const auto seconds = tonvo::platform::NumberText::parseDouble (argv[3]);
    const auto peakDb = tonvo::platform::NumberText::parseDouble (argv[4]);

    if (! seconds || ! peakDb)
        return 2;

    const double amplitude = std::pow (10.0, *peakDb / 20.0);

    ChannelSlotMemory memory (argv[1]);
    tonvo::reader::SlotLease lease (memory, tonvo::reader::makeOwnerId (&memory));
    lease.tick();

    tonvo::reader::ReaderPublication publication (memory, lease);
    publication.publishName().set (tonvo::reader::SlotName::from (argv[2]));
    publication.prepare (rate);

    if (argc > 5)
        if (const auto saved = tonvo::platform::NumberText::parseInteger (argv[5]); saved && lease.switchTo ((int) *saved))
            publication.requestNewTake();

    std::vector<float> left (blockSize), right (blockSize);
    const float* channels[2] = { left.data(), right.data() };
    tonvo::reader::PlayHeadState playHead;
    playHead.hasPosition = true;
    playHead.isPlaying = true;

    std::int64_t position = 0;

    const auto play = [&] (double playSeconds)
    {
        for (const auto end = position + (std::int64_t) (playSeconds * rate); position < end; position += blockSize)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                // A 997 Hz tone with a slow swell, so that the take has some loudness range.
                const double t = (double) (position + i) / rate;
                const double swell = 0.75 + 0.25 * std::sin (2.0 * M_PI * 0.25 * t);
                left[(size_t) i] = right[(size_t) i] = (float) (amplitude * swell * std::sin (2.0 * M_PI * 997.0 * t));
            }

            playHead.timeInSamples = position;
            publication.publish (channels, 2, blockSize, &playHead);
        }
    };

    const auto loudness = [&]
    {
        const auto& live = publication.engine().liveSnapshot();
        return " integrated " + tonvo::platform::NumberText::g17 (live.integratedLufs)
             + " valid " + (live.validityFlags.validLoudness != 0 ? "1" : "0");
    };

    play (*seconds);
    std::cout << "slot " << lease.slot() << loudness() << std::endl;

    for (std::string line; std::getline (std::cin, line);)
    {
        if (line == "exit")
            break;

        if (line == "beat")
        {
            lease.tick();
            std::cout << "ok" << std::endl;
        }

        if (line == "hang")
        {
            auto* held = memory.writableSlot (lease.slot());

            if (held == nullptr)
            {
                std::cout << "fail" << std::endl;
                continue;
            }

            // The writer dies here, as far as the block can tell: the test kills us.
            const tonvo::reader::SummaryPublication stuck (*held, lease.ownerId());
            std::cout << (stuck.isOpen() ? "hanging" : "fail") << std::endl;

            for (;;)
                ::pause();
        }

        if (line.rfind ("hostile ", 0) == 0)
        {
            auto* held = memory.writableSlot (lease.slot());
            const auto rounds = tonvo::platform::NumberText::parseInteger (line.substr (8)).value_or (0);

            if (held == nullptr)
            {
                std::cout << "fail" << std::endl;
                continue;
            }

            constexpr float inf = std::numeric_limits<float>::infinity();
            const float poison[] = { std::numeric_limits<float>::quiet_NaN(), inf, -inf, std::numeric_limits<float>::max(),
                                     -std::numeric_limits<float>::max(), 1.0e30f, -std::numeric_limits<float>::signaling_NaN(),
                                     std::numeric_limits<float>::denorm_min() };
            constexpr int kinds = (int) (sizeof (poison) / sizeof (poison[0]));

            auto& s = *held;
            tonvo::reader::MappedWord<float>* scalars[] = {
                &s.momentary_lufs, &s.integrated_lufs, &s.short_term_lufs, &s.sample_peak_db, &s.active_rms_db,
                &s.crest_factor_db, &s.stereo_correlation, &s.stereo_width, &s.transient_index_db, &s.attack_time_ms,
                &s.decay_time_ms, &s.pitch_hz, &s.pitch_confidence, &s.dynamic_range_variance, &s.thd_percent,
                &s.odd_even_ratio, &s.spectral_flatness, &s.lra, &s.capture_seconds, &s.resonance1_hz, &s.resonance1_db,
                &s.resonance2_hz, &s.resonance2_db, &s.resonance1_q, &s.resonance2_q, &s.wetness_tail_db, &s.true_peak_db,
                &s.whole_rms_db, &s.short_term_level_range, &s.loudest_short_term_lufs, &s.quietest_short_term_lufs,
                &s.spectral_slope_db_per_oct, &s.sibilance_ratio, &s.noise_floor_db, &s.silence_ratio, &s.lr_imbalance_db,
                &s.mono_fold_loss_db, &s.dc_offset, &s.pitch_stability_cents, &s.pitch_coverage, &s.duration_sec,
                &s.last_attack_time_ms, &s.last_decay_time_ms, &s.transient_level_db,
            };

            std::int64_t done = 0;

            for (std::int64_t round = 0; round < rounds; ++round)
            {
                lease.tick();
                const int k = (int) (round % kinds);

                {
                    const tonvo::reader::SummaryPublication hostile (s, lease.ownerId());

                    if (! hostile.isOpen())
                        continue;

                    for (std::size_t i = 0; i < std::size (scalars); ++i)
                        scalars[i]->store (poison[(k + (int) i) % kinds]);

                    const auto fill = [&] (auto& words) {
                        for (std::size_t i = 0; i < std::size (words); ++i)
                            words[i].store (poison[(k + (int) i) % kinds]);
                    };
                    fill (s.band_fraction);
                    fill (s.band_db);
                    fill (s.signal_fingerprint);
                    fill (s.erb_band_db);
                    fill (s.band_correlation);

                    std::uint64_t reserved = 0;
                    std::memcpy (&reserved, &poison[k], sizeof (float));
                    s.reserved150.store (reserved);
                    s.validity_mask.store ((1ull << 20) - 1);
                    s.erb_valid.store (1);
                    s.wetness_valid.store (1);
                    s.summary_valid.store (1);
                    s.last_publication_ms.store (tonvo::platform::MonotonicClock::nowMs());
                }

                float levels[tonvo::reader::ErbRingRecord::bandCount];

                for (int i = 0; i < tonvo::reader::ErbRingRecord::bandCount; ++i)
                    levels[i] = poison[(k + i) % kinds];

                tonvo::reader::writeRingRecord (s, publication.ringContext().identity, (std::uint32_t) round, round * 4096, levels);
                ++done;
            }

            std::cout << "done " << done << std::endl;
        }

        if (line.rfind ("play ", 0) == 0)
        {
            lease.tick();
            play (tonvo::platform::NumberText::parseDouble (line.substr (5)).value_or (0.0));
            std::cout << "generation " << publication.adoptedGeneration() << loudness() << std::endl;
        }
    }

    lease.release();
    return 0;
}
