/*
 * Reads environment variables through std::getenv; a null name counts as unset in both functions,
 * while a variable set to empty text still yields a value from environmentValue.
 */
#include "platform/Environment.h"

#include <cstdlib>
#include <cstring>

namespace tonvo::platform
{

bool isEnvironmentSwitchOn (const char* name) noexcept
{
    const char* value = name != nullptr ? std::getenv (name) : nullptr;
    return value != nullptr && std::strcmp (value, "1") == 0;
}

std::optional<std::string> environmentValue (const char* name)
{
    if (name == nullptr)
        return std::nullopt;

    if (const char* value = std::getenv (name))
        return std::string (value);

    return std::nullopt;
}

} // namespace tonvo::platform
