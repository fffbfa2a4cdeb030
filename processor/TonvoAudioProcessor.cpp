/*
 * Joins the parts behind the main plug-in: the audio callback feeds the master path, a 66 ms timer
 * feeds the cross-channel analysis, and most accessors forward to the part that holds the data.
 * Where two parts are needed, the first one's values are copied out before the second is called,
 * so no part's lock is held across a call into another. File decoding runs as jobs in sourceJobs
 * and hands its result to the message thread through a weak reference. Destruction reverses this:
 * the jobs end first, then the timer, then the weak references are cleared.
 */
#include "processor/TonvoAudioProcessor.h"

#include "evidence/tolerances/GenreToleranceStore.h"
#include "processor/ApiKeyState.h"
#include "processor/GenreBandLimits.h"
#include "processor/OfflineAnalysis.h"

#include <algorithm>
#include <optional>

using tonvo::processor::AudioAnalysis;
using tonvo::processor::ChannelMeasurement;
using tonvo::processor::ChannelSlotState;
using tonvo::processor::makeAudioAnalysisFromRealtime;
using tonvo::processor::ReaderSlotStatus;

using tonvo::evidence::GenreToleranceStore;

using tonvo::reader::ChannelSlotMemory;

using tonvo::analyzer::BuildupEvent;
using tonvo::analyzer::MaskingEvent;
using tonvo::analyzer::MeasurementCoreV2;
using tonvo::analyzer::ReaderWireSnapshot;
using tonvo::analyzer::RealtimeSnapshot;
using tonvo::analyzer::SourceKind;

namespace
{
    /** The cross-channel pump's period: about one 15 Hz cell per tick. */
    constexpr int spectralClockIntervalMs = 66;
}

//==============================================================================
TonvoAudioProcessor::TonvoAudioProcessor (std::string sharedBlockName)
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      masterPath (transportSourceFor (wrapperType)),
      readerChannels (std::move (sharedBlockName), masterPath.meters())
{
    // The state's reload jobs take weak references on whichever thread the host
    // restores on; the shared master is made here, before any two threads could race.
    masterReference.getSharedPointer (this);

    // No Reader may have created the block yet; every accessor that needs it tries again.
    readerChannels.link().open();

    // What the window knows of the user's own key is read here, on a job: the
    // keyring may keep a caller waiting, and no window may wait on it.
    tonvo::processor::ApiKeyState::refresh (*backgroundJobs);

    // Started as the constructor's last step: a tick goes straight into pumpCrossChannelAnalysis,
    // which reads the session, the master path and the Reader channels, so all of them must be
    // ready before the first one can fire.
    spectralClock.startTimer (spectralClockIntervalMs);
}

TonvoAudioProcessor::~TonvoAudioProcessor()
{
    // A stems report or reference analysis may still be running on this processor:
    // wait for it (it ends on its own) before anything it reads goes. This waits
    // without holding the message thread, so its posted results can still be queued.
    sourceJobs.stop();

    {
        // A host destroying the processor on its own thread holds the message thread
        // still, so that no pump tick is half-way through this object.
        const auto* messages = juce::MessageManager::getInstanceWithoutCreating();
        // Optional because the lock is taken on one path only. It is released at the end of this
        // inner block, so the message thread is held just while the timer stops and not while the
        // members are destroyed.
        std::optional<juce::MessageManagerLock> messageThreadHeld;

        // On the message thread itself no tick can be under way, because this code is occupying
        // it. With no message manager at all there is nothing to lock either.
        if (messages != nullptr && ! messages->isThisTheMessageThread())
            messageThreadHeld.emplace();

        // Once the timer is stopped no further tick starts, and the lock above makes sure that
        // none is still inside the pump at this moment.
        spectralClock.stopTimer();
    }

    // Load results still queued on the message thread find a null processor from here on and
    // return at once. The jobs have to be stopped before this, since each load job makes a weak
    // reference to the processor when it posts its result.
    masterReference.clear();
}

// Static because the constructor needs the answer in its initialiser list, while masterPath is
// still to be built; wrapperType belongs to the base class and is already set by then.
tonvo::processor::TransportSource TonvoAudioProcessor::transportSourceFor (WrapperType wrapper) noexcept
{
    // JUCE's standalone player hands over a play head that never plays: the app has no
    // transport, and what it hears is what it measures. Every plug-in host keeps its own.
    return wrapper == wrapperType_Standalone ? tonvo::processor::TransportSource::none
                                             : tonvo::processor::TransportSource::hostPlayHead;
}

// Fits plain work to the job signature by dropping the Job argument. The work therefore never sees
// a stop request, and the destructor waits for as long as it takes; a body that should end early
// goes through launchJob instead.
bool TonvoAudioProcessor::launchSourceJob (std::function<void()> work)
{
    // An empty function would throw when called on the job's thread, so it is refused here, where
    // the caller can still be told.
    if (! work)
        return false;

    return sourceJobs.launch ([body = std::move (work)] (tonvo::platform::BackgroundJobs::Job&) { body(); });
}

bool TonvoAudioProcessor::launchJob (tonvo::platform::BackgroundJobs::Body body)
{
    // The test comes before the move, so an empty body returns false without reaching the job
    // list.
    return body && sourceJobs.launch (std::move (body));
}

std::size_t TonvoAudioProcessor::runningSourceJobs() const
{
    return sourceJobs.runningCount();
}

//==============================================================================
const juce::String TonvoAudioProcessor::getName() const          { return "TONVO"; }

bool TonvoAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();

    // Mono to mono and stereo to stereo pass. Mono to stereo fails the first test, and 5.1 to 5.1
    // passes the first but fails the second.
    return input == output
        && (output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo());
}

void TonvoAudioProcessor::releaseResources()                     {}
double TonvoAudioProcessor::getTailLengthSeconds() const         { return 0.0; }
bool TonvoAudioProcessor::acceptsMidi() const                    { return false; }
bool TonvoAudioProcessor::producesMidi() const                   { return false; }
bool TonvoAudioProcessor::isMidiEffect() const                   { return false; }
// Tests the same pointer as createEditor, so the two answers agree: without a factory the host
// hears false here and would get nullptr there.
bool TonvoAudioProcessor::hasEditor() const                      { return editorFactory != nullptr; }

juce::AudioProcessorEditor* TonvoAudioProcessor::createEditor()
{
    return editorFactory != nullptr ? editorFactory (*this) : nullptr;
}

int TonvoAudioProcessor::getNumPrograms()                        { return 1; }
int TonvoAudioProcessor::getCurrentProgram()                     { return 0; }
void TonvoAudioProcessor::setCurrentProgram (int)                {}
const juce::String TonvoAudioProcessor::getProgramName (int)     { return {}; }
void TonvoAudioProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
void TonvoAudioProcessor::prepareToPlay (double newSampleRate, int)
{
    // The master path and the pump are given the same rate, since each tick hands the pump the
    // master path's ERB ring. The host's maximum block size is not used.
    masterPath.prepare (newSampleRate, sessionState.getCaptureGeneration());
    crossChannelPump.prepare (newSampleRate);
}

void TonvoAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Flushes denormal numbers to zero until this function returns. Without it, a signal fading
    // into silence could leave the filters working on tiny values that many processors handle very
    // slowly.
    const juce::ScopedNoDenormals noDenormals;
    // The generation is read again for each block, so a capture begun on the message thread
    // reaches the audio thread without a call between the two. The play head is fetched here
    // because a host only guarantees its position during this callback.
    masterPath.process (buffer, getPlayHead(), sessionState.getCaptureGeneration());
}

//==============================================================================
juce::String TonvoAudioProcessor::getGenre() const                      { return sessionState.getGenre(); }
void TonvoAudioProcessor::setGenre (const juce::String& newGenre)       { sessionState.setGenre (newGenre); }
juce::StringArray TonvoAudioProcessor::getDismissedAdvice() const       { return sessionState.getDismissedAdvice(); }
juce::String TonvoAudioProcessor::getStemTypeOverride (int slot) const  { return sessionState.getStemTypeOverride (slot); }

void TonvoAudioProcessor::setStemTypeOverride (int slot, const juce::String& stemType)
{
    // Only a choice that the session accepted goes on to the memory. Slot 40, for example, is
    // outside 0..31 and stops here.
    if (! sessionState.setStemTypeOverride (slot, stemType))
        return;

    // The name is looked up at the moment of the choice. A channel without a name keeps the
    // override in its slot, but nothing is remembered for later channels.
    const auto channelName = getChannelMeasurement (slot).channelName;

    // The pointer is loaded once into a local, so a setStemTypeMemory (nullptr) on another thread
    // cannot make it null between the test and the call. An empty stem type is passed on as well,
    // because that is how a remembered name is forgotten.
    if (auto* memory = stemTypeMemory.load(); channelName.isNotEmpty() && memory != nullptr)
        memory->rememberStemType (channelName, stemType);
}

void TonvoAudioProcessor::setStemTypeMemory (tonvo::processor::StemTypeMemory* memory) noexcept
{
    // A choice that has already loaded the old pointer may still call the old memory after this
    // returns, so replacing a memory is no signal that it can be destroyed.
    stemTypeMemory.store (memory);
}

//==============================================================================
std::int32_t TonvoAudioProcessor::getCaptureGeneration() const noexcept
{
    return sessionState.getCaptureGeneration();
}

void TonvoAudioProcessor::resetRequestPathCounters() noexcept
{
    masterPath.resetSnapshotReadFailures();
    sessionState.resetLegacyPromptCount();
}

void TonvoAudioProcessor::beginCaptureGeneration()
{
    // The Readers adopt the header's value at their next block. Our own view is
    // read-only, so the increment goes through a view held only for it.
    const auto& link = readerChannels.link();
    // Has to come before the header is read below. If the header stands at 4, this raises it to 5
    // and the session then adopts 5; in the other order the session would be given 4 while the
    // Readers move on to 5.
    ChannelSlotMemory::incrementCaptureGeneration (link.blockName());

    // With the view closed there is no header to read, and 0 is passed in place of the block's
    // value.
    const auto generation = sessionState.advanceCaptureGeneration (link.isOpen() ? link.headerCaptureGeneration() : 0);
    // Only arms the restart: the take belongs to the audio thread, so the old one goes on until
    // the next block begins. If the host sends no blocks, it stays pending.
    masterPath.armCaptureRestart (generation);

    // Comes after the session has advanced, so the first tick following the restart already
    // carries the new generation.
    resetCrossChannelAnalysis();
}

bool TonvoAudioProcessor::readRealtimeSnapshot (RealtimeSnapshot& destination) const noexcept
{
    // A failed read is only reported to the caller. Unlike getMasterAnalysis, this path does not
    // add to the failure count.
    return masterPath.readRealtimeSnapshot (destination);
}

AudioAnalysis TonvoAudioProcessor::getMasterAnalysis() const
{
    RealtimeSnapshot snapshot;

    if (! masterPath.readRealtimeSnapshot (snapshot))
    {
        masterPath.countSnapshotReadFailure();
        AudioAnalysis unavailable;
        unavailable.snapshotUnavailable = true;
        // Clears every validity flag, so code that checks the mask and not snapshotUnavailable
        // also treats the default values as unmeasured.
        unavailable.validityMask = 0;
        return unavailable;
    }

    // Genre and skill come from a single call, so a change on another thread cannot pair the new
    // genre with the old skill level.
    const auto madeFor = sessionState.getGenreAndSkill();
    return makeAudioAnalysisFromRealtime (snapshot, madeFor.genre, madeFor.skillLevel);
}

AudioAnalysis TonvoAudioProcessor::getLiveAnalysis() const
{
    AudioAnalysis analysis;
    tonvo::processor::LiveMeterReading live;

    // When the meters give no consistent reading, the record keeps its defaults and carries no
    // mark of it, unlike the one from getMasterAnalysis.
    if (masterPath.meters().readLiveAnalysis (live))
    {
        analysis.activeRmsDb = live.activeRmsDb;
        analysis.transientIndexDb = live.transientIndexDb;
        analysis.stereoCorrelation = live.stereoCorrelation;
        analysis.stereoWidth = live.stereoWidth;
        analysis.clipping = live.clipping;
    }

    return analysis;
}

// The analysis is finished before the store is called, so the session's lock has been released by
// the time the snapshot lock is taken.
void TonvoAudioProcessor::storeFullMixSnapshot()     { storedSnapshots.storeFullMixSnapshot (getMasterAnalysis()); }
void TonvoAudioProcessor::storeMasteringSnapshot()   { storedSnapshots.storeMasteringSnapshot (getMasterAnalysis()); }

void TonvoAudioProcessor::cacheMasterLoudnessRange()
{
    // Builds the full analysis for this one field, so a snapshot that cannot be read here is
    // counted as a failure too.
    masterPath.cacheLoudnessRange (getMasterAnalysis().lra);
}

float TonvoAudioProcessor::getMasterLevelReading (bool& valid) const noexcept
{
    return masterPath.getMasterLevelReading (valid);
}

bool TonvoAudioProcessor::getMasterErbSpectrum (float* destination) const noexcept
{
    return masterPath.getMasterErbSpectrum (destination);
}

void TonvoAudioProcessor::copyMasterSpectrum (float* destination) const noexcept
{
    masterPath.copyMasterSpectrum (destination);
}

std::int32_t TonvoAudioProcessor::getMasterTransportEpoch() const noexcept
{
    return masterPath.getTransportEpoch();
}

//==============================================================================
ChannelMeasurement TonvoAudioProcessor::getChannelMeasurement (int slot)      { return readerChannels.getChannelMeasurement (slot); }
int TonvoAudioProcessor::countLiveChannels()                                  { return readerChannels.countLiveChannels(); }
bool TonvoAudioProcessor::isChannelLive (int slot)                            { return readerChannels.isChannelLive (slot); }
bool TonvoAudioProcessor::isChannelPublishing (int slot) const                { return readerChannels.isChannelPublishing (slot); }
juce::String TonvoAudioProcessor::getChannelName (int slot) const             { return readerChannels.getChannelName (slot); }
juce::String TonvoAudioProcessor::getChannelDisplayName (int slot) const      { return readerChannels.getChannelDisplayName (slot); }
ChannelSlotState TonvoAudioProcessor::getChannelState (int slot)              { return readerChannels.getChannelState (slot); }
ReaderSlotStatus TonvoAudioProcessor::getReaderSlotStatus (int slot)          { return readerChannels.getReaderSlotStatus (slot); }

bool TonvoAudioProcessor::readReaderSlotSummary (int slot, ReaderWireSnapshot& destination, std::uint32_t* sequence)
{
    return readerChannels.readReaderSlotSummary (slot, destination, sequence);
}

//==============================================================================
tonvo::processor::CrossChannelPump::GenreLimits TonvoAudioProcessor::genreMasterLimits (const juce::String& genre)
{
    // Needs no initial values, because the call below writes all 34 entries. The type must keep
    // room for that many, as only its bare data pointer is handed over.
    tonvo::processor::CrossChannelPump::GenreLimits limits;
    genreBandLimitsForErbBands (genre, limits.data());
    return limits;
}

void TonvoAudioProcessor::pumpCrossChannelAnalysis()
{
    // The session's values are copied first: the analysis lock is never held while
    // another part is asked.
    const auto genre = sessionState.getGenre();

    // The limits go in as a function, not as values, so the tolerance store is looked up only if
    // the tick calls it, as when the genre has changed. The other arguments are all evaluated
    // before the tick begins, which keeps the session's lock out of the analysis lock.
    crossChannelPump.tick ({ genre, &genreMasterLimits, masterPath.masterErbRing(), readerChannels.link(),
                             sessionState.getCaptureGeneration(), masterPath.isTransportPlaying() });
}

void TonvoAudioProcessor::resetCrossChannelAnalysis()
{
    const auto genre = sessionState.getGenre();
    // Genre and limits both come from the one local copy, so they match even if another thread
    // selects a different genre meanwhile. Here the limits are worked out at once, before the pump
    // is entered.
    crossChannelPump.restartForCapture (genre, genreMasterLimits (genre));
}

// Each of these getters takes its own copy. Off the message thread a tick may fall between two
// calls, so windowed and cumulative events fetched one after the other can belong to different
// ticks.
std::vector<MaskingEvent> TonvoAudioProcessor::getWindowedMaskingEvents() const    { return crossChannelPump.getWindowedMaskingEvents(); }
std::vector<MaskingEvent> TonvoAudioProcessor::getCumulativeMaskingEvents() const  { return crossChannelPump.getCumulativeMaskingEvents(); }
std::vector<BuildupEvent> TonvoAudioProcessor::getBuildupEvents() const            { return crossChannelPump.getBuildupEvents(); }
bool TonvoAudioProcessor::isWindowedMaskingFresh() const                          { return crossChannelPump.isWindowedMaskingFresh(); }

void TonvoAudioProcessor::getBandMaskingSummary (std::array<std::int32_t, tonvo::analyzer::NamedBands::numBands>& states,
                                                 std::array<std::vector<std::int32_t>, tonvo::analyzer::NamedBands::numBands>& slots,
                                                 std::array<float, tonvo::analyzer::NamedBands::numBands>* severity) const
{
    // The lock only for the copy: the summary is worked out on it.
    tonvo::processor::CrossChannelAnalysis::summariseMaskingByBand (getWindowedMaskingEvents(), states, slots, severity);
}

void TonvoAudioProcessor::getBandBuildupStates (std::array<std::int32_t, tonvo::analyzer::NamedBands::numBands>& states) const
{
    // Replaces the whole array, so nothing the caller had in it survives and it need not be
    // cleared first.
    states = tonvo::processor::CrossChannelAnalysis::buildupStatesByBand (getBuildupEvents());
}

bool TonvoAudioProcessor::getGenreMasterBandLimits (float* destination) const
{
    // genreBandLimitsForErbBands checks for null as well but returns nothing; this test is what
    // lets the caller learn that no limits were written.
    if (destination == nullptr)
        return false;

    genreBandLimitsForErbBands (getGenre(), destination);
    return true;
}

void TonvoAudioProcessor::genreBandLimitsForErbBands (const juce::String& selectedGenre, float* destination)
{
    if (destination == nullptr)
        return;

    // The "master" profile is used for whichever genre is given. If this is the first use of the
    // process-wide store, the call also loads it, so it can take longer than later ones.
    const auto limits = tonvo::processor::genreUpperLimitsForErbBands (
        GenreToleranceStore::instance().bandTolerances (selectedGenre, "master"));
    // Writes one float per ERB band, 34 in all, through a bare pointer: the caller must provide
    // that much room, since nothing here can check it.
    std::copy (limits.begin(), limits.end(), destination);
}

//==============================================================================
bool TonvoAudioProcessor::getReferenceInfo (int number, juce::String& path, juce::String& note) const
{
    return sourceLibrary.getReferenceInfo (number, path, note);
}

bool TonvoAudioProcessor::getReferenceRetainedResult (int number, MeasurementCoreV2::Snapshot& snapshot,
                                                      juce::String& path, juce::String& note) const
{
    return sourceLibrary.getReferenceRetainedResult (number, snapshot, path, note);
}

bool TonvoAudioProcessor::copyReferenceSpectrum (int index, float* destination) const
{
    return sourceLibrary.copyReferenceSpectrum (index, destination);
}

// Decodes within the call and not as an entry in sourceJobs, so the destructor does not wait for
// it unless the caller is itself one of those jobs.
bool TonvoAudioProcessor::loadStemFile (int slot, const juce::String& filePath)      { return sourceLibrary.loadStemFile (slot, filePath); }
bool TonvoAudioProcessor::loadReferenceFile (int slot, const juce::String& filePath) { return sourceLibrary.loadReferenceFile (slot, filePath); }

bool TonvoAudioProcessor::loadStemFileInBackground (int slot, const juce::String& filePath, std::function<void (bool)> whenDone)
{
    return loadInBackground (false, slot, filePath, std::move (whenDone));
}

bool TonvoAudioProcessor::loadReferenceFileInBackground (int slot, const juce::String& filePath, std::function<void (bool)> whenDone)
{
    return loadInBackground (true, slot, filePath, std::move (whenDone));
}

bool TonvoAudioProcessor::loadInBackground (bool reference, int slot, const juce::String& filePath,
                                            std::function<void (bool)> whenDone)
{
    // The ticket is taken now, so that the load asked for last wins whichever decode
    // ends first.
    const auto load = sourceLibrary.beginLoad (reference, slot, filePath);

    // No ticket means that the slot is out of range. Nothing has been started, and whenDone will
    // not be called.
    if (! load)
        return false;

    // Capturing this is sound for the job because the destructor waits for sourceJobs before any
    // member goes. The callback posted from inside the job can run after that wait, so it holds a
    // weak reference instead.
    return launchJob ([this, load = *load, whenDone = std::move (whenDone)] (const tonvo::platform::BackgroundJobs::Job& job)
    {
        // The decode polls the callback and can end early when the processor is going. It takes
        // its path from the ticket and needs no lock while it reads the file.
        auto decoded = tonvo::processor::SourceLibrary::decodeFile (load.path, [&job] { return job.shouldStop(); });

        // An interrupted decode says nothing about the file, so its result is dropped here and not
        // passed on as a failure; whenDone stays uncalled.
        if (job.shouldStop())
            return;

        // The swap is posted with a weak reference: the processor may be gone by then.
        juce::MessageManager::callAsync ([processor = juce::WeakReference<TonvoAudioProcessor> (this), load,
                                          decoded = std::move (decoded), whenDone]
        {
            auto* owner = processor.get();

            if (owner == nullptr)
                return;

            // The ticket decides whether this result still counts. If slot 3 is asked for a long
            // file and then a short one, the short one is swapped in first; the long one then
            // arrives with an older ticket and comes back as superseded.
            const auto outcome = owner->sourceLibrary.finishLoad (load, decoded);

            // A superseded load stays silent, because the later load reports for the slot.
            // Otherwise whenDone gets true for a file now in its slot and false for one that could
            // not be decoded.
            if (outcome != tonvo::processor::SourceLibrary::LoadOutcome::superseded && whenDone)
                whenDone (outcome == tonvo::processor::SourceLibrary::LoadOutcome::loaded);
        });
    });
}

void TonvoAudioProcessor::clearReference (int slot)                                  { sourceLibrary.clearReference (slot); }
void TonvoAudioProcessor::setReferenceNote (int slot, const juce::String& text)      { sourceLibrary.setReferenceNote (slot, text); }

//==============================================================================
AudioAnalysis TonvoAudioProcessor::analyzeBuffer (const juce::AudioBuffer<float>& buffer, double bufferSampleRate,
                                                  MeasurementCoreV2::Snapshot& result, SourceKind sourceKind,
                                                  const juce::String& sourceId, std::int64_t startSample)
{
    // Genre and skill are copied out of the session before the analysis starts, so a long buffer
    // does not hold the session's lock, and a genre picked meanwhile affects only later analyses.
    return tonvo::processor::OfflineAnalysis::analyzeBuffer (buffer, bufferSampleRate, result, sourceKind, sourceId,
                                                             startSample, sessionState.getGenreAndSkill());
}

AudioAnalysis TonvoAudioProcessor::analyzeBufferToAnalysis (const juce::AudioBuffer<float>& buffer, double bufferSampleRate,
                                                            std::int64_t startSample)
{
    // analyzeBuffer needs somewhere to write the full measurement; this one ends with the call,
    // and only the returned analysis is kept.
    MeasurementCoreV2::Snapshot discarded;
    return analyzeBuffer (buffer, bufferSampleRate, discarded, SourceKind::offlineBuffer, {}, startSample);
}

// Takes nothing from the session, so the genre has no influence on the key.
juce::String TonvoAudioProcessor::detectMusicalKey (const juce::AudioBuffer<float>& buffer, double bufferSampleRate) const
{
    return tonvo::processor::OfflineAnalysis::detectMusicalKey (buffer, bufferSampleRate);
}

// The rate must be the buffer's own, since it turns samples into time: 120 BPM audio recorded at
// 48000 Hz but passed as 44100 Hz would run at 120 x 44100 / 48000 = 110.25 BPM.
float TonvoAudioProcessor::detectTempoBpm (const juce::AudioBuffer<float>& buffer, double bufferSampleRate) const
{
    return tonvo::processor::OfflineAnalysis::detectTempoBpm (buffer, bufferSampleRate);
}
