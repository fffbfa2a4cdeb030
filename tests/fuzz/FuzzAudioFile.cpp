// Stem and reference audio files through the decoder the file sources use: the load's
// read-through, then a second reading as a report makes it. The first byte picks the
// file name's extension (which must not matter: the first bytes tell the format).
#include "FuzzSandbox.h"

#include "processor/AudioFileDecoder.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace
{
    std::filesystem::path folder;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    folder = tonvo::fuzz::enterSandbox() / "tmp";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    static constexpr const char* extensions[] { ".wav", ".aif", ".flac", ".ogg", ".mp3", ".aiff", ".wave", ".bin" };
    const auto* extension = extensions[data[0] % std::size (extensions)];
    const juce::File file ((folder / (std::string ("input") + extension)).string());

    if (! file.replaceWithData (data + 1, size - 1))
        return 0;

    const auto result = tonvo::processor::AudioFileDecoder::load (file);
    std::int64_t read = 0;

    if (result.audio != nullptr)
        tonvo::processor::readSourceInBlocks (*result.audio, 4096, [&read] (const float* const*, int, std::int64_t, int n)
                                              { read += n; });

    file.deleteFile();
    return read < 0 ? 1 : 0;
}
