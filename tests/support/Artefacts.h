#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tonvo::test
{

/** The folder of the running suite's pictures: "artefacts/<suite>" beside the suite's
    executable in the build tree (created on demand). scripts/run-tests.sh prints where
    they are. */
juce::File artefactFolder();

/** Writes the image as "<name>.png" into the suite's folder, replacing an older one;
    name it for what it shows ("look-and-feel-buttons-dark"). Returns the file. */
juce::File writeArtefact (const juce::Image& image, const juce::String& name);

} // namespace tonvo::test
