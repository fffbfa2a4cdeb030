#pragma once

#include "evidence/product/IProductDataSource.h"
#include "evidence/tolerances/GenreTolerancesAdapter.h"

class TonvoAudioProcessor;

namespace tonvo::processor
{
    class CrossChannelPump;
    class MasterAudioPath;
    class ReaderChannels;
    class SessionState;
    class SourceLibrary;
}

namespace tonvo::product
{

//==============================================================================
/**
    The product data source over the main processor's parts: it fills an evidence box
    from the master measurement, the master ERB spectrum, every live Reader slot, the
    masking and buildup events and the three references, each read through its part's
    own consistent-copy mechanism (the sequence-counted master buffers, the Readers'
    sequence locks, the locks of the session, the sources and the cross-channel
    analysis, each taken inside its part).

    A source that cannot be read is filed as absent with a note line; nothing cached,
    defaulted or invented takes its place. While the chain trace is on it logs the
    master's PRODUCER records and the TRANSPORT_READ and BOX records of what it filed;
    while the master-confidence probe is on it appends one probe line per ingest.

    Message thread. It keeps no state between calls and asks one part at a time.
*/
class ProductDataSourceV2 : public evidence::IProductDataSource
{
public:
    /** The parts of the main processor the data source reads. */
    struct Parts
    {
        const tonvo::processor::SessionState& session;
        const tonvo::processor::MasterAudioPath& master;
        tonvo::processor::ReaderChannels& channels;
        const tonvo::processor::CrossChannelPump& crossChannel;
        const tonvo::processor::SourceLibrary& sources;
    };

    /** A data source over the processor's parts, which must outlive it (not owned),
        with a tolerance provider over the process-wide tolerance store, initialised at
        once. */
    explicit ProductDataSourceV2 (TonvoAudioProcessor& processor);
    /** The same over the parts themselves. */
    explicit ProductDataSourceV2 (const Parts& parts);
    ~ProductDataSourceV2() override;

    /** The processor's capture generation. */
    std::int32_t captureGeneration() const override;
    /** The captureId of a consistent master copy; 0 when none was obtained. */
    std::uint64_t captureId() const override;
    /** Master, master ERB spectrum, live chips, masking, buildup and references, in that order. */
    void ingest (evidence::EvidenceBox& box, std::vector<std::string>& notes) override;
    /** Live slots whose channel has a name; chip = slot + 1. */
    std::vector<evidence::ChannelListEntry> listChannels() const override;
    /** Reference slots with a file path, read under the source lock. */
    std::vector<int> listReferences() const override;
    /** The embedded tolerance provider. */
    const tonvo::evidence::IToleranceProvider& toleranceProvider() const override;

private:
    void ingestMaster (evidence::EvidenceBox& box, std::vector<std::string>& notes);
    void ingestMasterErb (evidence::EvidenceBox& box, std::vector<std::string>& notes, std::int32_t generation);
    void ingestChips (evidence::EvidenceBox& box, std::vector<std::string>& notes);
    void ingestRelationships (evidence::EvidenceBox& box, std::int32_t generation);
    void ingestReferences (evidence::EvidenceBox& box);

    Parts parts;
    tonvo::evidence::GenreTolerancesAdapter adapter;
};

} // namespace tonvo::product
