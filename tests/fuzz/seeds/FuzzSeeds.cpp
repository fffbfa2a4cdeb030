// Writes the seed corpora of the fuzz targets: valid inputs made by the product's own
// writers (and the framework's, where the product uses them), one folder per target.
//
//     tonvo_fuzz_seeds <corpus folder> <built-in tolerance JSON> <stored tolerance file>
#include "../FuzzSandbox.h"

#include "platform/trace/ChainReaderFormat.h"
#include "processor/SavedState.h"
#include "processor/SettingsStore.h"
#include "processor/SourceLibrary.h"
#include "processor/state/SessionState.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

using tonvo::platform::ChainTraceRecord;

namespace
{
    namespace fs = std::filesystem;

    // Creates the folder on demand and truncates, so a second run replaces seeds of the same name.
    // The size is passed explicitly because most seeds are binary and may hold zero bytes.
    void put (const fs::path& folder, const std::string& name, const void* data, std::size_t size)
    {
        fs::create_directories (folder);
        std::ofstream out (folder / name, std::ios::binary | std::ios::trunc);
        out.write (static_cast<const char*> (data), (std::streamsize) size);
    }

    // Takes the length from the string rather than from a terminator, so zero bytes inside the
    // text reach the file.
    void put (const fs::path& folder, const std::string& name, const std::string& text)
    {
        put (folder, name, text.data(), text.size());
    }

    // Reads in binary so that no byte is translated. A file that cannot be opened gives an empty
    // string, not an error.
    std::string contentsOf (const fs::path& file)
    {
        std::ifstream in (file, std::ios::binary);
        return std::string (std::istreambuf_iterator<char> (in), {});
    }

    //==============================================================================
    void settingsSeeds (const fs::path& folder)
    {
        using tonvo::processor::SettingsStore;

        // The values mix integers, a fraction, text and booleans, so the seed holds an entry of
        // each type.
        SettingsStore::writeAll ({ { "colour_scheme", 2 }, { "font_scale", 1.25 }, { "skill_level", "Expert" },
                                   { "spoken_language", "Deutsch" }, { "ai_model", "model-x" },
                                   { "shown_walkthrough", true }, { "notice_off_update", true },
                                   { "tol_cached_version", "2026.12.1" }, { "training_consent_ts", "1766800000000" } });
        // Read back from disk, so the seed is the exact bytes the store saved and not a copy of
        // the format kept here.
        put (folder, "settings", contentsOf (SettingsStore::settingsFile().getFullPathName().toStdString()));

        // A value that is itself XML is kept as the entry's child element.
        SettingsStore::write ("ai_model", "<model name=\"x\"><size>7</size></model>");
        put (folder, "settings-xml-value", contentsOf (SettingsStore::settingsFile().getFullPathName().toStdString()));
    }

    // Builds a filled state by hand, passes it through the product's restore and write, and keeps
    // only what comes out. A second seed comes from a session and library that were never filled.
    void mainStateSeeds (const fs::path& folder)
    {
        juce::XmlElement xml ("TONVOState");
        xml.setAttribute ("genre", "Tech House");
        xml.setAttribute ("skillLevel", "Expert");
        xml.setAttribute ("sessionId", "0123456789abcdef0123456789abcdef");
        // The literal is split after \x1f because a hex escape takes every hex digit that follows:
        // unsplit, the "a" of "assistant" would become part of the escape.
        xml.setAttribute ("chatHistory", juce::String ("user: how loud?\x1f" "assistant: -9 LUFS & <fine>\x1f"));
        xml.setAttribute ("dismissedAdvice", "mud");
        xml.setAttribute ("baselineStem0", "Kick: -12 LUFS");
        xml.setAttribute ("baselineMaster", "Master: -9 LUFS");
        xml.setAttribute ("stemTypeOverride3", "vocal");
        xml.setAttribute ("refPath0", "/music/reference.wav");
        xml.setAttribute ("refNote0", "Caf\xc3\xa9 mix");
        xml.setAttribute ("refBpm0", 124.0);
        xml.setAttribute ("refKey0", "A minor");
        xml.setAttribute ("refLufsST0", -8.25);
        xml.setAttribute ("refDcOff0", 1.5e-7);
        xml.setAttribute ("refSpecFrames0", 240);
        xml.setAttribute ("refValidity0", "1048575");
        xml.setAttribute ("stemPath1", "/music/stems/bass.aif");
        xml.setAttribute ("stemName1", "Bass");
        xml.setAttribute ("stemLoaded1", "1");
        xml.setAttribute ("stemSr1", 48000.0);
        xml.setAttribute ("stemAnalyzed1", "1");
        xml.setAttribute ("stemLufsST1", -14.0);
        xml.setAttribute ("stemDbAir1", -40.5);

        juce::MemoryBlock handMade;
        // Wraps the XML in the framework's binary header, which its reader checks before it parses
        // the text.
        juce::AudioProcessor::copyXmlToBinary (xml, handMade);

        // What the product writes after restoring it.
        tonvo::processor::SessionState session;
        tonvo::processor::SourceLibrary sources;
        tonvo::processor::SavedState::restore (session, sources, handMade.getData(), (int) handMade.getSize());
        juce::MemoryBlock written;
        tonvo::processor::SavedState::write (session, sources, written);
        put (folder, "state", written.getData(), written.getSize());

        // Default-constructed objects give the smallest state the product's writer produces, a
        // short starting point beside the full one.
        tonvo::processor::SessionState fresh;
        tonvo::processor::SourceLibrary empty;
        juce::MemoryBlock minimal;
        tonvo::processor::SavedState::write (fresh, empty, minimal);
        put (folder, "state-minimal", minimal.getData(), minimal.getSize());
    }

    // Writes one seed for a slot number and one for -1, named "reader-4" and "reader--1". The
    // element and attribute names here must be kept in step with the Reader's own writer.
    void readerStateSeeds (const fs::path& folder)
    {
        // What ReaderAudioProcessor::getStateInformation writes.
        for (const auto& [slot, name] : { std::pair ("4", "Kick"), std::pair ("-1", "Caf\xc3\xa9 & <Bass>") })
        {
            juce::XmlElement xml ("TONVOReaderState");
            xml.setAttribute ("slot", slot);
            // Decoded as UTF-8 so that the bytes c3 a9 become one accented letter. The "&" and
            // "<>" of the second name make the XML writer escape them.
            xml.setAttribute ("name", juce::String::fromUTF8 (name));
            juce::MemoryBlock block;
            juce::AudioProcessor::copyXmlToBinary (xml, block);
            put (folder, std::string ("reader-") + slot, block.getData(), block.getSize());
        }
    }

    // Builds the whole file as one string: the header line, three records, then a drop line. The
    // product's own append functions format the lines, so the seed follows any change to the
    // format.
    void chainTraceSeeds (const fs::path& folder)
    {
        std::string text (tonvo::platform::chainReaderHeaderLine);
        text += '\n';

        for (int i = 0; i < 3; ++i)
        {
            // A fresh record each time, so no text from the previous one is left in its character
            // arrays. The three differ in stamp, source, value and sequence: the values are -9.25,
            // -10.25 and -11.25, the sequences 10, 11 and 12.
            ChainTraceRecord record;
            record.generation = 7;
            record.stamp = 1234567890123ull + (std::uint64_t) i;
            record.hop = (std::uint8_t) (i % 2);
            // Bounded by the size of the array itself, so a longer text would be cut and still end
            // in a zero.
            std::snprintf (record.source, sizeof (record.source), "chip:%d", i + 1);
            std::snprintf (record.metric, sizeof (record.metric), "%s", i == 0 ? "lufs_integrated" : "true_peak");
            std::snprintf (record.unit, sizeof (record.unit), "%s", i == 0 ? "LUFS" : "dBTP");
            record.value = -9.25 - i;
            record.sequence = (std::uint32_t) (10 + i);
            tonvo::platform::appendChainReaderLine (text, record);
        }

        tonvo::platform::appendChainReaderDropLine (text, 3);
        put (folder, "chain_reader.tsv", text);
    }

    // Parses the JSON and trims it in place. Objects inside a juce::var are shared by reference,
    // so removing a property through a DynamicObject pointer changes the document that is written
    // at the end.
    void toleranceSeeds (const fs::path& folder, const fs::path& json, const fs::path& stored)
    {
        // The stored file as shipped (first byte even: taken as the file itself).
        put (folder, "stored", "\x00" + contentsOf (stored));

        // The JSON text (first byte odd), cut down to three profiles of the default
        // genre, two members of each other table and no comments (about 8 KB), so
        // that runs stay fast.
        auto document = juce::JSON::parse (juce::String (contentsOf (json)));
        const auto keep = document["default_genre"].toString();

        // A std::function and not a plain lambda, because the body calls itself by name. Strings,
        // numbers and other plain values match neither branch and end the recursion.
        std::function<void (const juce::var&)> dropComments = [&] (const juce::var& value)
        {
            if (auto* object = value.getDynamicObject())
            {
                // Removed before the loop starts, since removing a property while its own set is
                // being iterated would upset the iteration.
                object->removeProperty ("_comment");

                for (const auto& property : object->getProperties())
                    dropComments (property.value);
            }
            else if (auto* array = value.getArray())
            {
                for (const auto& element : *array)
                    dropComments (element);
            }
        };

        // Must run before the trimming: otherwise a "_comment" among the first two members of a
        // table would take the place of a real one.
        dropComments (document);

        if (auto* object = document.getDynamicObject())
        {
            for (const auto& property : object->getProperties())
            {
                auto* table = property.value.getDynamicObject();

                // Plain values and arrays at the top level, "default_genre" among them, are kept
                // whole.
                if (table == nullptr)
                    continue;

                const bool genres = property.name.toString() == "genres";

                // Counts down so that a removal never shifts a member still to be visited. With
                // five members, indices 4, 3 and 2 go, and 1 and 0 stay.
                for (int i = table->getProperties().size(); --i >= 0;)
                {
                    const auto name = table->getProperties().getName (i);

                    // In "genres" the name decides, wherever the default genre stands; in other
                    // tables the position does.
                    if (genres ? name.toString() != keep : i >= 2)
                        table->removeProperty (name);
                }
            }
        }

        // The default genre's profiles: the master's, the mixing rules and one stem type.
        if (auto* profiles = document["genres"][juce::Identifier (keep)].getDynamicObject())
            for (int i = profiles->getProperties().size(); --i >= 0;)
                if (const auto name = profiles->getProperties().getName (i).toString();
                    name != "master" && name != "mixing_rules" && name != "kick")
                    profiles->removeProperty (name);

        put (folder, "json", "\x01" + juce::JSON::toString (document, true).toStdString());
    }

    void audioSeeds (const fs::path& folder)
    {
        // A short stereo tone in every format the framework writes, prefixed by the
        // extension byte of FuzzAudioFile.
        juce::AudioBuffer<float> tone (2, 2048);

        for (int i = 0; i < tone.getNumSamples(); ++i)
        {
            // At 44.1 kHz the steps of 0.05 and 0.11 radians give about 351 Hz and 772 Hz. With
            // different levels too, the two channels are never mere copies.
            tone.setSample (0, i, 0.5f * std::sin ((float) i * 0.05f));
            tone.setSample (1, i, 0.25f * std::sin ((float) i * 0.11f));
        }

        // A plain array is used because the unique_ptr member cannot be copied out of an
        // initializer list, as filling a vector that way would need. Both WAV kinds share a
        // selector, as they share an extension.
        struct Kind { char selector; const char* name; std::unique_ptr<juce::AudioFormat> format; int bits; };
        Kind kinds[] {
            { 0, "wav16", std::make_unique<juce::WavAudioFormat>(), 16 },
            { 0, "wav32f", std::make_unique<juce::WavAudioFormat>(), 32 },
            { 1, "aiff24", std::make_unique<juce::AiffAudioFormat>(), 24 },
            { 2, "flac16", std::make_unique<juce::FlacAudioFormat>(), 16 },
            { 3, "ogg", std::make_unique<juce::OggVorbisAudioFormat>(), 16 },
        };

        for (auto& kind : kinds)
        {
            // Declared outside the inner scope, which ends the writer's life before the block is
            // read: destroying the writer completes the file's header and flushes the stream into
            // the block.
            juce::MemoryBlock block;
            {
                auto* stream = new juce::MemoryOutputStream (block, false);
                std::unique_ptr<juce::AudioFormatWriter> writer (
                    kind.format->createWriterFor (stream, 44100.0, 2, kind.bits, {}, 0));

                if (writer == nullptr)
                {
                    // The writer owns the stream only once it has been created. When the format
                    // refuses these settings the stream is still ours to delete, and that format
                    // gets no seed.
                    delete stream;
                    continue;
                }

                writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
            }

            std::string bytes (1, kind.selector);
            bytes.append (static_cast<const char*> (block.getData()), block.getSize());
            put (folder, kind.name, bytes);
        }

        // The files that once broke the framework's readers (an extensible format chunk
        // cut short, a "bext" chunk claiming 1.9 GB) and headers at and beyond the
        // limits (8 channels at 768 kHz; a rate of 1,744,809,028 Hz), as .wav.
        put (folder, "extensible-cut", std::string ("\x00RIFF\x92\x81\x00\x00WAVEfmt \x28\x00\x00\x00\xfe\xff\x01\x44", 25));
        // The length is given because the literal holds zero bytes. The last four bytes, read
        // little-endian, are 0x74a36d66: a chunk size of 1,956,867,430 with nothing behind it.
        put (folder, "bext-huge", std::string ("\x00RIFF\x92\x81\x00\x00WAVEbextfm\xa3\x74", 21));

        // Assembles a 16-bit PCM file byte by byte, so the header can carry rates and channel
        // counts without a framework writer having to accept them. It starts with the zero
        // selector byte for .wav.
        const auto waveOf = [] (int channels, std::uint32_t rate, int frames)
        {
            const auto dataBytes = (std::uint32_t) (frames * channels * 2);
            std::string b (1, '\0');
            // Low byte first, as RIFF requires; bits above the sixteenth are dropped.
            const auto put16 = [&b] (std::uint32_t v)
            {
                b.push_back ((char) v);
                b.push_back ((char) (v >> 8));
            };
            const auto put32 = [&] (std::uint32_t v)
            {
                put16 (v & 0xffff);
                put16 (v >> 16);
            };
            b += "RIFF";
            // The RIFF size counts all that follows it: 4 bytes for "WAVE", 24 for the format
            // chunk and 8 for the data chunk's header make 36, plus the samples.
            put32 (36 + dataBytes);
            b += "WAVEfmt ";
            put32 (16);
            put16 (1);
            put16 ((std::uint32_t) channels);
            put32 (rate);
            // Bytes per second, multiplied in 64 bits before the cast. Both calls below fit in 32
            // bits: 12,288,000 and 3,489,618,056.
            put32 ((std::uint32_t) ((std::uint64_t) rate * (std::uint64_t) channels * 2));
            put16 ((std::uint32_t) channels * 2);
            put16 (16);
            b += "data";
            put32 (dataBytes);

            // One counter runs over the interleaved samples. A negative sample is sign-extended by
            // the casts, and put16 keeps its low 16 bits, so -1 is stored as ff ff.
            for (int i = 0; i < frames * channels; ++i)
                put16 ((std::uint32_t) (std::int16_t) (8000.0 * std::sin (i * 0.07)));

            return b;
        };

        put (folder, "eight-at-768k", waveOf (8, 768000, 256));
        put (folder, "fast-rate", waveOf (1, 1'744'809'028u, 64));
    }

    void replySeeds (const fs::path& folder)
    {
        put (folder, "answer", R"({"id":"chatcmpl-1","object":"chat.completion","choices":[{"index":0,"message":)"
                               R"({"role":"assistant","content":"Your mix sits at -9.2 LUFS \u2014 fine."},"finish_reason":"stop"}],)"
                               R"("record_id":"rec-42","usage":{"prompt_tokens":10,"completion_tokens":5}})");
        // The "details" array mixes text, an object holding a null, a number with an exponent and
        // a boolean, so one seed reaches several value types.
        put (folder, "error", R"({"error":{"message":"payload rejected","type":"invalid_request"},)"
                              R"("details":["band sub missing",{"field":"lufs","reason":null},3.5e2,true]})");
    }
}

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: tonvo_fuzz_seeds <corpus folder> <tolerances.json> <tolerances_current.dat>\n");
        return 2;
    }

    // Must come before the first seed: settingsSeeds saves through the real settings store, which
    // would otherwise write to the user's own settings file.
    tonvo::fuzz::enterSandbox();
    const fs::path corpus (argv[1]);

    settingsSeeds (corpus / "settings_file");
    mainStateSeeds (corpus / "main_state");
    readerStateSeeds (corpus / "reader_state");
    chainTraceSeeds (corpus / "chain_trace");
    toleranceSeeds (corpus / "tolerance_document", argv[2], argv[3]);
    audioSeeds (corpus / "audio_file");
    replySeeds (corpus / "advice_reply");
    return 0;
}
