#include "editor/LiveViewReadings.h"

#include "processor/TonvoAudioProcessor.h"

namespace tonvo::editor
{

void readSpectrumReadings (TonvoAudioProcessor& processor, const SpectrumViewState& state, SpectrumReadings& readings)
{
    for (int slot = 0; slot < SpectrumViewState::numSlots; ++slot)
        readings.channels[(std::size_t) slot] = processor.getChannelMeasurement (slot);

    const auto& master = processor.master();
    readings.masterSamplePeakDb = master.meters().samplePeakDb.load();
    readings.master = processor.getMasterAnalysis();
    master.copyMasterSpectrum (readings.masterSpectrum.data());
    readings.sampleRate = master.getSampleRate();

    processor.getBandMaskingSummary (readings.maskingStates, readings.maskingSlots, &readings.maskingSeverity);
    processor.getBandBuildupStates (readings.buildupLevels);
    readings.genre = processor.getGenre();

    // Background analysis writes the reference slots: each is read in one hold of the
    // source lock, and its spectrum copied only when the view has no copy of the file
    // the slot holds and the slot still has a valid one.
    for (std::size_t k = 0; k < readings.references.size(); ++k)
    {
        const auto slot = processor.sources().getReferenceDisplay ((int) k);
        auto& reading = readings.references[k];

        reading.loaded = slot.loaded;
        reading.analysed = slot.analysed;
        reading.file = { slot.filePath, slot.loadCount };
        reading.bandShares = slot.bandShares;
        reading.integratedLufs = slot.integratedLufs;
        reading.spectrumCopied = slot.loaded && slot.spectrumValid && state.needsReferenceCopy ((int) k, reading.file)
                                 && processor.copyReferenceSpectrum ((int) k, reading.spectrum.data());
    }
}

PhaseMeterReading readPhaseMeters (const TonvoAudioProcessor& processor)
{
    const auto& meters = processor.master().meters();
    return { meters.midRms.load(), meters.sideRms.load(), meters.stereoCorrelation.load(), meters.samplePeakDb.load() };
}

} // namespace tonvo::editor
