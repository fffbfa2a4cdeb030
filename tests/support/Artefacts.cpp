#include "tests/support/Artefacts.h"

namespace tonvo::test
{

juce::File artefactFolder()
{
    // The executable of a suite lives in its folder of the build tree and is named
    // after the suite; every case of the suite runs in a process of its own.
    const auto executable = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto folder = executable.getParentDirectory().getChildFile ("artefacts")
                            .getChildFile (executable.getFileNameWithoutExtension());
    folder.createDirectory();
    return folder;
}

juce::File writeArtefact (const juce::Image& image, const juce::String& name)
{
    const auto fileName = juce::File::createLegalFileName (name.removeCharacters (",").replaceCharacter (' ', '-'));
    const auto file = artefactFolder().getChildFile (fileName + ".png");
    file.deleteFile();

    if (image.isValid())
    {
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;

        if (! (out.openedOk() && png.writeImageToStream (image, out)))
            return {};
    }

    return file;
}

} // namespace tonvo::test
