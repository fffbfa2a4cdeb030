#pragma once

#include "evidence/product/IProductDataSource.h"
#include "evidence/tolerances/GenreTolerancesAdapter.h"

class TonvoAudioProcessor;

namespace tonvo::product
{

//==============================================================================
/**
    The product data source over the main processor: it fills an evidence box from
    the master measurement, the master ERB spectrum, every live Reader slot, the
    masking and buildup events and the three references, each read through the
    processor's own consistent-copy mechanism (the sequence-counted master buffers,
    the Readers' sequence locks, the processor's critical sections).

    A source that cannot be read is filed as absent with a note line; nothing cached,
    defaulted or invented takes its place. While the chain trace is on it logs the
    master's PRODUCER records and the TRANSPORT_READ and BOX records of what it filed;
    while the master-confidence probe is on it appends one probe line per ingest.

    Message thread. It keeps no state between calls and takes the processor's locks one
    at a time, never two at once.
*/
class ProductDataSourceV2 : public IProductDataSource
{
public:
    /** A data source over the processor, which must outlive it (not owned), with a
        tolerance provider over the process-wide tolerance store, initialised at once. */
    explicit ProductDataSourceV2 (TonvoAudioProcessor& processor);
    ~ProductDataSourceV2() override;

    /** The processor's capture generation. */
    std::int32_t captureGeneration() const override;
    /** The captureId of a consistent master copy; 0 when none was obtained. */
    std::uint64_t captureId() const override;
    /** Master, master ERB spectrum, live chips, masking, buildup and references, in that order. */
    void ingest (EvidenceBox& box, std::vector<std::string>& notes) override;
    /** Live slots whose channel has a name; chip = slot + 1. */
    std::vector<ChannelListEntry> listChannels() const override;
    /** Reference slots with a file path, read under the source lock. */
    std::vector<int> listReferences() const override;
    /** The embedded tolerance provider. */
    const tonvo::evidence::IToleranceProvider& toleranceProvider() const override;

private:
    void ingestMaster (EvidenceBox& box, std::vector<std::string>& notes);
    void ingestMasterErb (EvidenceBox& box, std::vector<std::string>& notes, std::int32_t generation);
    void ingestChips (EvidenceBox& box, std::vector<std::string>& notes);
    void ingestRelationships (EvidenceBox& box, std::int32_t generation);
    void ingestReferences (EvidenceBox& box);

    TonvoAudioProcessor* processor;
    tonvo::evidence::GenreTolerancesAdapter adapter;
};

} // namespace tonvo::product
