#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tonvo::test
{

/** The files under the folder (recursively, links not followed) whose bytes contain
    the text, as paths relative to the folder: where a secret must never be found. */
inline std::vector<std::string> filesContaining (const std::filesystem::path& folder, const std::string& text)
{
    std::vector<std::string> found;
    std::error_code error;

    for (auto it = std::filesystem::recursive_directory_iterator (folder, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment (error))
    {
        if (error || ! it->is_regular_file (error) || it->is_symlink (error))
            continue;

        std::ifstream stream (it->path(), std::ios::binary);
        const std::string bytes ((std::istreambuf_iterator<char> (stream)), std::istreambuf_iterator<char>());

        if (bytes.find (text) != std::string::npos)
            found.push_back (std::filesystem::relative (it->path(), folder).string());
    }

    return found;
}

} // namespace tonvo::test
