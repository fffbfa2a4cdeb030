#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace tonvo::test
{

//==============================================================================
/** A framed "TONVOState" padded with attributes no reader asks for, with the real ones
    after them: the worst case for a lookup that searches the attribute list from the
    front. The real attributes name genre "Techno", stem 5 at /nowhere/kick.wav named
    "Kick" with 48000 Hz, and reference 2 at /nowhere/ref.wav with the note "club". The
    padding is quoted with the given character (XML takes ' as well as "). */
inline juce::MemoryBlock paddedSavedState (int paddingAttributes, char quote = '"')
{
    juce::MemoryOutputStream xml;
    xml << "<TONVOState";

    for (int i = 0; i < paddingAttributes; ++i)
        xml << " pad" << i << "=" << quote << (i % 10) << quote;

    xml << " genre=\"Techno\" skillLevel=\"Expert\" stemPath5=\"/nowhere/kick.wav\" stemName5=\"Kick\""
           " stemSr5=\"48000.0\" refPath2=\"/nowhere/ref.wav\" refNote2=\"club\"/>";

    const auto text = xml.toString();
    juce::MemoryOutputStream framed;
    framed.write ("VC2!", 4);
    framed.writeInt ((int) text.getNumBytesAsUTF8());
    framed.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    framed.writeByte (0);
    return framed.getMemoryBlock();
}

} // namespace tonvo::test
