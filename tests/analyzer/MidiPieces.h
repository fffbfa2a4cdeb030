/*
 * Composes short pieces from pattern tables and encodes them as Standard MIDI File bytes in
 * memory. midiPieces() holds the grooves and hands each with a key, tempo and chord progression to
 * build(), which turns scale steps into MIDI keys and adds the notes to a MidiFileWriter. The
 * writer only collects events; bytes() sorts and encodes them, so notes may be added in any order,
 * but tempo and notes must be in place before that call. Velocities come from a seeded generator,
 * so a piece has the same bytes on each run.
 */
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tonvo::test
{

//==============================================================================
/** A Standard MIDI File of one track (format 0), written from timed events. */
class MidiFileWriter
{
public:
    // The header stores this in 16 bits, and a set top bit would mean SMPTE time instead, so keep
    // it within 1 to 32767. build() also divides it by 4 for its sixteenths.
    explicit MidiFileWriter (int ticks = 480) : ticksPerQuarter (ticks) {}

    int ticksPerQuarterNote() const noexcept { return ticksPerQuarter; }

    void setTempo (double bpm) { tempoBpm = bpm; }

    // The channel is ORed into the status byte, so it must be 0 to 15. Sitting at tick 0 and not
    // being a note-on, the event sorts ahead of the notes that start there.
    void programChange (int channel, int program) { add (0, { (std::uint8_t) (0xc0 | channel), (std::uint8_t) program }); }

    /** A note from `tick` for `length` ticks. */
    void note (int channel, std::int64_t tick, std::int64_t length, int key, int velocity)
    {
        add (tick, { (std::uint8_t) (0x90 | channel), (std::uint8_t) key, (std::uint8_t) velocity });
        // At least one tick long: with length 0 the note-off would share the tick of its note-on,
        // sort before it and leave the note sounding.
        add (tick + std::max<std::int64_t> (1, length), { (std::uint8_t) (0x80 | channel), (std::uint8_t) key, 0 });
    }

    /** The file's bytes: header, tempo, the events in time order (note-offs before
        note-ons at the same tick), end of track. */
    std::vector<std::uint8_t> bytes() const
    {
        // Sorts a copy, which keeps the method const and lets notes be added and bytes() called
        // again.
        auto ordered = events;
        std::stable_sort (ordered.begin(), ordered.end(), [] (const Event& a, const Event& b)
        {
            // When a key ends at tick 480 and is struck again at 480, the release has to come
            // first, or it would cut off the new note. The stable sort keeps other ties in the
            // order they were added.
            const bool aOn = (a.data[0] & 0xf0) == 0x90, bOn = (b.data[0] & 0xf0) == 0x90;
            return a.tick != b.tick ? a.tick < b.tick : (! aOn && bOn);
        });

        std::vector<std::uint8_t> track;
        // Tempo is stored as microseconds per quarter note in three bytes: 120 BPM gives 500000,
        // written 07 A1 20. The BPM must be positive, and below about 3.6 the value no longer
        // fits.
        const auto microsPerQuarter = (std::uint32_t) std::llround (60.0e6 / tempoBpm);
        appendVariableLength (track, 0);
        track.insert (track.end(), { 0xff, 0x51, 0x03, (std::uint8_t) (microsPerQuarter >> 16),
                                     (std::uint8_t) (microsPerQuarter >> 8), (std::uint8_t) microsPerQuarter });
        std::int64_t now = 0;

        for (const auto& e : ordered)
        {
            // Times are stored as the distance from the previous event: ticks 0, 480, 480 become
            // 0, 480, 0. The sort above keeps the difference from going negative before the
            // unsigned cast.
            appendVariableLength (track, (std::uint32_t) (e.tick - now));
            track.insert (track.end(), e.data.begin(), e.data.end());
            now = e.tick;
        }

        appendVariableLength (track, 0);
        track.insert (track.end(), { 0xff, 0x2f, 0x00 });

        // Header length 6, format 0, one track, then the ticks per quarter. Numbers in the file
        // are big-endian, hence the shifts.
        std::vector<std::uint8_t> file { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1,
                                         (std::uint8_t) (ticksPerQuarter >> 8), (std::uint8_t) ticksPerQuarter,
                                         'M', 'T', 'r', 'k' };
        // The chunk length counts the track bytes including the end-of-track event, so it can only
        // be written once the track is complete.
        const auto size = (std::uint32_t) track.size();
        file.insert (file.end(), { (std::uint8_t) (size >> 24), (std::uint8_t) (size >> 16), (std::uint8_t) (size >> 8), (std::uint8_t) size });
        file.insert (file.end(), track.begin(), track.end());
        return file;
    }

private:
    struct Event { std::int64_t tick; std::vector<std::uint8_t> data; };

    int ticksPerQuarter;
    double tempoBpm = 120.0;
    std::vector<Event> events;

    void add (std::int64_t tick, std::vector<std::uint8_t> data) { events.push_back ({ tick, std::move (data) }); }

    static void appendVariableLength (std::vector<std::uint8_t>& out, std::uint32_t value)
    {
        // Seven bits per byte, so a 32-bit value needs five at most.
        std::uint8_t bytes[5];
        int n = 0;
        bytes[n++] = (std::uint8_t) (value & 0x7f);

        // Groups are gathered lowest first and written out in reverse, with the top bit set on all
        // but the last byte. 480 gives 0x60, then 3 | 0x80, and is written 83 60.
        while ((value >>= 7) != 0)
            bytes[n++] = (std::uint8_t) ((value & 0x7f) | 0x80);

        while (n > 0)
            out.push_back (bytes[--n]);
    }
};

//==============================================================================
/** A short piece of known key and tempo: chords, a bass line, a melody and drums in
    4/4, about 24 seconds long, for a General MIDI synthesiser to play. */
struct MidiPiece
{
    std::string name;        ///< for messages
    int tonic;               ///< pitch class, C = 0
    bool minor;
    double bpm;
    std::string keyName;     ///< as the key estimator names it
    std::vector<std::uint8_t> midi;
};

namespace midipieces
{
    /** Steps are sixteenth notes of a bar (0..15). */
    struct Hit { int step, length, scaleSteps; };

    // One bar of a groove, repeated in each bar of the piece; only the chord under it changes.
    struct Style
    {
        std::vector<std::pair<int, std::vector<int>>> drums;   // GM drum key, steps
        std::vector<Hit> bass;                                  // scale steps above the chord root
        std::vector<std::pair<int, int>> chords;                // step, length; empty: arpeggio
        std::vector<std::pair<int, int>> melody;                // step, length
    };

    inline const std::vector<int>& scale (bool minor)
    {
        static const std::vector<int> major { 0, 2, 4, 5, 7, 9, 11 }, natural { 0, 2, 3, 5, 7, 8, 10 };
        return minor ? natural : major;
    }

    inline std::vector<int> eighths() { return { 0, 2, 4, 6, 8, 10, 12, 14 }; }

    /** Builds one piece: `progression` holds the chord roots of four bars as scale degrees. */
    inline MidiPiece build (const std::string& name, int tonic, bool minor, double bpm, const Style& style,
                            std::array<int, 4> progression, std::array<int, 3> programs, std::uint32_t seed)
    {
        // Sharps only, so tonic 10 is named "A# major". The tonic indexes this table and must be 0
        // to 11.
        static const char* noteNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
        MidiFileWriter midi;
        midi.setTempo (bpm);
        const int step = midi.ticksPerQuarterNote() / 4;
        // A 4/4 bar lasts 240 / bpm seconds. At 120 BPM that is 2 s and 12 bars; at 84 BPM 8.4
        // rounds to 8 bars, about 22.9 s. At least four bars, so the progression is heard once in
        // full.
        const int bars = std::max (4, (int) std::lround (24.0 / (240.0 / bpm)));

        // Velocities vary a little, as a player's would.
        auto random = [state = seed * 2654435761u + 1u] () mutable { state = state * 1664525u + 1013904223u; return (int) (state >> 28) - 8; };
        auto play = [&] (int channel, std::int64_t tick, std::int64_t length, int key, int velocity)
        {
            // The random offset runs from -8 to 7, so 110 becomes 102 to 117. The clamp also keeps
            // out velocity 0, which MIDI reads as a note-off. Each note draws one number, so an
            // added note shifts the velocities of those after it.
            midi.note (channel, tick, length, key, std::clamp (velocity + random(), 1, 127));
        };

        // Channels 0, 1 and 2 carry chords, bass and melody. Drums go to channel 9, the General
        // MIDI percussion channel, and need no program here.
        for (int c = 0; c < 3; ++c)
            midi.programChange (c, programs[(std::size_t) c]);

        for (int bar = 0; bar < bars; ++bar)
        {
            const int degree = progression[(std::size_t) (bar % 4)];
            const std::int64_t start = (std::int64_t) bar * 16 * step;

            // Scale step d above the tonic; in minor the dominant chord takes the raised seventh.
            auto pitchClass = [&] (int d)
            {
                int semitones = scale (minor)[(std::size_t) (d % 7)] + 12 * (d / 7);
                // In A minor (tonic 9) on degree 4, step 6 is 10 + 1 semitones, giving pitch class
                // 8: the chord becomes E, G#, B. Bass and melody go through the same function and
                // so agree with the chord.
                if (minor && d % 7 == 6 && degree == 4)
                    ++semitones;
                return (tonic + semitones) % 12;
            };

            int chord[3];
            // Stacks every other scale step into a triad, then folds each note into one octave
            // from 55. C major gives 60, 64 and 55, so the root is not always the lowest note.
            for (int t = 0; t < 3; ++t)
                chord[t] = 55 + (pitchClass (degree + 2 * t) + 12 - 7) % 12;   // G3 up to F#4

            if (style.chords.empty())
            {
                static const int arpeggio[] = { 0, 1, 2, 1 };
                // Eight eighth notes fill the bar: the four-note figure once, then again an octave
                // higher.
                for (int i = 0; i < 8; ++i)
                    play (0, start + i * 2 * step, 2 * step, chord[arpeggio[i % 4]] + (i >= 4 ? 12 : 0), 100);
            }
            else
            {
                // Ends 10 ticks early, so a repeated chord is released before the next stroke.
                // Bass and melody leave similar gaps of 15 and 20 ticks.
                for (const auto& [at, length] : style.chords)
                    for (int key : chord)
                        play (0, start + at * step, length * step - 10, key, 95);
            }

            for (const auto& hit : style.bass)
                play (1, start + hit.step * step, hit.length * step - 15, 36 + pitchClass (degree + hit.scaleSteps), 70);

            static const int melodySteps[] = { 0, 2, 4, 2, 1, 3, 4, 0 };
            // Adding the bar number starts the pattern one entry later each bar: four notes use 0,
            // 2, 4, 2 in the first bar and 2, 4, 2, 1 in the second.
            for (std::size_t j = 0; j < style.melody.size(); ++j)
            {
                const auto& [at, length] = style.melody[j];
                play (2, start + at * step, length * step - 20, 72 + pitchClass (degree + melodySteps[(j + (std::size_t) bar) % 8]), 70);
            }

            // Bass drum (36), snare (38) and clap (39) are struck harder than the cymbals, which
            // marks the beat.
            for (const auto& [key, steps] : style.drums)
                for (int at : steps)
                    play (9, start + at * step, step, key, key == 36 || key == 38 || key == 39 ? 110 : 75);
        }

        return { name, tonic, minor, bpm, std::string (noteNames[tonic]) + (minor ? " minor" : " major"), midi.bytes() };
    }
}

/** Eight pieces in eight keys, both modes, 84 to 150 BPM, in six grooves. */
inline std::vector<MidiPiece> midiPieces()
{
    using namespace midipieces;
    const Style rock { { { 36, { 0, 8 } }, { 38, { 4, 12 } }, { 42, eighths() } },
                       { { 0, 4, 0 }, { 4, 4, 0 }, { 8, 4, 0 }, { 12, 4, 0 } }, { { 0, 2 }, { 4, 2 }, { 8, 2 }, { 12, 2 } },
                       { { 0, 4 }, { 4, 4 }, { 8, 4 }, { 12, 4 } } };
    const Style hipHop { { { 36, { 0, 7, 10 } }, { 38, { 4, 12 } }, { 42, eighths() } },
                         { { 0, 3, 0 }, { 3, 3, 0 }, { 6, 2, 4 }, { 8, 4, 0 }, { 12, 2, 4 }, { 14, 2, 7 } }, { { 0, 16 } },
                         { { 0, 6 }, { 6, 2 }, { 8, 6 }, { 14, 2 } } };
    const Style fourOnTheFloor { { { 36, { 0, 4, 8, 12 } }, { 39, { 4, 12 } }, { 46, { 2, 6, 10, 14 } }, { 42, { 0, 4, 8, 12 } } },
                                 { { 0, 2, 0 }, { 2, 2, 0 }, { 4, 2, 0 }, { 6, 2, 0 }, { 8, 2, 0 }, { 10, 2, 0 }, { 12, 2, 0 }, { 14, 2, 0 } },
                                 { { 2, 2 }, { 6, 2 }, { 10, 2 }, { 14, 2 } },
                                 { { 0, 2 }, { 2, 2 }, { 4, 2 }, { 6, 2 }, { 8, 2 }, { 10, 2 }, { 12, 2 }, { 14, 2 } } };
    // A single snare on step 8, the third beat, makes the pulse feel half as fast as the written
    // tempo.
    const Style halfTime { { { 36, { 0, 10 } }, { 38, { 8 } }, { 42, { 0, 4, 8, 12 } } },
                           { { 0, 8, 0 }, { 8, 8, 4 } }, { { 0, 8 }, { 8, 8 } }, { { 0, 8 }, { 10, 6 } } };
    // The empty braces are the chord list, which makes build() play the arpeggio instead. Hits on
    // the last sixteenth of each beat give the long-short swing.
    const Style shuffle { { { 36, { 0, 8 } }, { 38, { 4, 12 } }, { 42, { 0, 3, 4, 7, 8, 11, 12, 15 } } },
                          { { 0, 4, 0 }, { 4, 4, 1 }, { 8, 4, 2 }, { 12, 4, 3 } }, {}, { { 0, 6 }, { 6, 2 }, { 8, 6 }, { 14, 2 } } };
    const Style ride { { { 36, { 0, 6, 8 } }, { 38, { 4, 12 } }, { 51, { 0, 4, 8, 12 } } },
                       { { 0, 4, 0 }, { 4, 4, 1 }, { 8, 4, 2 }, { 12, 4, 3 } }, { { 0, 16 } },
                       { { 0, 2 }, { 2, 2 }, { 4, 2 }, { 6, 2 }, { 8, 2 }, { 10, 2 }, { 12, 2 }, { 14, 2 } } };

    // Progressions count degrees from 0, so { 0, 5, 2, 4 } in A minor is A minor, F, C, E major.
    // The three programs are chords, bass and melody in that order; the last number is the
    // velocity seed.
    return {
        build ("pop in C major at 120", 0, false, 120.0, rock, { 0, 3, 4, 0 }, { 0, 33, 73 }, 1),
        build ("hip-hop in A minor at 96", 9, true, 96.0, hipHop, { 0, 5, 2, 4 }, { 4, 38, 80 }, 2),
        build ("house in G major at 140", 7, false, 140.0, fourOnTheFloor, { 0, 4, 5, 3 }, { 0, 38, 80 }, 3),
        build ("half-time in F minor at 84", 5, true, 84.0, halfTime, { 0, 3, 6, 4 }, { 48, 32, 71 }, 4),
        build ("shuffle in D major at 110", 2, false, 110.0, shuffle, { 0, 5, 3, 4 }, { 25, 33, 65 }, 5),
        build ("dance in E minor at 128", 4, true, 128.0, fourOnTheFloor, { 0, 3, 4, 0 }, { 5, 38, 82 }, 6),
        build ("jazz-rock in A# major at 100", 10, false, 100.0, ride, { 0, 3, 0, 4 }, { 4, 32, 65 }, 7),
        build ("rock in C# minor at 150", 1, true, 150.0, rock, { 0, 5, 3, 4 }, { 29, 34, 73 }, 8),
    };
}

} // namespace tonvo::test
