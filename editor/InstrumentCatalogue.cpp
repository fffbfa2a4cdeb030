/*
 * Keeps the instrument ids as one literal table, filters out those a menu already offers, and
 * derives an id's display text on demand. The table is built anew on each call, so callers own
 * what they get and may change it.
 */
#include "editor/InstrumentCatalogue.h"

#include "platform/CharacterClasses.h"

namespace tonvo::editor
{

std::vector<InstrumentCategory> instrumentCatalogue()
{
    return {
        { "Percussion", { "conga", "bongo", "shaker", "tambourine", "cowbell", "timbale", "cabasa", "guiro",
                          "woodblock", "triangle", "djembe", "tabla", "clap", "snap", "rimshot", "tom" } },
        { "Cymbals", { "ride", "crash", "china", "splash" } },
        { "Brass & Winds", { "saxophone", "trumpet", "trombone", "french_horn", "flute", "clarinet", "harmonica",
                             "whistle" } },
        { "Strings", { "violin", "viola", "cello", "double_bass", "banjo", "mandolin", "ukulele", "sitar" } },
        { "Keys", { "electric_piano", "rhodes", "clavinet", "accordion" } },
        { "Mallets & Bells", { "marimba", "xylophone", "vibraphone", "glockenspiel", "kalimba", "steel_drum", "bell",
                               "chimes", "gong" } },
        { "Vocals", { "vocal_chop", "adlib" } },
        { "FX & Transitions", { "noise", "riser", "downlifter", "impact", "foley" } },
    };
}

std::vector<InstrumentCategory> catalogueWithout (const juce::StringArray& commonIds)
{
    std::vector<InstrumentCategory> categories;

    // The loop keeps the returned temporary alive until it ends, so the references into it stay
    // valid.
    for (auto& category : instrumentCatalogue())
    {
        InstrumentCategory kept { category.name, {} };

        for (const auto& id : category.instrumentIds)
            if (! commonIds.contains (id))
                kept.instrumentIds.add (id);

        // With "ride", "crash", "china" and "splash" all in commonIds, Cymbals keeps nothing and
        // is left out; with just "clap" there, Percussion keeps 15 of its 16 ids.
        if (! kept.instrumentIds.isEmpty())
            categories.push_back (std::move (kept));
    }

    return categories;
}

juce::String prettifyInstrumentId (const juce::String& id)
{
    juce::String shown;
    shown.preallocateBytes (id.getNumBytesAsUTF8());
    bool startsWord = true;

    for (auto p = id.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c == '_')
        {
            shown += ' ';
            startsWord = true;
            continue;
        }

        // "vocal_chop" becomes "Vocal Chop": the underscore sets startsWord again for the "c". Two
        // underscores in a row give two spaces, and a digit at a word's start uses up the flag.
        shown += startsWord ? (juce::juce_wchar) tonvo::platform::CharacterClasses::toUpperCase ((char32_t) c) : c;
        startsWord = false;
    }

    return shown;
}

} // namespace tonvo::editor
