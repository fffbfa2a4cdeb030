#pragma once

#include "evidence/box/EvidenceBox.h"
#include "evidence/routing/ChannelListEntry.h"
#include "evidence/tolerances/ToleranceProvider.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tonvo::evidence
{

//==============================================================================
/**
    What the evidence pipeline knows of the running product: the current capture's
    identity, a filled evidence box, the live channels, the loaded references and the
    tolerance answers. The pipeline never touches the audio processor itself; it asks
    this interface, so that a session can be driven by a stand-in in tests.

    Message thread.
*/
class IProductDataSource
{
public:
    virtual ~IProductDataSource() = default;

    /** The generation of the current capture. */
    virtual std::int32_t captureGeneration() const = 0;

    /** The current capture's id from a consistent copy of the master measurement; 0
        when no consistent copy was obtained. */
    virtual std::uint64_t captureId() const = 0;

    /** Fills a reset and stamped box from the product and appends one note line (UTF-8)
        for every source that could not be read. Nothing is ever substituted. */
    virtual void ingest (EvidenceBox& box, std::vector<std::string>& notes) = 0;

    /** The live Reader channels with a name, in slot order. */
    virtual std::vector<ChannelListEntry> listChannels() const = 0;

    /** The numbers 1..3 of the reference slots holding a file, in order. */
    virtual std::vector<int> listReferences() const = 0;

    /** The tolerance answers of the evidence path. */
    virtual const tonvo::evidence::IToleranceProvider& toleranceProvider() const = 0;
};

} // namespace tonvo::evidence
