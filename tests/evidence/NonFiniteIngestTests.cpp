// The box never files a value that came from another process (a Reader slot) and is
// not finite as valid.

#include "evidence/box/EvidenceBox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using tonvo::evidence::EvidenceBox;

using tonvo::analyzer::ReaderWireSnapshot;

namespace
{
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();

    // Everything the tests look at is finite and asserted valid here, so a refusal can only come
    // from the value a test writes in afterwards.
    ReaderWireSnapshot measuredWire()
    {
        ReaderWireSnapshot w;
        w.owner_id = 7;
        w.summary_valid = 1;
        // Sets bits 0 to 19 and leaves the higher ones clear.
        w.validity_mask = (1ull << 20) - 1;
        w.integrated_lufs = -14.0f;
        w.sample_peak_db = -1.0f;
        w.erb_valid = 1;
        w.erb_band_db.fill (-30.0f);
        w.band_fraction = { 0.1f, 0.2f, 0.2f, 0.2f, 0.1f, 0.1f, 0.1f };
        return w;
    }
}

TEST (NonFiniteIngest, AReaderWireValueThatIsNotFiniteIsCarriedButNotValid)
{
    auto wire = measuredWire();
    wire.integrated_lufs = notANumber;
    wire.sample_peak_db = -inf;
    wire.band_fraction[3] = inf;
    wire.erb_band_db[20] = notANumber;

    EvidenceBox box;
    // The slot index counts from 0 while chipPresent counts from 1, so index 2 here is chip 3 at
    // the end of the test.
    box.ingestReaderWire (2, wire, "Kick", {});
    const auto& chip = box.chips[2];

    for (const auto& scalar : chip.scalars)
    {
        EXPECT_TRUE (scalar.present) << "carried as it came";
        // An implication in one direction: a value that is not finite must not be valid, but a
        // finite one may still be invalid.
        EXPECT_TRUE (std::isfinite (scalar.value) || ! scalar.valid);
    }

    // Slots 6 (integrated_lufs) and 0 (sample_peak_db) are refused; the rest stand.
    EXPECT_FALSE (chip.scalars[6].valid);
    EXPECT_FALSE (chip.scalars[0].valid);
    EXPECT_TRUE (chip.scalars[1].valid) << "true_peak_db was finite";

    EXPECT_TRUE (chip.bandFraction.present);
    // One infinite entry refuses the whole band array, not just its own band. bandDb was left
    // untouched and stays valid.
    EXPECT_FALSE (chip.bandFraction.valid);
    EXPECT_TRUE (chip.bandDb.valid);
    EXPECT_TRUE (chip.erbBandDb.present);
    EXPECT_FALSE (chip.erbBandDb.valid);

    EXPECT_EQ (chip.unmeasuredReason, "the Reader slot carried values that are not finite; they were refused as measurements");
    EXPECT_TRUE (box.chipPresent (3));
}

// The control case: the same wire unaltered, which shows that the reason is not written on each
// ingest.
TEST (NonFiniteIngest, AFiniteWireStatesNoReason)
{
    EvidenceBox box;
    box.ingestReaderWire (0, measuredWire(), "Bass", {});
    EXPECT_EQ (box.chips[0].unmeasuredReason, "");
    EXPECT_TRUE (box.chips[0].scalars[6].valid);
    EXPECT_TRUE (box.chips[0].bandFraction.valid);
    EXPECT_TRUE (box.chips[0].erbBandDb.valid);
}
