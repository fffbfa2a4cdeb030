/*
 * Passes the capture's questions straight to the processor and stores nothing, so two calls may
 * differ while audio runs. The genre leaves as UTF-8 text, which is what toStdString gives.
 */
#include "chat/ProcessorCaptureSource.h"

#include "processor/TonvoAudioProcessor.h"

namespace tonvo::chat
{

bool ProcessorCaptureSource::isTransportPlaying() const  { return processor.master().isTransportPlaying(); }
float ProcessorCaptureSource::masterSamplePeakDb() const { return processor.master().meters().samplePeakDb.load(); }
std::string ProcessorCaptureSource::masterGenre()        { return processor.getMasterAnalysis().genre.toStdString(); }

void ProcessorCaptureSource::keepMasterTake()
{
    processor.cacheMasterLoudnessRange();
    processor.storeMasteringSnapshot();
}

} // namespace tonvo::chat
