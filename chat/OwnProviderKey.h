#pragma once

namespace tonvo::chat
{

/** True when the stored "api_key" (read from the protected store) begins,
    case-sensitively, with the model provider's secret-key prefix: the user brings an
    own provider key. */
bool hasOwnOpenAIKey();

} // namespace tonvo::chat
