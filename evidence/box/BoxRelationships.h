#pragma once

#include "analyzer/crosschannel/BuildupAnalyser.h"
#include "analyzer/crosschannel/MaskingEngineV2.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace tonvo::evidence
{

//==============================================================================
/** The masking and buildup findings between the channels of one capture, with the
    calibrations they were computed with. Both families share one generation: the
    family ingested last sets it. */
struct BoxRelationships
{
    /** The whole-capture masking events, in the analyser's order. */
    std::vector<analyzer::MaskingEvent> maskingEvents;
    /** The buildup events, in the analyser's order. */
    std::vector<analyzer::BuildupEvent> buildupEvents;
    /** The masking calibration (all 13 values). */
    analyzer::MaskingParams maskingCalibration;
    /** The buildup calibration (all 11 values). */
    analyzer::BuildupParams buildupCalibration;
    /** The masking family was ingested. */
    bool maskingPresent = false;
    /** The buildup family was ingested. */
    bool buildupPresent = false;
    /** The genre's upper limit per ERB band, dB relative to the master level. */
    std::array<float, 34> genreUpperDb {};
    /** genreUpperDb was recorded. */
    bool genreUpperPresent = false;
    /** Capture generation the events belong to. */
    std::int32_t generation = 0;
    /** generation is not 0. */
    bool hasGeneration = false;
};

/** The events, in list order, whose masker or target is the chip's Reader slot
    (slot + 1 equals the chip number). The references point into the list. */
std::vector<std::reference_wrapper<const analyzer::MaskingEvent>> maskingEventsForChip (const std::vector<analyzer::MaskingEvent>& events,
                                                                                        int chipNumber);

} // namespace tonvo::evidence
