#pragma once

#include "processor/SourceLibrary.h"

#include <juce_events/juce_events.h>

#include <vector>

namespace tonvo::processor
{

//==============================================================================
/**
    Decodes the restored reference files again on the message thread, so that a
    reopened project shows its earlier analyses at once (see
    SourceLibrary::reloadReferences). Posted from whichever thread restores the state;
    does nothing when the source library (and so its processor) is gone by then.
*/
class ReferenceReloadJob : public juce::CallbackMessage
{
public:
    /** A job for the library's reference slots 0..2, in the records' order. */
    ReferenceReloadJob (SourceLibrary& library, std::vector<PendingReferenceReload> pending);

    /** Runs the job (message thread). */
    void messageCallback() override;

private:
    juce::WeakReference<SourceLibrary> library;
    std::vector<PendingReferenceReload> pending;
};

//==============================================================================
/** The same for the stem files (see SourceLibrary::reloadStems). */
class StemReloadJob : public juce::CallbackMessage
{
public:
    /** A job for the library's stem slots 0..31, in the records' order. */
    StemReloadJob (SourceLibrary& library, std::vector<PendingStemReload> pending);

    /** Runs the job (message thread). */
    void messageCallback() override;

private:
    juce::WeakReference<SourceLibrary> library;
    std::vector<PendingStemReload> pending;
};

} // namespace tonvo::processor
