#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tonvo::evidence
{

/** The production-convention key prefixes never sent for a subject of the stem type
    (settings the instrument has no use for, such as tuning on drums); empty for a stem
    type without such a list. The type is lower-cased in ASCII only and then compared
    exactly. */
std::vector<std::string> excludedConventionPrefixes (std::string_view stemType);

} // namespace tonvo::evidence
