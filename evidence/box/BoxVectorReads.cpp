/*
 * Answers requests for the box's vector measurements with either the values or a stated reason for
 * refusing them. Most public methods hand a pointer to a BoxSource member, with its label, to one
 * of three templates: for references, chips or the master. A template tests its source conditions
 * in order, returns the first failure as a refusal, and otherwise passes the vector to
 * readSourceVector. The master ERB spectrum takes its own path, because it is stored beside the
 * master source and carries its own generation.
 */
#include "evidence/box/EvidenceBox.h"

#include "evidence/box/BoxTexts.h"
#include "evidence/box/GenerationText.h"

#include <string>

namespace tonvo::evidence
{

using namespace tonvo::evidence;

namespace
{
    /** What a vector read names: its field and unit. */
    struct Member
    {
        // Both pointers refer to string literals, which live as long as the program, so a result
        // may keep them without owning text.
        const char* field;
        const char* unit;
    };

    constexpr Member fingerprint     { "signalFingerprint", "-" };
    constexpr Member bandCorrelation { "bandCorrelation",   "-1..1" };
    constexpr Member bandDb          { "bandDb",            "dBFS" };
    constexpr Member bandFraction    { "bandFraction",      "0..1" };
    constexpr Member erbBandDb       { "erbBandDb",         "dB" };
    // Has its own field name, so a refused master spectrum can be told from a refused chip
    // spectrum although both are 34 values in dB.
    constexpr Member masterErbMember { "masterErbBandDb",   "dB" };

    // N appears in no parameter, so callers must spell it out; it has to equal the size
    // readSourceVector is called with, or the auto return types of the templates below would
    // conflict.
    template <std::size_t N>
    VectorRead<N> refusal (const Member& member, const std::string& key, std::string reason)
    {
        // Members not assigned here keep VectorRead's defaults; the key and labels are still
        // filled in, so a refusal says what was asked for.
        VectorRead<N> read;
        read.unit = member.unit;
        read.source = key;
        read.field = member.field;
        read.reason = std::move (reason);
        return read;
    }

    // The pointer to member selects the vector and also fixes the result size through
    // Vector::size, so one body serves the 4, 7, 16 and 34 value reads.
    template <typename Vector>
    auto chipRead (const EvidenceBox& box, int n, Vector BoxSource::* vector, const Member& member)
    {
        constexpr auto size = Vector::size;
        const auto number = std::to_string (n);
        const auto key = texts::chipKeyPrefix + number;
        const auto chip = texts::chipWord + number;

        // Must come first: for n = 0 or 33 chipPresent is false, and the read ends here instead of
        // judging a source that is not a chip of the box.
        if (! box.chipPresent (n))
            return refusal<size> (member, key, chip + texts::chipNotInBox);

        const auto& source = box.chip (n);

        // Tested before the generation, so a chip with a stale lease and a foreign generation is
        // refused for the lease alone.
        if (! source.transport.leaseFresh)
            return refusal<size> (member, key, chip + texts::chipLeaseNotFresh);

        // Presence and lease have already passed, which leaves the generation as the reason to
        // report; the text names the chip's generation and the box's.
        if (! box.chipGatedIn (n))
            return refusal<size> (member, key, chip + texts::chipGenerationWord + generationText (source.generation)
                                                   + texts::doesNotMatchCaptureGeneration
                                                   + generationText (box.capture.generation));

        return readSourceVector<size> (source.*vector, key, member.field, member.unit);
    }

    template <typename Vector>
    auto referenceRead (const EvidenceBox& box, int n, Vector BoxSource::* vector, const Member& member)
    {
        constexpr auto size = Vector::size;
        const auto number = std::to_string (n);
        const auto key = texts::referenceKeyPrefix + number;

        // Loaded is tested before measured, so an empty slot and a file without a measurement get
        // different reasons. No generation is compared, since references are not bound to a
        // capture.
        if (! box.referenceLoaded (n))
            return refusal<size> (member, key, texts::referenceWord + number + texts::referenceNotLoaded);

        if (! box.referenceMeasured (n))
            return refusal<size> (member, key, texts::referenceWord + number + texts::referenceNotMeasured);

        return readSourceVector<size> (box.reference (n).source.*vector, key, member.field, member.unit);
    }

    template <typename Vector>
    auto masterRead (const EvidenceBox& box, Vector BoxSource::* vector, const Member& member)
    {
        constexpr auto size = Vector::size;
        const std::string key = texts::masterKey;

        // Provenance none marks a master that was not ingested. ingestMasterErb does not set the
        // provenance, so a box holding just the ERB spectrum is still refused here.
        if (box.master.provenance == Provenance::none)
            return refusal<size> (member, key, texts::noMasterIngested);

        if (! box.masterCurrent())
            return refusal<size> (member, key, texts::masterNotCurrent + generationText (box.capture.generation));

        return readSourceVector<size> (box.master.*vector, key, member.field, member.unit);
    }
}

//==============================================================================
VectorRead<16> EvidenceBox::referenceSignalFingerprint (int n) const { return referenceRead (*this, n, &BoxSource::signalFingerprint, fingerprint); }
VectorRead<4>  EvidenceBox::referenceBandCorrelation (int n) const   { return referenceRead (*this, n, &BoxSource::bandCorrelation, bandCorrelation); }
VectorRead<7>  EvidenceBox::referenceBandDb (int n) const            { return referenceRead (*this, n, &BoxSource::bandDb, bandDb); }
VectorRead<7>  EvidenceBox::referenceBandFraction (int n) const      { return referenceRead (*this, n, &BoxSource::bandFraction, bandFraction); }

VectorRead<16> EvidenceBox::chipSignalFingerprint (int n) const      { return chipRead (*this, n, &BoxSource::signalFingerprint, fingerprint); }
VectorRead<34> EvidenceBox::chipErbBandDb (int n) const              { return chipRead (*this, n, &BoxSource::erbBandDb, erbBandDb); }
VectorRead<4>  EvidenceBox::chipBandCorrelation (int n) const        { return chipRead (*this, n, &BoxSource::bandCorrelation, bandCorrelation); }
VectorRead<7>  EvidenceBox::chipBandDb (int n) const                 { return chipRead (*this, n, &BoxSource::bandDb, bandDb); }
VectorRead<7>  EvidenceBox::chipBandFraction (int n) const           { return chipRead (*this, n, &BoxSource::bandFraction, bandFraction); }

VectorRead<16> EvidenceBox::masterSignalFingerprint() const          { return masterRead (*this, &BoxSource::signalFingerprint, fingerprint); }
VectorRead<4>  EvidenceBox::masterBandCorrelation() const            { return masterRead (*this, &BoxSource::bandCorrelation, bandCorrelation); }
VectorRead<7>  EvidenceBox::masterBandDb() const                     { return masterRead (*this, &BoxSource::bandDb, bandDb); }
VectorRead<7>  EvidenceBox::masterBandFraction() const               { return masterRead (*this, &BoxSource::bandFraction, bandFraction); }

// Reads masterErb.spectrum, not the copy in master.erbBandDb, so a later ingestMasterRealtime,
// which replaces the whole master, does not take this spectrum away.
VectorRead<34> EvidenceBox::masterErbBandDb() const
{
    // The spectrum is gated by its own generation: it can be current without a master
    // measurement, and the reverse.
    const std::string key = texts::masterKey;

    if (! masterErb.hasGeneration)
        return refusal<34> (masterErbMember, key, texts::masterErbNoGeneration);

    // A spectrum of generation 7 is read in a box stamped 7, and refused in one stamped 8 or not
    // stamped at all.
    if (! capture.hasGeneration || masterErb.generation != capture.generation)
        return refusal<34> (masterErbMember, key, texts::masterErbMeasuredFor + generationText (masterErb.generation)
                                             + texts::notGeneration + generationText (capture.generation));

    return readSourceVector<34> (masterErb.spectrum, key, masterErbMember.field, masterErbMember.unit);
}

} // namespace tonvo::evidence
