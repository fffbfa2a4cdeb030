/*
 * Turns a master record, or a failed read, into one line of text and appends it to a diagnostic
 * file when the probe is switched on. captureLine() and tornLine() only build text; the switch,
 * the folder and the file are handled in append().
 */
#include "product/MasterConfidenceProbe.h"

#include "product/ProductTexts.h"
#include "platform/trace/ChainTraceFiles.h"
#include "platform/Environment.h"
#include "platform/NumberText.h"
#include "platform/UserFolders.h"

#include <chrono>
#include <filesystem>
#include <system_error>

using tonvo::analyzer::RealtimeSnapshot;

namespace tonvo::product
{

using tonvo::platform::NumberText;

namespace
{
    /** The words of the set reason bits joined by "|", lowest first; "none" without one. */
    std::string decodeMask (std::uint32_t confidenceReasonMask)
    {
        std::string words;

        // Mask 5 (bits 0 and 2) gives the first and third words joined by a bar. Bits past the
        // table add no word, but still show in the numeric mask column.
        for (std::size_t bit = 0; bit < texts::d1ProbeMaskWords.size(); ++bit)
        {
            if ((confidenceReasonMask & (1u << bit)) == 0)
                continue;

            if (! words.empty())
                words += '|';

            words += texts::d1ProbeMaskWords[bit];
        }

        return words.empty() ? std::string (texts::d1ProbeNoMaskBit) : words;
    }
}

std::string MasterConfidenceProbe::captureLine (std::int64_t utcMs, const RealtimeSnapshot& master)
{
    std::string line;
    // Each column brings its own trailing tab, so the last field is added directly to end the line
    // without one.
    const auto column = [&line] (const std::string& text) { line += text; line += '\t'; };

    column (std::to_string (utcMs));
    column (std::to_string (master.generation));
    column (std::to_string (master.captureId));
    column (NumberText::fixed (master.durationSec, 3));
    column (std::to_string (master.sampleCount));
    column (std::to_string (master.numChannels));
    column (std::to_string (master.spectralFrames));
    column (NumberText::fixed (master.silenceRatio, 4));
    column (master.validityFlags.validLra != 0 ? "1" : "0");
    column (NumberText::fixed (master.lra, 3));
    column (master.lowConfidence ? "1" : "0");
    column (std::to_string (master.confidenceReasonMask));
    line += decodeMask (master.confidenceReasonMask);
    line += '\n';
    return line;
}

std::string MasterConfidenceProbe::tornLine (std::int64_t utcMs)
{
    return std::to_string (utcMs) + texts::d1ProbeTornTail;
}

void MasterConfidenceProbe::append (const std::string& line)
{
    // Tested first, so that a switched-off probe does not create the folder.
    if (! tonvo::platform::isEnvironmentSwitchOn (texts::d1ProbeVariable))
        return;

    const auto folder = tonvo::platform::UserFolders::ensureApplicationData();

    if (! folder)
        return;

    const auto path = *folder / texts::d1ProbeFileName;
    std::error_code error;
    // symlink_status looks at the link itself, so a link with a missing target counts as existing.
    // The error overload reports a failed lookup without throwing.
    const bool isNew = ! std::filesystem::exists (std::filesystem::symlink_status (path, error));

    // Header and first line go out in a single call.
    tonvo::platform::ChainTraceFiles::appendWholeLines (path, isNew ? texts::d1ProbeHeader + line : line);
}

std::int64_t MasterConfidenceProbe::nowUtcMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds> (system_clock::now().time_since_epoch()).count();
}

} // namespace tonvo::product
