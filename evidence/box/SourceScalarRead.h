#pragma once

#include "evidence/box/BoxSource.h"
#include "evidence/box/BoxTexts.h"

#include <cstdint>
#include <string>

namespace tonvo::evidence
{

//==============================================================================
/** The result of a gated scalar read: the slot's value when it may serve as evidence
    about the box's capture, else the one line saying why not. */
struct ScalarRead
{
    /** The value may be used as evidence. */
    bool ok = false;
    /** The slot's stored value when ok; 0 otherwise. */
    float value = 0.0f;
    /** The slot read. */
    std::int32_t field = boxSlotCount;
    /** Unit text of the slot. */
    std::string unit = tonvo::evidence::texts::unknownUnit;
    /** The slot's provenance once the slot was read; none when a source condition refused. */
    Provenance provenance = Provenance::none;
    /** The source key ("master", "chip:" + n, "ref:" + n). */
    std::string source;
    /** The refusal line; empty when ok. */
    std::string reason;
};

/** A refused read of the slot: value 0, the slot's unit, provenance none, the key and
    the reason. */
ScalarRead makeScalarRefusal (BoxSlot slot, const std::string& sourceKey, const std::string& reason);

/** Reads one stored slot of a source, after the caller's own source gates: ok only when
    it is carried, asserted by its producer, of tier evidence and a statistic over the
    capture window. A slot outside the table (0..50) is refused as not carried.
    Changes nothing. */
ScalarRead readSourceScalar (const BoxSource& source, BoxSlot slot, const std::string& sourceKey);

} // namespace tonvo::evidence
