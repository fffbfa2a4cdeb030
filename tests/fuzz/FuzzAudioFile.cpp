// Stem and reference audio files through the decoder the file sources use. The first
// byte picks the file name's extension, and with it the formats tried first.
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

    static tonvo::processor::AudioFileDecoder decoder;
    const auto result = decoder.decode (file);
    file.deleteFile();
    return result.audio.getNumChannels() < 0 ? 1 : 0;
}
