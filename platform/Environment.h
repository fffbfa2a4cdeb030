#pragma once

#include <optional>
#include <string>

namespace tonvo::platform
{

/** True only when the variable is set to exactly "1": "true", "yes" or " 1" leave a
    switch off, so a diagnostic never starts by accident. */
bool isEnvironmentSwitchOn (const char* name) noexcept;

/** The variable's value, or nothing when it is unset. */
std::optional<std::string> environmentValue (const char* name);

} // namespace tonvo::platform
