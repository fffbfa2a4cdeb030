/*
 * Holds wording for the package store: the lines it gives when it refuses to file a package or a
 * response, and the separator in a key's text.
 */
#pragma once

namespace tonvo::evidence::texts
{

//==============================================================================
// The package store's refusal lines.

inline constexpr const char* recordPackageNoSubject =
    "recordPackage refused: the history key carries no subject. A package filed without a subject is a package "
    "a later request would read for the wrong track.";
// This head ends in a space and the tail opens with a colon, so the name of the refused package
// fits between them without further punctuation.
inline constexpr const char* recordPackageUnsealedHead = "recordPackage refused for ";
inline constexpr const char* recordPackageUnsealedTail =
    ": the package is not sealed. An unsealed package is still being built, and storing it would let a later "
    "mutation change what the next reanalysis compares against.";
inline constexpr const char* recordResponseNoSubject =
    "recordResponse refused: the record carries no subject key. A response may only be filed under the identity "
    "the REQUEST carried -- deriving it from the response text is how a section binds to the wrong Reader.";

/** Between the family word and the subject of a key's text. */
inline constexpr const char* keySeparator = "/";

} // namespace tonvo::evidence::texts
