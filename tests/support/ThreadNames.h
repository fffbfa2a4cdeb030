#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tonvo::test
{

/** The names of the process's threads, sorted: compared before and after, they show a
    thread that a plug-in left running. */
inline std::vector<std::string> threadNames()
{
    std::vector<std::string> names;

    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
    {
        std::ifstream comm (task.path() / "comm");
        std::string name;
        std::getline (comm, name);
        names.push_back (name);
    }

    std::sort (names.begin(), names.end());
    return names;
}

} // namespace tonvo::test
