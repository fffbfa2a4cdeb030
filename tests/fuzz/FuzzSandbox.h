#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace tonvo::fuzz
{

/** Points HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR and TMPDIR into a fresh folder of
    the run and hides the session bus, so that a target never touches the user's own
    files or keyring. Returns the folder. Call once, from LLVMFuzzerInitialize. */
inline std::filesystem::path enterSandbox()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tonvo-fuzz-XXXXXX").string();
    const char* made = ::mkdtemp (pattern.data());

    if (made == nullptr)
        std::abort();

    const std::filesystem::path root (made);

    for (const char* name : { "home", "config", "runtime", "tmp" })
        std::filesystem::create_directories (root / name);

    ::setenv ("HOME", (root / "home").c_str(), 1);
    ::setenv ("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv ("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    ::setenv ("TMPDIR", (root / "tmp").c_str(), 1);
    ::unsetenv ("DBUS_SESSION_BUS_ADDRESS");
    std::filesystem::permissions (root / "runtime", std::filesystem::perms::owner_all);
    return root;
}

} // namespace tonvo::fuzz
