#pragma once

#include "evidence/routing/ChannelListEntry.h"

#include <string>
#include <string_view>
#include <vector>

namespace tonvo::evidence
{

//==============================================================================
// The question classifier's tests. Questions come from the user and channel names
// from other processes: any text, empty or huge, is fine. Lower-casing and the
// letter-or-digit test are ASCII, as in the C locale, never the host's locale.

/** The text with A to Z lowered, every other byte unchanged. */
std::string toLowerCopy (std::string_view text);

/** The text holds one of the phrases (a null-terminated list) as a plain substring. */
bool containsAnyPhrase (std::string_view text, const char* const* phrases) noexcept;

/** The text holds the word with no ASCII letter or digit directly before or after it;
    each occurrence is tried in turn. An empty word never matches. */
bool containsWholeWord (std::string_view text, std::string_view word) noexcept;

/** The question asks to stop raising a topic. */
bool asksToStopTopic (std::string_view question);

/** The question asks about the spectrum. */
bool mentionsSpectrum (std::string_view question);

/** The question asks what changed since the last capture. */
bool asksWhatChanged (std::string_view question);

/** The question names a reference and asks for a comparison. */
bool asksReferenceComparison (std::string_view question);

/** The references 1..3 the question names as whole words ("ref 2", "ref2",
    "reference 2"), ascending. */
std::vector<int> referencesNamedInQuestion (std::string_view question);

/** The chips whose channel name (longer than two characters) the question holds as a
    whole word, ascending and without repeats. */
std::vector<int> chipsNamedInQuestion (std::string_view question, const std::vector<ChannelListEntry>& channels);

} // namespace tonvo::evidence
