#include "processor/AudioFileDecoder.h"

#include "platform/UserFolders.h"

#include <mpg123.h>
#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tonvo::processor
{

namespace
{
    using StopCheck = AudioFileDecoder::StopCheck;

    /** Samples per channel read at a time. */
    constexpr int blockSamples = 16384;

    /** Chunks walked at most to find where a WAV or AIFF header says its samples are. */
    constexpr int maximumChunksWalked = 4096;

    //==============================================================================
    /** A file we opened (regular, without blocking) and the size it had then; read only
        with pread, so that any number of readings can share it at once. */
    struct OpenFile
    {
        platform::FileDescriptor descriptor;
        std::int64_t size = 0;
    };

    std::size_t readAt (int fd, std::int64_t offset, void* destination, std::size_t size)
    {
        std::size_t done = 0;
        auto* bytes = static_cast<std::uint8_t*> (destination);

        while (done < size)
        {
            const auto got = ::pread (fd, bytes + done, size - done, (off_t) (offset + (std::int64_t) done));

            if (got < 0 && errno == EINTR)
                continue;

            if (got <= 0)
                break;

            done += (std::size_t) got;
        }

        return done;
    }

    std::uint32_t littleEndian32 (const std::uint8_t* p) { return (std::uint32_t) p[0] | (std::uint32_t) p[1] << 8 | (std::uint32_t) p[2] << 16 | (std::uint32_t) p[3] << 24; }
    std::uint32_t bigEndian32 (const std::uint8_t* p) { return (std::uint32_t) p[3] | (std::uint32_t) p[2] << 8 | (std::uint32_t) p[1] << 16 | (std::uint32_t) p[0] << 24; }
    std::uint64_t littleEndian64 (const std::uint8_t* p) { return (std::uint64_t) littleEndian32 (p) | (std::uint64_t) littleEndian32 (p + 4) << 32; }

    //==============================================================================
    /** The containers we read, told by the file's first bytes. */
    enum class Container
    {
        wave, // RIFF or RF64 "WAVE"
        aiff, // FORM "AIFF" or "AIFC"
        flac, // "fLaC", perhaps after an ID3v2 tag
        ogg,  // "OggS" (Vorbis only)
        mpeg  // anything else that starts with MPEG audio frames
    };

    /** The end of an ID3v2 tag at the start of the file; 0 without one, nothing for a
        damaged tag. */
    std::optional<std::int64_t> id3TagEnd (const std::uint8_t* head, std::size_t size)
    {
        if (size < 10 || head[0] != 'I' || head[1] != 'D' || head[2] != '3')
            return 0;

        if (((head[6] | head[7] | head[8] | head[9]) & 0x80) != 0)
            return std::nullopt;

        return 10 + ((std::int64_t) head[6] << 21 | (std::int64_t) head[7] << 14 | (std::int64_t) head[8] << 7 | head[9])
               + ((head[5] & 0x10) != 0 ? 10 : 0);
    }

    std::optional<Container> containerOf (const OpenFile& file)
    {
        std::array<std::uint8_t, 12> head {};
        const auto got = readAt (file.descriptor.get(), 0, head.data(), head.size());
        const auto is = [&] (std::size_t at, std::string_view magic)
        { return got >= at + magic.size() && std::memcmp (head.data() + at, magic.data(), magic.size()) == 0; };

        if ((is (0, "RIFF") || is (0, "RF64")) && is (8, "WAVE"))
            return Container::wave;

        if (is (0, "FORM") && (is (8, "AIFF") || is (8, "AIFC")))
            return Container::aiff;

        if (is (0, "fLaC"))
            return Container::flac;

        if (is (0, "OggS"))
            return Container::ogg;

        if (const auto tagEnd = id3TagEnd (head.data(), got); tagEnd && *tagEnd > 0)
        {
            std::array<std::uint8_t, 4> after {};

            if (readAt (file.descriptor.get(), *tagEnd, after.data(), after.size()) == after.size()
                && std::memcmp (after.data(), "fLaC", 4) == 0)
                return Container::flac;
        }

        return Container::mpeg;
    }

    /** The bytes of samples a WAV or AIFF header says the file holds (its data or
        sound chunk), or nothing when no such chunk is found among its first chunks. */
    std::optional<std::uint64_t> declaredSampleBytes (const OpenFile& file, Container container)
    {
        const bool wave = container == Container::wave;
        std::optional<std::uint64_t> wideDataSize; // an RF64 file's, from its "ds64" chunk
        std::int64_t position = 12;

        for (int walked = 0; walked < maximumChunksWalked && position + 8 <= file.size; ++walked)
        {
            std::array<std::uint8_t, 16> header {};
            const auto got = readAt (file.descriptor.get(), position, header.data(), header.size());

            if (got < 8)
                break;

            const std::string_view id ((const char*) header.data(), 4);
            const std::uint64_t size = wave ? littleEndian32 (header.data() + 4) : bigEndian32 (header.data() + 4);

            if (wave && id == "ds64" && got >= 16)
            {
                std::array<std::uint8_t, 8> dataSize {};

                if (readAt (file.descriptor.get(), position + 16, dataSize.data(), dataSize.size()) == dataSize.size())
                    wideDataSize = littleEndian64 (dataSize.data());
            }

            if (wave && id == "data")
                return size == 0xffffffffu && wideDataSize ? *wideDataSize : size;

            // A sound chunk's size counts its offset and block size fields too.
            if (! wave && id == "SSND")
                return size >= 8 ? size - 8 : 0;

            position += 8 + (std::int64_t) size + (std::int64_t) (size & 1);
        }

        return std::nullopt;
    }

    //==============================================================================
    /** A decoder's stream of one file: its format, and its samples in order. */
    class DecodedStream
    {
    public:
        virtual ~DecodedStream() = default;

        int numChannels = 0;
        double sampleRate = 0.0;
        /** The length the header states, when it states one. */
        std::optional<std::int64_t> declaredLength;

        /** Up to `count` samples of each channel; fewer only at the end or a failure. */
        virtual int read (float* const* destination, int count) = 0;
        /** The decoder gave up (damage) rather than reaching the end. */
        virtual bool failed() const = 0;
        /** The load was stopped from outside. */
        virtual bool stopped() const = 0;
    };

    //==============================================================================
    // WAV, AIFF, FLAC and Ogg Vorbis through libsndfile, reading the file by pread at
    // a position of the stream's own.

    struct VirtualFile
    {
        const OpenFile* file = nullptr;
        const StopCheck* stop = nullptr;
        std::int64_t position = 0;
        bool stopped = false;
    };

    sf_count_t virtualLength (void* user)
    {
        return static_cast<VirtualFile*> (user)->file->size;
    }

    sf_count_t virtualSeek (sf_count_t offset, int whence, void* user)
    {
        auto& io = *static_cast<VirtualFile*> (user);
        const std::int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? io.position
                                                                              : io.file->size;

        if ((offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset) || base + offset < 0)
            return -1;

        io.position = base + offset;
        return io.position;
    }

    sf_count_t virtualRead (void* destination, sf_count_t count, void* user)
    {
        auto& io = *static_cast<VirtualFile*> (user);

        if (io.stopped || (io.stop != nullptr && *io.stop && (*io.stop)()))
        {
            io.stopped = true;
            return 0;
        }

        if (count <= 0 || io.position >= io.file->size)
            return 0;

        const auto wanted = (std::size_t) std::min ((std::int64_t) count, io.file->size - io.position);
        const auto got = readAt (io.file->descriptor.get(), io.position, destination, wanted);
        io.position += (std::int64_t) got;
        return (sf_count_t) got;
    }

    sf_count_t virtualWrite (const void*, sf_count_t, void*) { return 0; }
    sf_count_t virtualTell (void* user) { return static_cast<VirtualFile*> (user)->position; }

    bool isOurFormat (const SF_INFO& info, Container container)
    {
        const int major = info.format & SF_FORMAT_TYPEMASK;
        const int minor = info.format & SF_FORMAT_SUBMASK;

        switch (container)
        {
            case Container::wave:
            case Container::aiff:
            {
                // Plain samples only, as the framework read them: the codecs libsndfile
                // also knows there (ADPCM, GSM, ...) are not among the formats we take.
                const bool plain = minor == SF_FORMAT_PCM_S8 || minor == SF_FORMAT_PCM_U8 || minor == SF_FORMAT_PCM_16
                                   || minor == SF_FORMAT_PCM_24 || minor == SF_FORMAT_PCM_32 || minor == SF_FORMAT_FLOAT
                                   || minor == SF_FORMAT_DOUBLE;
                const bool wave = major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64;
                return plain && (container == Container::wave ? wave : major == SF_FORMAT_AIFF);
            }

            case Container::flac:
                return major == SF_FORMAT_FLAC;
            case Container::ogg:
            case Container::mpeg:
                break;
        }

        return false;
    }

    class SndfileStream final : public DecodedStream
    {
    public:
        ~SndfileStream() override
        {
            if (handle != nullptr)
                sf_close (handle);
        }

        static std::unique_ptr<DecodedStream> open (const OpenFile& file, Container container, const StopCheck* stop)
        {
            auto stream = std::unique_ptr<SndfileStream> (new SndfileStream());
            stream->io.file = &file;
            stream->io.stop = stop;

            static SF_VIRTUAL_IO calls { virtualLength, virtualSeek, virtualRead, virtualWrite, virtualTell };
            SF_INFO info {};
            stream->handle = sf_open_virtual (&calls, SFM_READ, &info, &stream->io);

            if (stream->handle == nullptr || ! isOurFormat (info, container))
                return nullptr;

            stream->numChannels = info.channels;
            stream->sampleRate = (double) info.samplerate;

            // SF_COUNT_MAX (or nothing at all) is how libsndfile says it does not know.
            if (info.frames > 0 && info.frames < SF_COUNT_MAX)
                stream->declaredLength = (std::int64_t) info.frames;

            return stream;
        }

        int read (float* const* destination, int count) override
        {
            if (count <= 0 || numChannels < 1)
                return 0;

            interleaved.resize ((std::size_t) count * (std::size_t) numChannels);
            const auto got = sf_readf_float (handle, interleaved.data(), count);

            if (got < count && sf_error (handle) != SF_ERR_NO_ERROR)
                hasFailed = true;

            const int frames = (int) std::max ((sf_count_t) 0, got);

            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < frames; ++i)
                    destination[ch][i] = interleaved[(std::size_t) i * (std::size_t) numChannels + (std::size_t) ch];

            return frames;
        }

        bool failed() const override { return hasFailed; }
        bool stopped() const override { return io.stopped; }

    private:
        SndfileStream() = default;

        VirtualFile io;
        SNDFILE* handle = nullptr;
        std::vector<float> interleaved;
        bool hasFailed = false;
    };

    //==============================================================================
    // Ogg Vorbis through libvorbisfile, reading the file the same way as a stream that
    // cannot seek: nothing is scanned for a length the read-through counts anyway, and
    // a damaged header leaves nothing behind (libsndfile's own Ogg reader leaked its
    // codec set-up when the header was damaged).

    size_t vorbisRead (void* destination, size_t size, size_t count, void* user)
    {
        if (size == 0)
            return 0;

        const auto bytes = (sf_count_t) std::min (count, (size_t) std::numeric_limits<sf_count_t>::max() / size) * (sf_count_t) size;
        return (size_t) virtualRead (destination, bytes, user) / size;
    }

    class VorbisStream final : public DecodedStream
    {
    public:
        ~VorbisStream() override
        {
            if (opened)
                ov_clear (&file);
        }

        static std::unique_ptr<DecodedStream> open (const OpenFile& source, const StopCheck* stop)
        {
            auto stream = std::unique_ptr<VorbisStream> (new VorbisStream());
            stream->io.file = &source;
            stream->io.stop = stop;

            const ov_callbacks calls { vorbisRead, nullptr, nullptr, nullptr };

            // On failure the decoder frees what it made itself.
            if (ov_open_callbacks (&stream->io, &stream->file, nullptr, 0, calls) != 0)
                return nullptr;

            stream->opened = true;
            const auto* info = ov_info (&stream->file, -1);

            if (info == nullptr || info->channels < 1 || info->rate <= 0)
                return nullptr;

            stream->numChannels = info->channels;
            stream->sampleRate = (double) info->rate;
            return stream;
        }

        int read (float* const* destination, int count) override
        {
            int written = 0;

            while (written < count && ! ended)
            {
                float** pcm = nullptr;
                int link = 0;
                const auto got = ov_read_float (&file, &pcm, count - written, &link);

                // A hole is a gap in the pages, which the decoder steps over.
                if (got == OV_HOLE)
                    continue;

                if (got <= 0)
                {
                    hasFailed = got < 0;
                    ended = true;
                    break;
                }

                // A chained stream that changes its rate or layout is not one file's audio.
                const auto* info = ov_info (&file, link);

                if (info == nullptr || info->channels != numChannels || (double) info->rate != sampleRate)
                {
                    hasFailed = ended = true;
                    break;
                }

                for (int ch = 0; ch < numChannels; ++ch)
                    std::copy_n (pcm[ch], got, destination[ch] + written);

                written += (int) got;
            }

            return written;
        }

        bool failed() const override { return hasFailed; }
        bool stopped() const override { return io.stopped; }

    private:
        VorbisStream() = default;

        VirtualFile io;
        OggVorbis_File file {};
        bool opened = false, ended = false, hasFailed = false;
    };

    //==============================================================================
    // MP3 through libmpg123, reading the file the same way.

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

    /** True when an MPEG audio stream starts the file, after an ID3v2 tag and a little
        padding: two consecutive frame headers that agree. A decoder that resyncs would
        otherwise turn any bytes into noise. */
    bool startsWithMpegFrames (const OpenFile& file)
    {
        std::array<std::uint8_t, 10> tag {};
        const auto tagEnd = id3TagEnd (tag.data(), readAt (file.descriptor.get(), 0, tag.data(), tag.size()));

        if (! tagEnd)
            return false;

        constexpr std::size_t searchBytes = 4096;
        constexpr std::size_t largestFrame = 8192;
        std::vector<std::uint8_t> window (searchBytes + 2 * largestFrame);
        const auto got = readAt (file.descriptor.get(), *tagEnd, window.data(), window.size());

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

    mpg123_ssize_t mpegRead (void* user, void* destination, size_t count)
    {
        return (mpg123_ssize_t) virtualRead (destination, (sf_count_t) std::min (count, (size_t) std::numeric_limits<mpg123_ssize_t>::max()), user);
    }

    off_t mpegSeek (void* user, off_t offset, int whence)
    {
        return (off_t) virtualSeek ((sf_count_t) offset, whence, user);
    }

    class MpegStream final : public DecodedStream
    {
    public:
        ~MpegStream() override
        {
            if (handle != nullptr)
            {
                mpg123_close (handle);
                mpg123_delete (handle);
            }
        }

        static std::unique_ptr<DecodedStream> open (const OpenFile& file, const StopCheck* stop)
        {
            if (! startsWithMpegFrames (file))
                return nullptr;

            [[maybe_unused]] static const int initialised = mpg123_init();

            auto stream = std::unique_ptr<MpegStream> (new MpegStream());
            stream->io.file = &file;
            stream->io.stop = stop;

            int error = MPG123_OK;
            stream->handle = mpg123_new (nullptr, &error);

            if (stream->handle == nullptr)
                return nullptr;

            const long* rates = nullptr;
            std::size_t numRates = 0;
            mpg123_rates (&rates, &numRates);

            if (mpg123_param (stream->handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_FLOAT, 0.0) != MPG123_OK
                || mpg123_format_none (stream->handle) != MPG123_OK)
                return nullptr;

            for (std::size_t i = 0; i < numRates; ++i)
                mpg123_format (stream->handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

            if (mpg123_replace_reader_handle (stream->handle, mpegRead, mpegSeek, nullptr) != MPG123_OK
                || mpg123_open_handle (stream->handle, &stream->io) != MPG123_OK)
                return nullptr;

            // The format is known once the first frame is decoded: a stream without
            // one holds no audio we can read.
            if (! stream->decodeMore() || stream->numChannels < 1)
                return nullptr;

            return stream;
        }

        int read (float* const* destination, int count) override
        {
            int written = 0;

            while (written < count)
            {
                if (pending == decoded.size() / (std::size_t) numChannels && ! decodeMore())
                    break;

                const auto available = decoded.size() / (std::size_t) numChannels - pending;
                const int n = (int) std::min ((std::size_t) (count - written), available);

                for (int ch = 0; ch < numChannels; ++ch)
                    for (int i = 0; i < n; ++i)
                        destination[ch][written + i] = decoded[(pending + (std::size_t) i) * (std::size_t) numChannels + (std::size_t) ch];

                pending += (std::size_t) n;
                written += n;
            }

            return written;
        }

        bool failed() const override { return hasFailed; }
        bool stopped() const override { return io.stopped; }

    private:
        MpegStream() = default;

        /** Decodes the next frames into `decoded`; false at the end of the stream, on
            damage (then failed()) or when a stream changes its rate or layout midway,
            which is not one file's audio. */
        bool decodeMore()
        {
            decoded.resize (8 * 1152 * 2);
            pending = 0;

            for (;;)
            {
                if (ended)
                {
                    decoded.clear();
                    return false;
                }

                std::size_t bytes = 0;
                const int status = mpg123_read (handle, decoded.data(), decoded.size() * sizeof (float), &bytes);

                if (status == MPG123_NEW_FORMAT || (numChannels == 0 && bytes > 0))
                {
                    long rate = 0;
                    int channels = 0, encoding = 0;

                    if (mpg123_getformat (handle, &rate, &channels, &encoding) != MPG123_OK || encoding != MPG123_ENC_FLOAT_32
                        || channels < 1 || channels > 2 || rate <= 0
                        || (numChannels != 0 && (channels != numChannels || (double) rate != sampleRate)))
                    {
                        hasFailed = numChannels != 0;
                        ended = true;
                        continue;
                    }

                    numChannels = channels;
                    sampleRate = (double) rate;
                }

                if (status == MPG123_DONE)
                    ended = true;
                else if (status != MPG123_OK && status != MPG123_NEW_FORMAT)
                    ended = hasFailed = true;

                const auto frames = numChannels > 0 ? bytes / (sizeof (float) * (std::size_t) numChannels) : 0;

                if (frames > 0)
                {
                    decoded.resize (frames * (std::size_t) numChannels);
                    return true;
                }
            }
        }

        VirtualFile io;
        mpg123_handle* handle = nullptr;
        std::vector<float> decoded;
        std::size_t pending = 0; // frames of `decoded` already handed out
        bool ended = false, hasFailed = false;
    };

    //==============================================================================
    std::unique_ptr<DecodedStream> openStream (const OpenFile& file, Container container, const StopCheck* stop)
    {
        switch (container)
        {
            case Container::mpeg:
                return MpegStream::open (file, stop);
            case Container::ogg:
                return VorbisStream::open (file, stop);
            case Container::wave:
            case Container::aiff:
            case Container::flac:
                break;
        }

        return SndfileStream::open (file, container, stop);
    }

    /** Silence in place of every sample that is not finite or beyond the measurable
        range; the number replaced. */
    std::int64_t silenceUnmeasurable (float* const* channels, int numChannels, int count) noexcept
    {
        std::int64_t replaced = 0;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            for (int i = 0; i < count; ++i)
            {
                const bool measurable = std::abs (channels[ch][i]) <= AudioFileDecoder::largestMeasurableSample; // false for NaN

                if (! measurable)
                {
                    channels[ch][i] = 0.0f;
                    ++replaced;
                }
            }
        }

        return replaced;
    }

    //==============================================================================
    /** A reading of a loaded file: a fresh decoder over the file held open, giving its
        loaded length and no more. */
    class FileReader final : public SourceReader
    {
    public:
        FileReader (std::shared_ptr<const OpenFile> openFile, std::unique_ptr<DecodedStream> decoder, std::int64_t length)
            : file (std::move (openFile))
            , stream (std::move (decoder))
            , remaining (length)
            , hasFailed (stream == nullptr)
        {}

        int read (float* const* destination, int count) override
        {
            if (stream == nullptr || remaining <= 0 || count <= 0)
                return 0;

            const int wanted = (int) std::min ((std::int64_t) count, remaining);
            const int got = stream->read (destination, wanted);
            silenceUnmeasurable (destination, stream->numChannels, got);
            remaining -= got;

            if (got < wanted)
            {
                hasFailed = true;
                stream.reset();
            }

            return got;
        }

        bool failed() const override { return hasFailed; }

    private:
        std::shared_ptr<const OpenFile> file; // the decoder reads it
        std::unique_ptr<DecodedStream> stream;
        std::int64_t remaining;
        bool hasFailed;
    };

    class DecodedFile final : public SourceAudio
    {
    public:
        DecodedFile (std::shared_ptr<const OpenFile> openFile, Container kind, int channels, std::int64_t samples,
                     double rate, std::int64_t unmeasurable)
            : SourceAudio (channels, samples, rate, unmeasurable)
            , file (std::move (openFile))
            , container (kind)
        {}

        std::unique_ptr<SourceReader> createReader() const override
        {
            // A file changed in place since it was loaded is no longer the file whose
            // length and samples were counted.
            struct stat info {};

            if (::fstat (file->descriptor.get(), &info) != 0 || (std::int64_t) info.st_size != file->size)
                return std::make_unique<FileReader> (file, nullptr, 0);

            auto stream = openStream (*file, container, nullptr);

            if (stream != nullptr && (stream->numChannels != getNumChannels() || stream->sampleRate != getSampleRate()))
                stream.reset();

            return std::make_unique<FileReader> (file, std::move (stream), getNumSamples());
        }

    private:
        std::shared_ptr<const OpenFile> file;
        Container container;
    };
}

//==============================================================================
std::int64_t AudioFileDecoder::maximumSamplesAt (double sampleRate) noexcept
{
    if (! (sampleRate > 0.0))
        return 0;

    return (std::int64_t) std::min ((double) maximumSamplesPerChannel, std::floor (maximumSeconds * sampleRate));
}

bool AudioFileDecoder::admitsFormat (int numChannels, double sampleRate) noexcept
{
    return numChannels >= 1 && numChannels <= maximumChannels && sampleRate >= lowestSampleRate && sampleRate <= highestSampleRate;
}

AudioFileDecoder::Result AudioFileDecoder::load (const juce::File& file, const StopCheck& shouldStop)
{
    const auto path = file.getFullPathName().toStdString();

    if (path.empty())
        return {};

    auto opened = std::make_shared<OpenFile>();
    opened->descriptor = platform::FileDescriptor (platform::openRegularFile (path, O_RDONLY));
    struct stat info {};

    if (! opened->descriptor.isOpen() || ::fstat (opened->descriptor.get(), &info) != 0 || info.st_size <= 0)
        return {};

    opened->size = (std::int64_t) info.st_size;
    const auto container = containerOf (*opened);

    if (! container)
        return {};

    // A header that claims more samples than the whole file holds lies about the rest.
    if (*container == Container::wave || *container == Container::aiff)
        if (const auto claimed = declaredSampleBytes (*opened, *container); claimed && *claimed > (std::uint64_t) opened->size)
            return {};

    const auto* stop = shouldStop ? &shouldStop : nullptr;
    const auto stream = openStream (*opened, *container, stop);

    if (stream == nullptr || ! admitsFormat (stream->numChannels, stream->sampleRate))
        return {};

    const auto limit = maximumSamplesAt (stream->sampleRate);

    if (stream->declaredLength && *stream->declaredLength > limit)
        return {};

    // The read-through: the true length, the damage, and what no audio can hold.
    const int channels = stream->numChannels;
    juce::AudioBuffer<float> block (channels, blockSamples);
    std::int64_t length = 0, unmeasurable = 0;

    for (;;)
    {
        const int got = stream->read (block.getArrayOfWritePointers(), blockSamples);

        if (stream->stopped())
            return {};

        unmeasurable += silenceUnmeasurable (block.getArrayOfWritePointers(), channels, got);
        length += got;

        if (length > limit)
            return {};

        if (got < blockSamples)
            break;
    }

    Result result;

    if (length == 0)
        return result; // no sample: not a file we can read

    // A decoder that gave up, or samples that stop before the header's count (which a
    // compressed file states only for its reader to believe), is a damaged file.
    if (stream->failed() || (*container == Container::flac && stream->declaredLength && length < *stream->declaredLength))
    {
        result.outcome = Outcome::failed;
        return result;
    }

    result.outcome = Outcome::decoded;
    result.audio = std::make_shared<DecodedFile> (std::move (opened), *container, channels, length, stream->sampleRate, unmeasurable);
    return result;
}

} // namespace tonvo::processor
