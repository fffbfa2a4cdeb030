/*
 * Turns the state of a box into a list of warning lines. The lines follow a fixed order: master,
 * present chips, unmeasured references, relationship findings, master ERB spectrum, buildup
 * inputs, then the seal and its violations. summariseBoxSource supplies the label and generation
 * verdict used for chips and the label used for references. The list is built afresh on each call
 * and the box is left unchanged, so it reflects the moment of the call.
 */
#include "evidence/box/EvidenceBox.h"

#include "evidence/box/BoxTexts.h"
#include "evidence/box/GenerationText.h"

namespace tonvo::evidence
{

using namespace tonvo::evidence;

BoxSourceSummary summariseBoxSource (const BoxSource& source, std::int32_t captureGeneration, bool captureHasGeneration)
{
    BoxSourceSummary summary;
    summary.label = source.sourceId.empty() ? std::string (texts::unnamedSource) : source.sourceId;
    // References are measured from files: their generation says nothing about the capture.
    summary.generationCompared = ! source.captureIndependent && captureHasGeneration && source.hasGeneration;
    // A generation that cannot be compared counts as matching. Source 5 in box 6 gives false, but
    // source 5 in a box without a generation gives true.
    summary.generationMatches = ! summary.generationCompared || source.generation == captureGeneration;
    return summary;
}

BoxWarnings EvidenceBox::warnings() const
{
    BoxWarnings result;
    // The violations are handed over unchanged here and appear again below as prefixed lines.
    result.sealViolations = sealViolations;
    auto& lines = result.warnings;

    const auto boxGeneration = generationText (capture.generation);

    // The two master lines exclude each other: a missing master is not also reported as out of
    // date.
    if (master.provenance == Provenance::none)
        lines.push_back (texts::warnMasterMissing);
    else if (! masterCurrent())
        lines.push_back (texts::warnMasterNotCurrentHead + boxGeneration + texts::warnMasterNotCurrentTail);

    for (const auto n : presentChips())
    {
        const auto& source = chip (n);
        const auto summary = summariseBoxSource (source, capture.generation, capture.hasGeneration);
        const auto& label = summary.label;

        // The four chip checks are independent, so one chip can add up to four lines.
        if (source.provenance != Provenance::readerWire)
            lines.push_back (label + texts::warnChipNotReaderWire);

        if (! source.erbBandDb.valid)
            lines.push_back (label + texts::warnChipErbInvalid);

        if (! source.transport.leaseFresh)
            lines.push_back (label + texts::warnChipLeaseStale);

        if (! summary.generationMatches)
            lines.push_back (label + texts::warnChipGenerationHead + generationText (source.generation)
                             + texts::warnChipGenerationMiddle + boxGeneration + texts::warnChipGenerationTail);
    }

    for (int n = 1; n <= referenceCount; ++n)
    {
        const auto& ref = reference (n);

        // An empty slot is no cause for a warning; just a loaded file without a measurement goes
        // on.
        if (! ref.loaded || ref.measured)
            continue;

        const auto summary = summariseBoxSource (ref.source, capture.generation, capture.hasGeneration);
        const auto& reason = ref.source.unmeasuredReason;
        lines.push_back (summary.label + texts::warnReferenceUnmeasuredHead
                         + (reason.empty() ? std::string (texts::warnReferenceNoReason) : reason)
                         + texts::warnReferenceUnmeasuredTail);
    }

    // Masking and buildup share one generation, so a single line covers both families.
    if ((relationships.maskingPresent || relationships.buildupPresent) && ! relationshipsCurrent())
        lines.push_back (texts::warnRelationshipsHead + generationText (relationships.generation)
                         + texts::warnRelationshipsMiddle + boxGeneration + texts::warnRelationshipsTail);

    // The bare values: a spectrum of generation 0 in a box of generation 0 is not flagged here.
    if (masterErb.spectrum.present && masterErb.generation != capture.generation)
        lines.push_back (texts::masterErbMeasuredFor + generationText (masterErb.generation) + texts::warnMasterErbTail);

    // These checks concern what the buildup findings were measured against, and run whether or not
    // their generation is current.
    if (relationships.buildupPresent)
    {
        if (! masterErb.spectrum.valid)
            lines.push_back (texts::warnBuildupMasterErbInvalid);

        if (! relationships.genreUpperPresent)
            lines.push_back (texts::warnBuildupEnvelopeMissing);
    }

    if (! sealed)
        lines.push_back (texts::warnNotSealed);

    for (const auto& violation : sealViolations)
        lines.push_back (texts::warnSealViolation + violation);

    return result;
}

} // namespace tonvo::evidence
