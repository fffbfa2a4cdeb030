#pragma once

#include "product/ProductDataSourceV2.h"

#include <string>
#include <vector>

namespace tonvo::test
{

/** A box filled from the data source and sealed, as the evidence session does it (the
    source's notes are not kept). */
inline evidence::EvidenceBox sealedBoxFrom (product::ProductDataSourceV2& source)
{
    evidence::EvidenceBox box;
    box.setCapture (source.captureId(), source.captureGeneration());
    std::vector<std::string> notes;
    source.ingest (box, notes);
    box.seal();
    return box;
}

} // namespace tonvo::test
