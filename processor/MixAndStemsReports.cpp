/*
 * Adds stems into one stereo source at the highest rate among them, and writes report texts from
 * measurements of that mix or of each stem. The mix is computed as it is read: StemMix holds the
 * stems, createReader gives a MixReader, and each read lets one StemCursor per stem interpolate
 * its samples into the cleared destination. A stem whose reading fails turns to silence and is
 * noticed only through failed(), so the report builders check readFailed after measuring. The
 * per-stem report stores its analyses before the cross-stem text is made from them.
 */
#include "processor/MixAndStemsReports.h"

#include "processor/AnalysisBlockText.h"
#include "processor/ReportNumbers.h"
#include "processor/ReportTexts.h"
#include "processor/OfflineAnalysis.h"
#include "processor/SourceLibrary.h"
#include "processor/state/SessionState.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace tonvo::processor
{

namespace
{
    /** Samples a stem covers at the mix rate: ceil (samples x mixRate / rate). */
    double lengthAtRate (const SourceAudio& stem, double mixRate) noexcept
    {
        // Rounding up keeps the stem's end: 3 samples at 44100 Hz in a 48000 Hz mix give 3.27, so
        // 4 mix samples, the last at stem position 2.76.
        return std::ceil ((double) stem.getNumSamples() * mixRate / stem.getSampleRate());
    }

    bool isUsable (const SharedSourceAudio& stem) noexcept
    {
        // The null test has to come first; the rate is checked because lengthAtRate divides by it.
        return stem != nullptr && stem->getSampleRate() > 0.0 && stem->getNumSamples() > 0 && stem->getNumChannels() > 0;
    }

    //==============================================================================
    /** One stem in a reading of the mix: its own reading, and the stretch of its
        samples the interpolation needs next. */
    class StemCursor
    {
    public:
        StemCursor (const SourceAudio& stem, double mixRate, std::int64_t mixLength)
            : reader (stem.createReader())
            , samples (stem.getNumSamples())
            , channels (stem.getNumChannels())
            , step (stem.getSampleRate() / mixRate)
            , count (std::min ((std::int64_t) lengthAtRate (stem, mixRate), mixLength))
            , input (std::max (2, channels), inputCapacity)
        {
            input.clear();
        }

        /** Adds the stem to mix samples d0 .. d0 + n - 1 (left and right). */
        void addTo (float* mixLeft, float* mixRight, std::int64_t d0, int n)
        {
            const float* left = input.getReadPointer (0);
            // Channels after the second are read but not mixed.
            const float* right = input.getReadPointer (channels > 1 ? 1 : 0);

            for (int i = 0; i < n; ++i)
            {
                const auto d = d0 + i;

                if (d >= count)
                    break;

                // Computed from the index instead of by adding step each time, so rounding errors
                // do not build up. A 48000 Hz stem in a 96000 Hz mix has step 0.5: mix sample 5
                // lies at 2.5, halfway between stem samples 2 and 3.
                const double position = step * (double) d;
                const auto k = std::clamp ((std::int64_t) std::floor (position), (std::int64_t) 0, samples - 1);
                // On the last stem sample both neighbours are the same, so its value is held
                // instead of reading past the end.
                const auto next = std::min (k + 1, samples - 1);

                if (! holds (k, next))
                {
                    bringIn (k, next);
                    left = input.getReadPointer (0);
                    right = input.getReadPointer (channels > 1 ? 1 : 0);
                }

                const auto fraction = (float) (position - (double) k);
                // Offsets into the held stretch, valid only because k and next are both held by
                // now.
                const auto a = (int) (k - start), b = (int) (next - start);
                // A plain sum without scaling or limiting, so the mix can go beyond full scale.
                mixLeft[i] += left[a] + (left[b] - left[a]) * fraction;
                mixRight[i] += right[a] + (right[b] - right[a]) * fraction;
            }
        }

        bool failed() const noexcept { return readingFailed; }

    private:
        static constexpr int inputCapacity = 16384;

        bool holds (std::int64_t k, std::int64_t next) const noexcept
        {
            // k is never above next, so one test at each end covers both samples.
            return k >= start && next < start + held;
        }

        /** Moves the held samples from k on to the front and reads on until `next` is
            held; samples the reading cannot give are silence. */
        void bringIn (std::int64_t k, std::int64_t next)
        {
            // With samples 0..16383 held, k = 16383 and next = 16384 keep one sample and leave
            // room for 16383 new ones.
            const auto keep = k >= start && k < start + held ? (int) (start + held - k) : 0;

            // The old and new places can overlap, which memmove allows; with nothing to keep, the
            // length is 0.
            for (int ch = 0; ch < input.getNumChannels(); ++ch)
                std::memmove (input.getWritePointer (ch), input.getReadPointer (ch, keep > 0 ? (int) (k - start) : 0),
                              (size_t) keep * sizeof (float));

            // With nothing kept, the stretch starts where the reader stands, not at k: samples
            // skipped in between still have to be read.
            start = keep > 0 ? k : start + held;
            held = keep;

            // Mix positions only move forward, so nothing before k is needed again.
            while (start + held <= next)
            {
                std::array<float*, 8> destination {};

                for (int ch = 0; ch < channels; ++ch)
                    destination[(size_t) ch] = input.getWritePointer (ch, held);

                const int room = inputCapacity - held;
                // After a failure the reader is not called again, and the rest of the stem is
                // silence.
                const int got = readingFailed ? 0 : reader->read (destination.data(), room);

                // An early end counts as a failure too, since next is at most the stem's last
                // sample and should still have come.
                if (got <= 0)
                {
                    readingFailed = true;

                    for (int ch = 0; ch < input.getNumChannels(); ++ch)
                        juce::FloatVectorOperations::clear (input.getWritePointer (ch, held), room);

                    // Counting the whole buffer as held lets this silence serve the following
                    // positions without a new call for each.
                    held = inputCapacity;
                    break;
                }

                held += got;
            }

            // Runs after the loop because the reader fills only channel 0 of a mono stem.
            if (channels == 1)
                input.copyFrom (1, 0, input, 0, 0, held);
        }

        std::unique_ptr<SourceReader> reader;
        std::int64_t samples;
        int channels;
        // Stem samples per mix sample: 0.91875 for 44100 Hz in a 48000 Hz mix.
        double step;
        std::int64_t count;
        juce::AudioBuffer<float> input;
        std::int64_t start = 0; // the stem sample held first
        int held = 0;           // samples held
        bool readingFailed = false;
    };

    //==============================================================================
    class MixReader final : public SourceReader
    {
    public:
        MixReader (const std::vector<SharedSourceAudio>& stems, double mixRate, std::int64_t mixLength)
            : length (mixLength)
        {
            for (const auto& stem : stems)
                cursors.push_back (std::make_unique<StemCursor> (*stem, mixRate, mixLength));
        }

        int read (float* const* destination, int count) override
        {
            // Cut to what is left of the mix, so a read at its end returns 0.
            const int n = (int) std::max ((std::int64_t) 0, std::min ((std::int64_t) count, length - position));
            // The cursors add to what is there, so both channels must start at zero; after a
            // stem's end these zeros remain.
            juce::FloatVectorOperations::clear (destination[0], n);
            juce::FloatVectorOperations::clear (destination[1], n);

            for (auto& cursor : cursors)
                cursor->addTo (destination[0], destination[1], position, n);

            position += n;
            return n;
        }

        bool failed() const override
        {
            // read returns full blocks even when a stem has failed, so this has to be asked as
            // well; it covers only the part read so far.
            return std::any_of (cursors.begin(), cursors.end(), [] (const auto& cursor)
                                { return cursor->failed(); });
        }

    private:
        std::vector<std::unique_ptr<StemCursor>> cursors;
        std::int64_t length;
        std::int64_t position = 0;
    };

    class StemMix final : public SourceAudio
    {
    public:
        StemMix (std::vector<SharedSourceAudio> usable, std::int64_t mixLength, double mixRate)
            : SourceAudio (2, mixLength, mixRate)
            , stems (std::move (usable))
        {}

        std::unique_ptr<SourceReader> createReader() const override
        {
            // Fresh cursors for each reader, so the mix can be read again from sample 0.
            return std::make_unique<MixReader> (stems, getSampleRate(), getNumSamples());
        }

    private:
        // Shared ownership keeps the stems alive as long as the mix.
        std::vector<SharedSourceAudio> stems;
    };
}

//==============================================================================
std::int64_t MixAndStemsReports::positionAtRate (std::int64_t position, double hostRate, double rate) noexcept
{
    if (position <= 0)
        return 0;

    // Written as negations so that a NaN rate is caught too; the position then passes through
    // unscaled.
    if (! (hostRate > 0.0) || ! (rate > 0.0) || hostRate == rate)
        return position;

    // Position 96000 at 48000 Hz becomes 88200 at 44100 Hz.
    return (std::int64_t) std::min (std::llround ((double) position * rate / hostRate),
                                    (long long) std::numeric_limits<std::int64_t>::max());
}

SharedSourceAudio MixAndStemsReports::mixStems (const std::vector<SharedSourceAudio>& stems)
{
    std::vector<SharedSourceAudio> usable;
    double mixRate = 0.0, length = 0.0;

    // The rate needs a pass of its own, since every length in the next pass depends on the final
    // value.
    for (const auto& stem : stems)
        if (isUsable (stem))
            mixRate = std::max (mixRate, stem->getSampleRate());

    for (const auto& stem : stems)
    {
        if (isUsable (stem))
        {
            usable.push_back (stem);
            length = std::max (length, lengthAtRate (*stem, mixRate));
        }
    }

    // An empty mix instead of a null pointer, so the caller can test the sample count directly.
    if (usable.empty() || ! (length > 0.0))
        return std::make_shared<StemMix> (std::vector<SharedSourceAudio>(), 0, 0.0);

    return std::make_shared<StemMix> (std::move (usable), (std::int64_t) length, mixRate);
}

//==============================================================================
juce::String MixAndStemsReports::crossStemReport (const SourceLibrary& sources)
{
    return crossStemMaskingReport (sources.copyAnalysedStemBands());
}

MixAndStemsReports::FullMixText MixAndStemsReports::buildFullMixAnalysisText (const Sources& from)
{
    auto loaded = from.sources.copyLoadedStems();
    const auto madeFor = from.session.getGenreAndSkill();

    // A stem whose file can no longer be read is marked so and left out, and the mix
    // is measured again without it (once: the stems that are left were read whole).
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        std::vector<SharedSourceAudio> stems;

        for (const auto& copy : loaded)
            stems.push_back (copy.audio);

        const auto mix = mixStems (stems);

        // Also reached on the second attempt when no stem proved readable.
        if (mix->getNumSamples() == 0)
            return { texts::noStemsLoaded, std::nullopt };

        OfflineAnalysis::SourceRequest request;
        // Converted anew on each attempt, because the mix rate can drop when a stem is left out.
        request.startSample = positionAtRate (from.host.samples, from.host.sampleRate, mix->getSampleRate());
        const auto measured = OfflineAnalysis::measureSource (*mix, request, madeFor);

        if (measured.readFailed && attempt == 0)
        {
            std::vector<LoadedStem> readable;

            for (const auto& copy : loaded)
            {
                // The failed mix does not tell which stem broke, so each is read through alone;
                // the empty callback discards the samples.
                if (readSourceInBlocks (*copy.audio, 16384, [] (const float* const*, int, std::int64_t, int) {}))
                    readable.push_back (copy);
                else
                    from.sources.markUnreadable (false, copy.slot, copy.audio);
            }

            loaded = std::move (readable);
            continue;
        }

        auto text = texts::fullMixHeading
                    + formatAnalysisBlock (measured.analysis, texts::fullMixTitle, measured.bpm, measured.keyName,
                                           texts::masterStemType, from.tolerances)
                    + "\n" + crossStemReport (from.sources);

        return { std::move (text), measured.analysis.lra };
    }

    return { texts::noStemsLoaded, std::nullopt };
}

juce::String MixAndStemsReports::buildStemsAnalysisText (const Sources& from)
{
    std::string blocks = texts::stemsHeading;
    const auto madeFor = from.session.getGenreAndSkill();

    for (const auto& copy : from.sources.copyLoadedStems())
    {
        OfflineAnalysis::SourceRequest request;
        // Each stem is measured at its own rate, so the host position is converted for each one.
        request.startSample = positionAtRate (from.host.samples, from.host.sampleRate, copy.audio->getSampleRate());
        const auto measured = OfflineAnalysis::measureSource (*copy.audio, request, madeFor);

        // A file that can no longer be read is no longer loaded, and has no block.
        if (measured.readFailed)
        {
            from.sources.markUnreadable (false, copy.slot, copy.audio);
            continue;
        }

        // Stored only after the failure check, so a broken reading does not reach the cross-stem
        // report.
        from.sources.storeStemAnalysis (copy.slot, copy.audio, measured.analysis);

        const auto stemType = from.tolerances.stemTypeFor (copy.name);
        blocks += reports::utf8 (formatAnalysisBlock (measured.analysis, copy.name, measured.bpm, measured.keyName, stemType,
                                                      from.tolerances));

        if (copy.audio->getUnmeasurableSamples() > 0)
            blocks += texts::unmeasurableSamplesNote;

        blocks += "\n\n";
    }

    // The cross-stem report reads the analyses just stored.
    return reports::toText (blocks) + crossStemReport (from.sources);
}

} // namespace tonvo::processor
