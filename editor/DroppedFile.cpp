#include "editor/DroppedFile.h"

#include <sys/stat.h>

namespace tonvo::editor
{

std::optional<juce::File> firstDroppedFile (const juce::StringArray& paths)
{
    if (paths.isEmpty() || paths[0].isEmpty() || ! juce::File::isAbsolutePath (paths[0]))
        return std::nullopt;

    struct stat attributes {};

    // stat follows links: a link counts as what it leads to.
    if (::stat (paths[0].toRawUTF8(), &attributes) != 0 || ! S_ISREG (attributes.st_mode))
        return std::nullopt;

    return juce::File (paths[0]);
}

} // namespace tonvo::editor
