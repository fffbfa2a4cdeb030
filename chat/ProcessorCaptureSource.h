#pragma once

#include "chat/capture/AnalyzeCapture.h"

class TonvoAudioProcessor;

namespace tonvo::chat
{

//==============================================================================
/** The Analyze capture's source over the real main processor, which must outlive
    it: the transport flag and the master's sample peak as the audio thread last left
    them, the genre of the master analysis, and the master's take kept as the
    processor keeps it (its loudness range cached, the Mastering snapshot stored).
    Message thread. */
class ProcessorCaptureSource final : public CaptureSource
{
public:
    explicit ProcessorCaptureSource (TonvoAudioProcessor& processorToUse) noexcept : processor (processorToUse) {}

    bool isTransportPlaying() const override;
    float masterSamplePeakDb() const override;
    std::string masterGenre() override;
    void keepMasterTake() override;

private:
    TonvoAudioProcessor& processor;
};

} // namespace tonvo::chat
