#pragma once

#include "chat/EvidencePath.h"

#include <vector>

namespace tonvo::test
{

//==============================================================================
/** What tests plant in the chat's evidence path, and the product never does: the
    outstanding request's binding and refusals without planning a request. */
struct EvidencePathTestAccess
{
    static evidence::ResponseBinding& binding (chat::EvidencePath& path)     { return path.currentBinding; }
    static std::vector<evidence::PackageRefusal>& refusals (chat::EvidencePath& path) { return path.currentRequestRefusals; }
};

} // namespace tonvo::test
