#include "processor/AudioFileDecoder.h"

#include "platform/AvailableMemory.h"
#include "platform/UserFolders.h"

#include <mpg123.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <memory>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tonvo::processor
{

namespace
{
    /** Samples (of all channels together) that one byte of a compressed file can hold at
        most: far beyond what FLAC, Vorbis or MP3 reach even on digital silence, so only
        a length field that lies is refused. */
    constexpr double maximumSamplesPerCompressedByte = 16384.0;

    /** What a compressed file is first given room for, per byte of the file and per
        channel; honest files rarely need to grow past it. */
    constexpr double expectedSamplesPerCompressedByte = 16.0;

    /** Share of the available memory one decode may take: the host, its other plug-ins
        and the offline analysis need the rest. */
    constexpr double decodeShareOfAvailableMemory = 0.75;

    /** Samples per channel read at a time. */
    constexpr int chunkSamples = 65536;

    bool memoryAllows (double bytes)
    {
        const auto available = platform::AvailableMemory::bytes();
        return ! available || bytes <= (double) *available * decodeShareOfAvailableMemory;
    }

    //==============================================================================
    /** A stream over a descriptor opened (non-blocking, regular files only) by us; the
        framework's own file stream would open the path again, blocking. */
    class DescriptorInputStream final : public juce::InputStream
    {
    public:
        DescriptorInputStream (platform::FileDescriptor fd, juce::int64 size)
            : descriptor (std::move (fd)), totalBytes (size) {}

        juce::int64 getTotalLength() override   { return totalBytes; }
        bool isExhausted() override             { return position >= totalBytes; }
        juce::int64 getPosition() override      { return position; }

        int read (void* destination, int maxBytes) override
        {
            if (maxBytes <= 0)
                return 0;

            for (;;)
            {
                const auto got = ::read (descriptor.get(), destination, (std::size_t) maxBytes);

                if (got < 0 && errno == EINTR)
                    continue;

                if (got <= 0)
                    return 0;

                position += got;
                return (int) got;
            }
        }

        bool setPosition (juce::int64 newPosition) override
        {
            const auto target = std::clamp (newPosition, (juce::int64) 0, totalBytes);

            if (::lseek (descriptor.get(), (off_t) target, SEEK_SET) < 0)
                return false;

            position = target;
            return true;
        }

    private:
        platform::FileDescriptor descriptor;
        juce::int64 totalBytes;
        juce::int64 position = 0;
    };

    //==============================================================================
    /** The decoded channels, grown as samples arrive and never past what the memory
        allows. A growth that cannot be had is reported, not thrown. */
    class GrowingAudio
    {
    public:
        explicit GrowingAudio (int numChannels) : channels (numChannels) {}

        /** Room for at least this many samples per channel; false when the memory does
            not allow it. */
        bool reserve (std::int64_t samples)
        {
            samples = std::min (samples, AudioFileDecoder::maximumSamplesPerChannel);

            if (samples <= capacity)
                return true;

            const double bytesPerSample = (double) channels * (double) sizeof (float);

            // The old and the new block live side by side while the samples move over.
            if (! memoryAllows ((double) (samples + capacity) * bytesPerSample))
                return false;

            try
            {
                buffer.setSize (channels, (int) samples, true, false, false);
            }
            catch (const std::bad_alloc&)
            {
                return false;
            }

            capacity = samples;
            return true;
        }

        /** Appends n samples of each channel, a sample that is not finite or beyond
            the measurable range as silence; false when no room could be had. */
        bool append (const float* const* source, int n)
        {
            if (! makeRoomFor (n))
                return false;

            for (int ch = 0; ch < channels; ++ch)
            {
                auto* destination = buffer.getWritePointer (ch, (int) length);

                for (int i = 0; i < n; ++i)
                {
                    const float x = source[ch][i];
                    const bool measurable = std::abs (x) <= AudioFileDecoder::largestMeasurableSample;   // false for NaN
                    destination[i] = measurable ? x : 0.0f;
                    unmeasurable += measurable ? 0 : 1;
                }
            }

            length += n;
            return true;
        }

        std::int64_t unmeasurableSamples() const noexcept   { return unmeasurable; }

        /** Appends n silent samples of each channel. */
        bool appendSilence (std::int64_t n)
        {
            if (! makeRoomFor (n))
                return false;

            for (int ch = 0; ch < channels; ++ch)
                juce::FloatVectorOperations::clear (buffer.getWritePointer (ch, (int) length), (int) n);

            length += n;
            return true;
        }

        std::int64_t size() const noexcept   { return length; }

        /** The samples, trimmed to what arrived (the spare room is kept, not copied). */
        juce::AudioBuffer<float> take()
        {
            buffer.setSize (channels, (int) length, true, false, true);
            return std::move (buffer);
        }

    private:
        bool makeRoomFor (std::int64_t n)
        {
            const auto needed = length + n;

            if (needed > AudioFileDecoder::maximumSamplesPerChannel)
                return false;

            if (needed <= capacity)
                return true;

            return reserve (std::max (needed, capacity + capacity / 2));
        }

        int channels;
        juce::AudioBuffer<float> buffer;
        std::int64_t capacity = 0;
        std::int64_t length = 0;
        std::int64_t unmeasurable = 0;
    };

    //==============================================================================
    // The framework's readers (WAV, AIFF, FLAC, Ogg Vorbis)

    bool storesPlainSamples (const juce::AudioFormatReader& reader)
    {
        const auto format = reader.getFormatName();
        return format.startsWith ("WAV") || format.startsWith ("AIFF");
    }

    /** False when the header claims more audio than the file can hold. */
    bool lengthFitsTheFile (const juce::AudioFormatReader& reader, std::int64_t length, std::int64_t fileBytes)
    {
        const double channelSamples = (double) length * (double) reader.numChannels;

        if (storesPlainSamples (reader))
            return channelSamples * (double) (std::max (8u, reader.bitsPerSample) / 8) <= (double) fileBytes;

        return channelSamples <= (double) fileBytes * maximumSamplesPerCompressedByte;
    }

    bool isSilent (const juce::AudioBuffer<float>& chunk, int n)
    {
        for (int ch = 0; ch < chunk.getNumChannels(); ++ch)
        {
            const auto* samples = chunk.getReadPointer (ch);

            for (int i = 0; i < n; ++i)
                if (samples[i] != 0.0f)
                    return false;
        }

        return true;
    }

    AudioFileDecoder::Result decodeWithReader (juce::AudioFormatReader& reader, std::int64_t fileBytes)
    {
        using Outcome = AudioFileDecoder::Outcome;
        AudioFileDecoder::Result result;

        if (reader.numChannels < 1 || ! (reader.sampleRate > 0.0) || ! std::isfinite (reader.sampleRate))
            return result;

        const auto claimed = juce::jlimit ((std::int64_t) 0, AudioFileDecoder::maximumSamplesPerChannel, (std::int64_t) reader.lengthInSamples);
        const int channels = (int) reader.numChannels;

        if (claimed < 1 || ! lengthFitsTheFile (reader, claimed, fileBytes))
            return result;

        // Plain samples were checked against the file's size, so their length is room
        // well spent; a compressed header is only believed as far as it is borne out.
        const auto firstRoom = storesPlainSamples (reader)
                                   ? claimed
                                   : std::min (claimed, (std::int64_t) std::max ((double) chunkSamples,
                                                                                 (double) fileBytes * expectedSamplesPerCompressedByte));
        GrowingAudio audio (channels);
        juce::AudioBuffer<float> chunk;

        try
        {
            chunk.setSize (channels, chunkSamples);
        }
        catch (const std::bad_alloc&)
        {
            return result;
        }

        if (! audio.reserve (firstRoom))
            return result;

        // Silence read after the file's last byte is held back: a decoder still hands
        // out what its buffers hold, but a run longer than they can hold is the padding
        // of a reader whose file ended before its header's length.
        std::int64_t heldBack = 0;

        for (std::int64_t position = 0; position < claimed;)
        {
            const int n = (int) std::min ((std::int64_t) chunkSamples, claimed - position);

            if (! reader.read (chunk.getArrayOfWritePointers(), channels, position, n))
            {
                result.outcome = Outcome::failed;
                return result;
            }

            position += n;

            if (reader.input != nullptr && reader.input->isExhausted() && isSilent (chunk, n))
            {
                heldBack += n;

                if (heldBack > AudioFileDecoder::maximumSamplesAfterTheFileEnds)
                {
                    result.outcome = Outcome::failed;
                    return result;
                }

                continue;
            }

            if ((heldBack > 0 && ! audio.appendSilence (heldBack)) || ! audio.append (chunk.getArrayOfReadPointers(), n))
                return result;

            heldBack = 0;
        }

        if (heldBack > 0 && ! audio.appendSilence (heldBack))
            return result;

        result.outcome = Outcome::decoded;
        result.unmeasurableSamples = audio.unmeasurableSamples();
        result.audio = audio.take();
        result.sampleRate = reader.sampleRate;
        return result;
    }

    //==============================================================================
    // MP3 through libmpg123

    struct MpegHeader
    {
        int version = 0;        // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
        int layer = 0;          // 1, 2 or 3
        int rateIndex = 0;
        int frameBytes = 0;
    };

    std::optional<MpegHeader> parseMpegHeader (const std::uint8_t* h)
    {
        if (h[0] != 0xff || (h[1] & 0xe0) != 0xe0)
            return std::nullopt;

        MpegHeader header;
        header.version = (h[1] >> 3) & 3;
        const int layerBits = (h[1] >> 1) & 3;
        const int bitrateIndex = h[2] >> 4;
        header.rateIndex = (h[2] >> 2) & 3;
        const int padding = (h[2] >> 1) & 1;

        // Reserved values, and the free format, whose frame size no header states.
        if (header.version == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || header.rateIndex == 3)
            return std::nullopt;

        header.layer = 4 - layerBits;

        static constexpr int bitrates[5][15] = {
            { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448 },   // MPEG-1 layer I
            { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384 },      // MPEG-1 layer II
            { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 },       // MPEG-1 layer III
            { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256 },      // MPEG-2/2.5 layer I
            { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 }            // MPEG-2/2.5 layers II, III
        };
        static constexpr int rates[4][3] = { { 11025, 12000, 8000 }, {}, { 22050, 24000, 16000 }, { 44100, 48000, 32000 } };

        const bool mpeg1 = header.version == 3;
        const int table = mpeg1 ? header.layer - 1 : (header.layer == 1 ? 3 : 4);
        const int bitrate = bitrates[table][bitrateIndex] * 1000;
        const int rate = rates[header.version][header.rateIndex];

        if (header.layer == 1)
            header.frameBytes = (12 * bitrate / rate + padding) * 4;
        else
            header.frameBytes = ((header.layer == 3 && ! mpeg1) ? 72 : 144) * bitrate / rate + padding;

        return header.frameBytes >= 4 ? std::optional (header) : std::nullopt;
    }

    std::size_t readAt (int fd, std::int64_t offset, std::uint8_t* destination, std::size_t size)
    {
        std::size_t done = 0;

        while (done < size)
        {
            const auto got = ::pread (fd, destination + done, size - done, (off_t) (offset + (std::int64_t) done));

            if (got < 0 && errno == EINTR)
                continue;

            if (got <= 0)
                break;

            done += (std::size_t) got;
        }

        return done;
    }

    /** True when an MPEG audio stream starts the file, after an ID3v2 tag and a little
        padding: two consecutive frame headers that agree. A decoder that resyncs would
        otherwise turn any bytes into noise. */
    bool startsWithMpegFrames (int fd)
    {
        std::int64_t start = 0;
        std::array<std::uint8_t, 10> tag {};

        if (readAt (fd, 0, tag.data(), tag.size()) == tag.size() && tag[0] == 'I' && tag[1] == 'D' && tag[2] == '3')
        {
            if (((tag[6] | tag[7] | tag[8] | tag[9]) & 0x80) != 0)
                return false;

            start = 10 + ((std::int64_t) tag[6] << 21 | (std::int64_t) tag[7] << 14 | (std::int64_t) tag[8] << 7 | tag[9])
                  + ((tag[5] & 0x10) != 0 ? 10 : 0);
        }

        constexpr std::size_t searchBytes = 4096;
        constexpr std::size_t largestFrame = 8192;
        std::vector<std::uint8_t> window (searchBytes + 2 * largestFrame);
        const auto got = readAt (fd, start, window.data(), window.size());

        for (std::size_t i = 0; i < searchBytes && i + 4 <= got; ++i)
        {
            const auto first = parseMpegHeader (window.data() + i);

            if (! first)
                continue;

            const auto next = i + (std::size_t) first->frameBytes;

            if (next + 4 > got)
                continue;

            const auto second = parseMpegHeader (window.data() + next);

            if (second && second->version == first->version && second->layer == first->layer && second->rateIndex == first->rateIndex)
                return true;
        }

        return false;
    }

    struct Mpg123Deleter
    {
        void operator() (mpg123_handle* handle) const noexcept
        {
            mpg123_close (handle);
            mpg123_delete (handle);
        }
    };

    AudioFileDecoder::Result decodeMp3 (int fd)
    {
        using Outcome = AudioFileDecoder::Outcome;
        AudioFileDecoder::Result result;

        if (! startsWithMpegFrames (fd) || ::lseek (fd, 0, SEEK_SET) != 0)
            return result;

        [[maybe_unused]] static const int initialised = mpg123_init();

        int error = MPG123_OK;
        const std::unique_ptr<mpg123_handle, Mpg123Deleter> handle (mpg123_new (nullptr, &error));

        if (handle == nullptr)
            return result;

        const long* rates = nullptr;
        std::size_t numRates = 0;
        mpg123_rates (&rates, &numRates);

        if (mpg123_param (handle.get(), MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_FLOAT, 0.0) != MPG123_OK
            || mpg123_format_none (handle.get()) != MPG123_OK)
            return result;

        for (std::size_t i = 0; i < numRates; ++i)
            mpg123_format (handle.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

        if (mpg123_open_fd (handle.get(), fd) != MPG123_OK)
            return result;

        std::optional<GrowingAudio> audio;
        long rate = 0;
        int channels = 0;
        std::vector<float> interleaved (8 * 1152 * 2);
        juce::AudioBuffer<float> chunk;
        bool damaged = false;

        for (;;)
        {
            std::size_t bytes = 0;
            const int status = mpg123_read (handle.get(), interleaved.data(), interleaved.size() * sizeof (float), &bytes);

            if (status == MPG123_NEW_FORMAT || (audio == std::nullopt && bytes > 0))
            {
                long newRate = 0;
                int newChannels = 0, encoding = 0;

                if (mpg123_getformat (handle.get(), &newRate, &newChannels, &encoding) != MPG123_OK
                    || encoding != MPG123_ENC_FLOAT_32 || newChannels < 1 || newChannels > 2 || newRate <= 0)
                {
                    damaged = true;
                    break;
                }

                if (audio != std::nullopt && (newRate != rate || newChannels != channels))
                {
                    damaged = true;   // a stream that changes its rate or layout midway is not one file's audio
                    break;
                }

                if (audio == std::nullopt)
                {
                    rate = newRate;
                    channels = newChannels;
                    audio.emplace (channels);
                    chunk.setSize (channels, (int) (interleaved.size() / (std::size_t) channels));
                }
            }

            if (bytes > 0 && audio != std::nullopt)
            {
                const int frames = (int) (bytes / (sizeof (float) * (std::size_t) channels));
                const int room = (int) std::min ((std::int64_t) frames, AudioFileDecoder::maximumSamplesPerChannel - audio->size());

                for (int ch = 0; ch < channels; ++ch)
                {
                    auto* destination = chunk.getWritePointer (ch);

                    for (int i = 0; i < room; ++i)
                        destination[i] = interleaved[(std::size_t) (i * channels + ch)];
                }

                if (room > 0 && ! audio->append (chunk.getArrayOfReadPointers(), room))
                    return result;   // no memory: nothing is kept

                if (room < frames)
                    break;           // the cap: the rest of the file is not kept
            }

            if (status == MPG123_DONE)
                break;

            if (status != MPG123_OK && status != MPG123_NEW_FORMAT)
            {
                damaged = true;
                break;
            }
        }

        if (audio == std::nullopt || audio->size() == 0)
            return result;   // no frame held audio: not an MP3 we can read

        if (damaged)
        {
            result.outcome = Outcome::failed;
            return result;
        }

        result.outcome = Outcome::decoded;
        result.unmeasurableSamples = audio->unmeasurableSamples();
        result.audio = audio->take();
        result.sampleRate = (double) rate;
        return result;
    }
}

//==============================================================================
AudioFileDecoder::AudioFileDecoder()
{
    // Not registerBasicFormats: MP3 goes to libmpg123 instead of the framework's decoder.
    formatManager.registerFormat (new juce::WavAudioFormat(), true);
    formatManager.registerFormat (new juce::AiffAudioFormat(), false);
    formatManager.registerFormat (new juce::FlacAudioFormat(), false);
    formatManager.registerFormat (new juce::OggVorbisAudioFormat(), false);
}

AudioFileDecoder::Result AudioFileDecoder::decode (const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();

    if (path.empty())
        return {};

    platform::FileDescriptor descriptor (platform::openRegularFile (path, O_RDONLY));
    struct stat info {};

    if (! descriptor.isOpen() || ::fstat (descriptor.get(), &info) != 0 || info.st_size <= 0)
        return {};

    const bool namedMp3 = file.hasFileExtension ("mp3");

    if (namedMp3)
        if (auto decoded = decodeMp3 (descriptor.get()); decoded.outcome != Outcome::refused)
            return decoded;

    // The readers get a stream of their own over the same open file.
    platform::FileDescriptor forReader (::fcntl (descriptor.get(), F_DUPFD_CLOEXEC, 0));

    if (forReader.isOpen() && ::lseek (forReader.get(), 0, SEEK_SET) == 0)
    {
        const std::unique_ptr<juce::AudioFormatReader> reader (
            formatManager.createReaderFor (std::make_unique<DescriptorInputStream> (std::move (forReader), (juce::int64) info.st_size)));

        if (reader != nullptr)
            return decodeWithReader (*reader, (std::int64_t) info.st_size);
    }

    if (! namedMp3)
        return decodeMp3 (descriptor.get());

    return {};
}

} // namespace tonvo::processor
