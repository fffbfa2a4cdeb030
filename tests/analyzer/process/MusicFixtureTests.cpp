// Tempo and key of real music: pieces of known key and tempo, written as MIDI files and
// played by Debian's General MIDI soundfont through fluidsynth at 44.1, 48 and 96 kHz.
// The renders are kept beside the test binary, named after what they were made from.

#include "analyzer/keytempo/KeyTempoEstimation.h"
#include "tests/analyzer/MidiPieces.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using tonvo::analyzer::estimateKey;
using tonvo::analyzer::estimateTempo;
using tonvo::analyzer::KeyEstimate;
using tonvo::analyzer::TempoEstimate;

// POSIX leaves this declaration to the program; run() passes it on so that fluidsynth gets this
// process's environment.
extern char** environ;

using tonvo::test::MidiPiece;

namespace
{
    namespace fs = std::filesystem;

    const fs::path soundfont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
    constexpr double rates[] = { 44100.0, 48000.0, 96000.0 };

    struct Stereo
    {
        std::vector<float> left, right;
        double rate = 0.0;
    };

    /** The synthesiser is there (run-tests.sh installs it; CI insists on it). */
    bool haveRenderer()
    {
        const bool found = fs::exists (soundfont) && std::system ("command -v fluidsynth >/dev/null 2>&1") == 0;
        if (! found)
        {
            // Without the tools the tests skip, but with the variable set to exactly 1 a failure
            // is recorded first, so the gap cannot pass unnoticed.
            if (const char* required = std::getenv ("TONVO_REQUIRE_TEST_TOOLS"); required && std::string (required) == "1")
                ADD_FAILURE() << "fluidsynth or " << soundfont << " is missing";
        }
        return found;
    }

    // Each byte is XORed in before the multiplication, which wraps modulo 2^64. render() puts the
    // result in the file name, so a piece whose MIDI bytes change is rendered afresh.
    std::uint64_t fnv1a (const std::vector<std::uint8_t>& bytes, std::uint64_t hash = 1469598103934665603ull)
    {
        for (auto b : bytes)
            hash = (hash ^ b) * 1099511628211ull;
        return hash;
    }

    // Starts the program directly, with no shell, so paths with spaces need no quoting. The argv
    // pointers borrow from the arguments, which must outlive the spawn. True only on a normal exit
    // with code 0; death by a signal is a failure.
    bool run (const std::vector<std::string>& arguments)
    {
        std::vector<char*> argv;
        for (const auto& a : arguments)
            argv.push_back (const_cast<char*> (a.c_str()));
        argv.push_back (nullptr);

        pid_t child = 0;
        if (posix_spawnp (&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            return false;

        int status = 0;
        while (waitpid (child, &status, 0) < 0) {}
        return WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }

    /** A 16-bit PCM stereo WAV file as floats, or nothing when it is not one. */
    std::optional<Stereo> readWav (const fs::path& file)
    {
        std::ifstream in (file, std::ios::binary);
        std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        // The cast to uint8_t keeps a negative char from spreading its sign into the upper bits.
        // WAV is little-endian: the bytes 0x34 0x12 give 0x1234.
        auto u16 = [&] (std::size_t at) { return (unsigned) (std::uint8_t) bytes[at] | ((unsigned) (std::uint8_t) bytes[at + 1] << 8); };
        auto u32 = [&] (std::size_t at) { return u16 (at) | (u16 (at + 2) << 16); };

        if (bytes.size() < 12 || std::string (bytes.data(), 4) != "RIFF" || std::string (bytes.data() + 8, 4) != "WAVE")
            return std::nullopt;

        Stereo audio;
        unsigned channels = 0, bits = 0;

        // Walks the chunks, each a 4-byte id and a 4-byte size before its body. Unknown chunks are
        // stepped over; so is a data chunk that comes before fmt, since channels and bits are
        // still 0.
        for (std::size_t at = 12; at + 8 <= bytes.size();)
        {
            const std::string id (bytes.data() + at, 4);
            const std::size_t size = u32 (at + 4), body = at + 8;

            if (body + size > bytes.size())
                return std::nullopt;

            if (id == "fmt ")
            {
                channels = u16 (body + 2);
                audio.rate = u32 (body + 4);
                bits = u16 (body + 14);
            }
            else if (id == "data" && channels == 2 && bits == 16)
            {
                for (std::size_t i = body; i + 4 <= body + size; i += 4)
                {
                    // int16_t brings the sign back: 0x8000 becomes -32768 and so -1.0, while
                    // 0x7FFF ends just under 1.0.
                    audio.left.push_back ((float) (std::int16_t) u16 (i) / 32768.0f);
                    audio.right.push_back ((float) (std::int16_t) u16 (i + 2) / 32768.0f);
                }
                return audio;
            }

            // RIFF pads odd chunks to an even length: a body of 5 bytes is followed by one pad
            // byte.
            at = body + size + (size & 1);
        }

        return std::nullopt;
    }

    /** The piece played at the rate, rendered once and then read from the folder. */
    Stereo render (const MidiPiece& piece, double rate)
    {
        const fs::path folder = fs::path (TONVO_TEST_BINARY_DIR) / "music";
        fs::create_directories (folder);

        std::ostringstream stem;
        for (char c : piece.name)
            stem << (std::isalnum ((unsigned char) c) ? c : '-');
        stem << "-" << std::hex << fnv1a (piece.midi) << "-" << std::dec << (int) rate;
        const auto wav = folder / (stem.str() + ".wav");

        if (! fs::exists (wav))
        {
            const auto midi = folder / (stem.str() + ".mid");
            // The temporary stream is closed at the end of this statement, so the MIDI data has
            // left its buffer before fluidsynth opens the file.
            std::ofstream (midi, std::ios::binary).write ((const char*) piece.midi.data(), (std::streamsize) piece.midi.size());

            // Written under a name of this process, then moved: a parallel test may render it too.
            const auto partial = folder / (stem.str() + "." + std::to_string (getpid()) + ".wav");
            EXPECT_TRUE (run ({ "fluidsynth", "-n", "-i", "-q", "-g", "0.6", "-r", std::to_string ((int) rate), "-O", "s16",
                                "-T", "wav", "-F", partial.string(), soundfont.string(), midi.string() }))
                << piece.name;
            // Both names lie in one folder, so the rename takes effect in one step and another
            // process never sees a file still being written under the final name.
            fs::rename (partial, wav);
        }

        auto audio = readWav (wav);
        // More than 20 s is expected, at 44.1 kHz over 882000 samples a side. A failure here does
        // not stop the test: an unreadable file goes on as an empty Stereo with a rate of 0.
        EXPECT_TRUE (audio.has_value() && audio->rate == rate && audio->left.size() > (std::size_t) (20 * rate)) << wav;
        return audio.value_or (Stereo {});
    }

    TempoEstimate tempoOf (const Stereo& audio)
    {
        const float* channels[] = { audio.left.data(), audio.right.data() };
        return estimateTempo (channels, 2, (int) audio.left.size(), audio.rate);
    }

    KeyEstimate keyOf (const Stereo& audio)
    {
        const float* channels[] = { audio.left.data(), audio.right.data() };
        return estimateKey (channels, 2, (int) audio.left.size(), audio.rate);
    }

    // The limit itself counts as inside: for a target of 120 and a share of 0.02 it is 2.4, so 122
    // passes and 117.5 does not.
    bool within (double value, double target, double share) { return std::abs (value - target) <= share * target; }
}

TEST (MusicFixture, TempoIsWithinTwoPercentOnSevenOfEveryEightPieces)
{
    if (! haveRenderer())
        GTEST_SKIP() << "fluidsynth and fluid-soundfont-gm are not installed";

    const auto pieces = tonvo::test::midiPieces();

    for (double rate : rates)
    {
        int right = 0, octaveOff = 0;
        std::ostringstream table;

        for (const auto& piece : pieces)
        {
            const auto tempo = tempoOf (render (piece, rate));
            const bool exact = tempo.valid && within (tempo.bpm, piece.bpm, 0.02);
            // Double or half the true tempo, such as 180 or 45 for 90 BPM, is reported on its own
            // and does not count as right.
            const bool octave = tempo.valid && (within (tempo.bpm, 2.0 * piece.bpm, 0.02) || within (tempo.bpm, 0.5 * piece.bpm, 0.02));
            right += exact ? 1 : 0;
            octaveOff += octave ? 1 : 0;
            table << "  " << piece.name << ": " << tempo.bpm << " BPM, confidence " << tempo.confidence
                  << (exact ? "" : octave ? "  (octave off)" : "  (wrong)") << "\n";
        }

        std::cout << "tempo at " << rate << " Hz: " << right << " of " << pieces.size() << " within 2 %, "
                  << octaveOff << " an octave off\n" << table.str();
        EXPECT_GE (right, 7) << "at " << rate << " Hz\n" << table.str();
    }
}

TEST (MusicFixture, KeyIsExactOnSevenOfEightPiecesAndTheSameAtEveryRate)
{
    if (! haveRenderer())
        GTEST_SKIP() << "fluidsynth and fluid-soundfont-gm are not installed";

    const auto pieces = tonvo::test::midiPieces();
    // Counts start at 0 on first use; the keys are the very doubles in rates, so exact lookup
    // works.
    std::map<double, int> right;

    for (const auto& piece : pieces)
    {
        std::vector<std::string> names;

        for (double rate : rates)
        {
            const auto key = keyOf (render (piece, rate));
            names.push_back (key.keyName);
            right[rate] += key.keyName == piece.keyName ? 1 : 0;
        }

        std::cout << "  " << piece.name << ": " << names[0] << " / " << names[1] << " / " << names[2] << "\n";
        // The names follow the order of rates, so 48 kHz at index 1 is the common reference. A key
        // that is wrong but equal at every rate passes here and tells only in the count below.
        EXPECT_EQ (names[0], names[1]) << piece.name << " at 44.1 and 48 kHz";
        EXPECT_EQ (names[2], names[1]) << piece.name << " at 96 and 48 kHz";
    }

    for (double rate : rates)
        EXPECT_GE (right[rate], 7) << "at " << rate << " Hz";
}
