// Damaged saved state: truncated, bit-flipped and random bytes must restore without a
// crash (this suite also runs under the address and undefined-behaviour sanitizers)
// and without touching what they do not validly carry.

#include "processor/SavedState.h"

#include "tests/processor/AudioFileFixtures.h"
#include "tests/processor/PostedMessages.h"
#include "tests/processor/ProcessorTestAccess.h"
#include "tests/processor/ProcessorTestRig.h"
#include "tests/processor/SavedAnalysisFields.h"
#include "tests/processor/SlotAudio.h"

#include <gtest/gtest.h>

#include <cmath>

using tonvo::processor::AudioAnalysis;

using tonvo::processor::SessionRecord;
using tonvo::test::AudioFileFixtures;
using tonvo::test::ProcessorTestAccess;
using tonvo::test::ProcessorRig;

namespace
{
    /** What a restore may change in one slot, as seen from outside. */
    struct SlotView
    {
        juce::StringArray texts;        // path, display name or note, key
        std::vector<float> values;      // flags, audio shape and first sample, rate, tempo, saved analysis

        // Compares the floats exactly, with no tolerance, because an untouched slot must keep its
        // very values. A NaN would make a slot differ even from itself.
        bool operator== (const SlotView&) const = default;
    };

    // Serves references and stems alike: what both have is read from the slot, while label, tempo
    // and key are passed in because the two kinds name them differently or lack them.
    template <typename Slot>
    SlotView viewOf (const Slot& slot, const juce::String& label, float bpm, const juce::String& key)
    {
        SlotView view;
        view.texts = { slot.filePath, label, key };
        const auto& audio = tonvo::test::audioOf (slot.audio);
        // Sample 1 stands for the content, since a sine that starts at zero phase has 0 at index 0
        // whatever its frequency. Audio with fewer than two samples gives 0 instead of a read out
        // of range.
        view.values = { (float) slot.loaded, (float) slot.analysed, (float) audio.getNumChannels(),
                        (float) audio.getNumSamples(), audio.getNumSamples() > 1 ? audio.getSample (0, 1) : 0.0f,
                        (float) slot.sampleRate, bpm };
        const auto fields = tonvo::test::savedFields (slot.analysis);
        view.values.insert (view.values.end(), fields.begin(), fields.end());
        return view;
    }

    // A snapshot of the session and the slots. It holds copies, so one taken before a restore can
    // be compared with one taken after it.
    struct ProcessorView
    {
        juce::StringArray session;
        std::vector<SlotView> references, stems;

        bool operator== (const ProcessorView&) const = default;
    };

    ProcessorView viewOf (TonvoAudioProcessor& processor)
    {
        ProcessorView view;
        {
            const auto session = processor.session().getRecord();
            // Each list is joined into one entry, which keeps the positions fixed: eight entries
            // here, then one for each stem type below.
            view.session = { session.genreAndSkill.genre, session.genreAndSkill.skillLevel, session.sessionId,
                             session.conversation.chatHistory.joinIntoString ("\n"),
                             session.conversation.dismissedAdvice.joinIntoString ("\n"),
                             session.baselineStems.joinIntoString ("\n"), session.baselineFullMix, session.baselineMaster };

            for (const auto& type : session.stemTypeOverrides)
                view.session.add (type);
        }

        for (const auto& reference : processor.sources().getReferenceSlots())
            view.references.push_back (viewOf (reference, reference.note, reference.bpm, reference.keyName));

        // The view takes no tempo or key from a stem, so both get constants that compare equal.
        for (const auto& stem : processor.sources().getStemSlots())
            view.stems.push_back (viewOf (stem, stem.displayName, 0.0f, {}));

        return view;
    }

    /** Values no restore may ever leave, whatever the bytes held. */
    void expectSoundValues (TonvoAudioProcessor& processor, const std::string& variant)
    {
        {
            const auto session = processor.session().getRecord();
            // Holds after any bytes, because an id that is missing or malformed is replaced by a
            // newly created one.
            EXPECT_EQ (session.sessionId.length(), 32) << variant;
            EXPECT_TRUE (session.sessionId.containsOnly ("0123456789abcdef")) << variant;
            // The list is empty in the held state and has exactly 32 entries after a restore, so
            // another size would mean a restore that stopped halfway.
            EXPECT_TRUE (session.baselineStems.isEmpty() || session.baselineStems.size() == 32) << variant;
        }

        auto check = [&] (const AudioAnalysis& analysis) {
            for (float value : tonvo::test::savedFields (analysis))
                EXPECT_TRUE (std::isfinite (value)) << variant;

            // Bits above the twenty known ones must have been masked away.
            EXPECT_EQ (analysis.validityMask & ~0xfffffull, 0u) << variant;
            // The count is stored as a signed number, so it may not pass the largest 32-bit one.
            EXPECT_LE (analysis.spectralFrames, 0x7fffffffu) << variant;
        };

        for (const auto& reference : processor.sources().getReferenceSlots())
        {
            check (reference.analysis);
            // The tempo is not among the saved analysis fields, so the check above does not cover
            // it; the same goes for a stem's rate below.
            EXPECT_TRUE (std::isfinite (reference.bpm)) << variant;
        }

        for (const auto& stem : processor.sources().getStemSlots())
        {
            check (stem.analysis);
            EXPECT_TRUE (std::isfinite (stem.sampleRate)) << variant;
        }
    }

    /** A processor whose every restorable member holds something of its own. */
    class FuzzTarget
    {
    public:
        // The held file has two channels and 4800 frames at 48 kHz, the file named in the fuzzed
        // state one channel and 2400 frames at 44.1 kHz. The shape of the audio therefore shows
        // which of them a slot holds.
        FuzzTarget()
        {
            loadedFile = AudioFileFixtures::file ("held.wav");
            EXPECT_TRUE (AudioFileFixtures::write (loadedFile, AudioFileFixtures::sine (2, 4800, 48000.0, 200.0), 48000.0));
        }

        // Brings the processor back to the held state before each variant. The files are loaded
        // first and the slot fields written last, because a load leaves a slot unanalysed.
        TonvoAudioProcessor& reset()
        {
            auto& processor = *rig.processor;
            ProcessorTestAccess::editSession (processor.session(), [] (SessionRecord& session)
            {
                session.genreAndSkill = { "Jazz", "Intermediate" };
                // A well-formed id, so a restore that rejects its bytes has none to create and the
                // session must come out unchanged.
                session.sessionId = "0123456789abcdef0123456789abcdef";
                session.conversation = { { "MSG|held" }, { "held" } };
                // Left empty on purpose: a restore that runs fills it to 32 entries.
                session.baselineStems.clear();
                session.baselineFullMix = "held";
                session.baselineMaster = "held";
                session.stemTypeOverrides.fill ("Held");
            });

            // Decoded again only where a restore or a job replaced the held file.
            const auto held = loadedFile.getFullPathName();

            for (int k = 0; k < 3; ++k)
                if (! isHeld (processor.sources().getReferenceSlot (k)))
                {
                    EXPECT_TRUE (processor.loadReferenceFile (k, held));
                }

            for (int i = 0; i < 32; ++i)
                if (! isHeld (processor.sources().getStemSlot (i)))
                {
                    EXPECT_TRUE (processor.loadStemFile (i, held));
                }

            // The fields are written for each slot, also where the held file stayed, since a
            // restore may have changed them without replacing the audio.
            ProcessorTestAccess::editSlots (processor.sources(), [] (auto& stems, auto& references)
            {
                for (auto& reference : references)
                {
                    reference.note = "held note";
                    reference.analysed = true;
                    reference.analysis = tonvo::test::recognisableAnalysis (-30.0f);
                    reference.bpm = 90.0f;
                    reference.keyName = "D minor";
                }

                for (auto& stem : stems)
                {
                    stem.displayName = "Held";
                    stem.analysed = true;
                    stem.analysis = tonvo::test::recognisableAnalysis (-40.0f);
                }
            });

            return processor;
        }

        TonvoAudioProcessor& processor() { return *rig.processor; }

    private:
        // The path alone is not enough: a slot can name the file without having its audio, or with
        // audio of another length.
        template <typename Slot>
        bool isHeld (const Slot& slot) const
        {
            return slot.loaded && slot.filePath == loadedFile.getFullPathName() && tonvo::test::audioOf (slot.audio).getNumSamples() == 4800;
        }

        ProcessorRig rig;
        juce::File loadedFile;
    };

    /** A state using every attribute, with files that exist (so the jobs have work). */
    juce::MemoryBlock richState()
    {
        // The state comes from a processor of its own, which is gone when this returns. The file
        // stays on disk, so restored variants that still name it can load it.
        ProcessorRig rig;
        auto& source = *rig.processor;
        const auto file = AudioFileFixtures::file ("saved.wav");
        EXPECT_TRUE (AudioFileFixtures::write (file, AudioFileFixtures::sine (1, 2400, 44100.0, 500.0), 44100.0));

        ProcessorTestAccess::editSession (source.session(), [] (SessionRecord& session)
        {
            session.genreAndSkill = { "Hip-Hop", "Expert" };
            // The lines hold what a writer must take care of: an empty entry and characters that
            // XML escapes.
            session.conversation.chatHistory = { "CTX|full_mix", "MSG|assistant|Cut 300 Hz & <check>", "", "DIS|boxy" };
            session.conversation.dismissedAdvice = { "boxy", "" };
            for (int i = 0; i < 32; ++i)
                session.baselineStems.add ("baseline " + juce::String (i));
            session.baselineFullMix = "mix";
            session.baselineMaster = "master";
            // Slots 0, 5 and so on up to 30 get a type, seven in all; the others stay without one.
            for (int i = 0; i < 32; i += 5)
                session.stemTypeOverrides[(size_t) i] = "Kick";
        });

        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE (source.loadReferenceFile (k, file.getFullPathName()));

        for (int i = 0; i < 32; i += 3)
            EXPECT_TRUE (source.loadStemFile (i, file.getFullPathName()));

        ProcessorTestAccess::editSlots (source.sources(), [] (auto& stems, auto& references)
        {
            // Just one of the three references is analysed, so the state holds both forms, with
            // and without metrics.
            references[1].analysed = true;
            references[1].analysis = tonvo::test::recognisableAnalysis (-8.0f);
            references[1].bpm = 174.0f;
            references[1].keyName = "E minor";

            // Slots 0, 6 and so on up to 30. Each is also a multiple of 3 and so was loaded above,
            // which leaves loaded stems with and without an analysis. The base falls with the
            // slot: slot 30 gets -42, so swapped slots would show.
            for (int i = 0; i < 32; i += 6)
            {
                stems[(size_t) i].analysed = true;
                stems[(size_t) i].analysis = tonvo::test::recognisableAnalysis (-12.0f - (float) i);
            }
        });

        juce::MemoryBlock block;
        source.getStateInformation (block);
        return block;
    }

    /** Restores the variant and checks it changed only what it validly carries. */
    void restoreVariant (FuzzTarget& target, const void* data, size_t size, const std::string& variant)
    {
        // The order matters: the view before must show the freshly held state, and the view after
        // must be taken before a later job result can change a slot.
        auto& processor = target.reset();
        const auto before = viewOf (processor);
        // The same reader the state format uses tells what the damaged bytes still carry, so the
        // expectations below follow from the variant itself.
        const auto parsed = tonvo::processor::SavedState::readFramedXml (data, (int) size);

        processor.setStateInformation (data, (int) size);
        const auto after = viewOf (processor);
        expectSoundValues (processor, variant);

        // Unreadable bytes or another root element must leave the session and all slots as they
        // were.
        if (parsed == nullptr || ! parsed->hasTagName ("TONVOState"))
        {
            EXPECT_EQ (after, before) << variant;
            return;
        }

        // From here the state counts as ours, and the session is not compared because absent
        // attributes take their defaults. A slot is different: without a path it must not be
        // touched at all.
        for (int k = 0; k < 3; ++k)
        {
            if (parsed->getStringAttribute ("refPath" + juce::String (k)).isEmpty())
            {
                EXPECT_EQ (after.references[(size_t) k], before.references[(size_t) k]) << variant << " reference " << k;
            }
        }

        for (int i = 0; i < 32; ++i)
        {
            if (parsed->getStringAttribute ("stemPath" + juce::String (i)).isEmpty())
            {
                EXPECT_EQ (after.stems[(size_t) i], before.stems[(size_t) i]) << variant << " stem " << i;
            }
        }
    }
}

//==============================================================================
TEST (SavedStateFuzz, TruncatedBitFlippedAndRandomBytesRestoreSafely)
{
    const auto state = richState();
    const auto* original = static_cast<const std::uint8_t*> (state.getData());
    FuzzTarget target;
    // The fixed seed gives the same variants on each run, so the name in a failure message is
    // enough to find its bytes again.
    juce::Random random (20261221);
    int variants = 0;

    // Each variant goes into the same target, which is reset first, so building a processor is
    // paid for once.
    auto run = [&] (const std::vector<std::uint8_t>& bytes, const std::string& name) {
        restoreVariant (target, bytes.data(), bytes.size(), name);

        // The reload jobs of restored variants end now and then and their results
        // reach the message thread, as they would between two host calls.
        if (++variants % 64 == 0)
            tonvo::test::finishProcessorJobs (target.processor());
    };

    // Every cut of the header and the first attributes, then cuts across the rest.
    for (size_t length = 0; length <= state.getSize(); length += (length < 256 ? 1 : 97))
        run ({ original, original + length }, "cut to " + std::to_string (length));

    // Flips: one bit anywhere, then bursts of a few.
    for (int i = 0; i < 1500; ++i)
    {
        std::vector<std::uint8_t> bytes (original, original + state.getSize());
        // The first 500 variants flip one bit, the rest one to eight. Two flips can meet on the
        // same bit and cancel out.
        const int flips = i < 500 ? 1 : 1 + random.nextInt (8);

        for (int f = 0; f < flips; ++f)
            bytes[(size_t) random.nextInt ((int) bytes.size())] ^= (std::uint8_t) (1u << random.nextInt (8));

        run (bytes, "flips " + std::to_string (i));
    }

    // Inside the text: characters replaced by ones that matter to XML and numbers.
    const char special[] = "<>&\"'=/;#x0123456789-.eE \x1f\xc3\xff";

    for (int i = 0; i < 500; ++i)
    {
        std::vector<std::uint8_t> bytes (original, original + state.getSize());

        // The limit is drawn again on each pass, so one to four bytes are replaced, with fewer for
        // some variants than a single draw would give. Positions run from 8 to the last but one,
        // which spares the header and the closing zero and keeps the damage in the text. The zero
        // that ends the list of characters is never picked.
        for (int r = 0; r < 1 + random.nextInt (4); ++r)
            bytes[8 + (size_t) random.nextInt ((int) bytes.size() - 9)] = (std::uint8_t) special[random.nextInt ((int) sizeof (special) - 1)];

        run (bytes, "replaced " + std::to_string (i));
    }

    // Random bytes, bare and behind a valid framing header with any claimed length.
    for (int i = 0; i < 400; ++i)
    {
        // Sizes run from 0 to 2999, so an empty block is among the possible ones.
        std::vector<std::uint8_t> bytes ((size_t) random.nextInt (3000));

        for (auto& byte : bytes)
            byte = (std::uint8_t) random.nextInt (256);

        // Every second block gets the header, unless it is too short to hold its eight bytes.
        if (i % 2 == 1 && bytes.size() >= 8)
        {
            std::memcpy (bytes.data(), "VC2!", 4);
            // Any 32-bit pattern can come up, so the claimed length may be shorter than the block,
            // far longer, or negative when read as signed.
            const std::uint32_t claimed = (std::uint32_t) random.nextInt();
            std::memcpy (bytes.data() + 4, &claimed, 4);
        }

        run (bytes, "random " + std::to_string (i));
    }

    // The number of variants need not be a multiple of 64, so jobs may still be waiting. They are
    // run to their end here, while the target exists.
    tonvo::test::finishProcessorJobs (target.processor());
}
