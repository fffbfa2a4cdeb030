#include "reader/plugin/ReaderAudioProcessor.h"

#include "reader/OwnerId.h"
#include "reader/ReaderProbe.h"
#include "reader/plugin/ReaderAudioProcessorEditor.h"

#include "platform/MonotonicClock.h"
#include "platform/NumberText.h"
#include "platform/xml/OutsideXml.h"

#include <climits>
#include <optional>

using tonvo::reader::ChannelSlotBlock;

using tonvo::platform::traceRing;

namespace
{
    constexpr const char* stateTag = "TONVOReaderState";
    constexpr const char* defaultName = "Channel 1";

    /** True on the thread the framework runs its messages on; false off it, and when
        there is no message manager at all (then no timer or message can run either). */
    bool isMessageThreadOrNone()
    {
        const auto* manager = juce::MessageManager::getInstanceWithoutCreating();
        return manager == nullptr || manager->isThisTheMessageThread();
    }

    juce::String wholeNumber (int value)
    {
        return tonvo::platform::NumberText::fixed ((double) value, 0);
    }

    /** The saved slot attribute as a number, saturated to the range of int; 0 when it
        is not a whole number at all. */
    int savedSlotNumber (const juce::String& text)
    {
        const auto digits = text.trim();

        if (const auto value = tonvo::platform::NumberText::parseInteger (digits.toStdString()))
            return (int) juce::jlimit<long long> (INT_MIN, INT_MAX, *value);

        // Too many digits for any integer is still a number, and far out of range.
        const auto unsignedPart = digits.startsWithChar ('-') || digits.startsWithChar ('+') ? digits.substring (1) : digits;

        if (unsignedPart.isNotEmpty() && unsignedPart.containsOnly ("0123456789"))
            return digits.startsWithChar ('-') ? INT_MIN : INT_MAX;

        return 0;
    }
}

//==============================================================================
ReaderAudioProcessor::ReaderAudioProcessor (std::string sharedBlockName)
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      memory (std::move (sharedBlockName)),
      lease (memory, tonvo::reader::makeOwnerId (this)),
      publication (memory, lease)
{
    // Made here, once: async steps posted later copy it, and never race to create it.
    self = this;

    // Without a block the Reader runs unconnected; every tick tries again.
    if (memory.openForWriting())
        nameAfterClaim (lease.ensureSlot());

    startTimer (tonvo::reader::SlotLease::heartbeatPeriodMs);
}

ReaderAudioProcessor::~ReaderAudioProcessor()
{
    // A host destroying the Reader on its own thread holds the message thread still,
    // so that no timer tick or posted step is half-way through this object.
    std::optional<juce::MessageManagerLock> messageThreadHeld;

    if (! isMessageThreadOrNone())
        messageThreadHeld.emplace();

    stopTimer();
    masterReference.clear();
    drainChainTrace();
    lease.release();
    memory.close();
}

//==============================================================================
const juce::String ReaderAudioProcessor::getName() const          { return "TONVO Reader"; }
void ReaderAudioProcessor::releaseResources()                     {}
double ReaderAudioProcessor::getTailLengthSeconds() const         { return 0.0; }
bool ReaderAudioProcessor::acceptsMidi() const                    { return false; }
bool ReaderAudioProcessor::producesMidi() const                   { return false; }
juce::AudioProcessorEditor* ReaderAudioProcessor::createEditor()  { return new ReaderAudioProcessorEditor (*this); }
bool ReaderAudioProcessor::hasEditor() const                      { return true; }
int ReaderAudioProcessor::getNumPrograms()                        { return 1; }
int ReaderAudioProcessor::getCurrentProgram()                     { return 0; }
void ReaderAudioProcessor::setCurrentProgram (int)                {}
const juce::String ReaderAudioProcessor::getProgramName (int)     { return {}; }
void ReaderAudioProcessor::changeProgramName (int, const juce::String&) {}

bool ReaderAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // A pass-through has nothing to put on an output channel without an input.
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();

    return input == output
        && (output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo());
}

//==============================================================================
void ReaderAudioProcessor::prepareToPlay (double sampleRate, int)
{
    publication.prepare (sampleRate);
}

void ReaderAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    tonvo::reader::PlayHeadState state;
    const tonvo::reader::PlayHeadState* hostPosition = nullptr;

    if (auto* head = getPlayHead())
    {
        hostPosition = &state;

        if (const auto position = head->getPosition())
        {
            state.hasPosition = true;
            state.isPlaying = position->getIsPlaying();

            if (const auto samples = position->getTimeInSamples())
                state.timeInSamples = *samples;
        }
    }

    publication.publish (buffer.getArrayOfReadPointers(), buffer.getNumChannels(), buffer.getNumSamples(), hostPosition);
}

//==============================================================================
void ReaderAudioProcessor::timerCallback()
{
    drainChainTrace();

    if (publication.isProbeOn())
        tonvo::reader::ReaderProbe::tick (publication, memory, lease);

    nameAfterClaim (lease.tick());
}

void ReaderAudioProcessor::drainChainTrace()
{
    if (publication.isTracing())
        traceDrain.drainToFile (traceRing());
}

tonvo::reader::ReaderStatus::Inputs ReaderAudioProcessor::statusInputs() const
{
    const auto now = tonvo::platform::MonotonicClock::nowMsPrecise();
    return { &memory, lease.slot(), getChannelName().toStdString(), getLevel(), getPeak(), now, publication.isRunning (now) };
}

//==============================================================================
void ReaderAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement state (stateTag);
    state.setAttribute ("slot", wholeNumber (lease.slot()));
    state.setAttribute ("name", getChannelName());
    copyXmlToBinary (state, destData);
}

void ReaderAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The framing ("VC2!", a positive length, no more text than the bytes hold) read
    // through the one way in for outside XML: a damaged project must not hang or
    // crash the host in the framework's parser.
    const auto state = tonvo::platform::OutsideXml::parseFramed (data, sizeInBytes);

    if (state == nullptr || ! state->hasTagName (stateTag))
        return;

    if (state->hasAttribute ("slot"))
    {
        const int savedSlot = savedSlotNumber (state->getStringAttribute ("slot"));

        if (savedSlot >= 0 && savedSlot < ChannelSlotBlock::slotCount && savedSlot != lease.slot())
        {
            // The move belongs on the message thread; a host restoring on its own
            // thread gets it there as soon as that thread is free.
            if (isMessageThreadOrNone())
                moveToSavedSlot (savedSlot);
            else
                juce::MessageManager::callAsync ([reader = self, savedSlot]
                {
                    if (auto* processor = reader.get())
                        processor->moveToSavedSlot (savedSlot);
                });
        }
    }

    if (! nameFromHost.load (std::memory_order_acquire))
        setChannelName (state->getStringAttribute ("name", defaultName));
}

void ReaderAudioProcessor::updateTrackProperties (const TrackProperties& properties)
{
    const auto newName = tonvo::reader::SlotName::from (properties.name.toStdString());

    if (newName.length == 0)
        return;

    replaceName (newName);
    nameFromHost.store (true, std::memory_order_release);
}

//==============================================================================
void ReaderAudioProcessor::setChannelName (const juce::String& newName)
{
    const auto cut = tonvo::reader::SlotName::from (newName.toStdString());
    replaceName (cut.length > 0 ? cut : tonvo::reader::SlotName::from ("Channel"));
}

juce::String ReaderAudioProcessor::getChannelName() const
{
    const juce::ScopedLock lock (nameLock);
    return name;
}

void ReaderAudioProcessor::replaceName (const tonvo::reader::SlotName& newName)
{
    // One lock for both copies, so that the shown and the published name never differ
    // for long, and the publish name has one writer at a time.
    const juce::ScopedLock lock (nameLock);
    name = juce::String::fromUTF8 (newName.bytes, newName.length);
    publication.publishName().set (newName);
}

void ReaderAudioProcessor::nameAfterClaim (Claim claim)
{
    // Only a free slot names the channel: a slot won by reaping keeps the name, and
    // the host's track name always wins.
    if (claim == Claim::freeSlot && ! nameFromHost.load (std::memory_order_acquire))
        setChannelName ("Channel " + wholeNumber (lease.slot() + 1));
}

void ReaderAudioProcessor::moveToSavedSlot (int savedSlot)
{
    // The audio thread restarts its take under the new slot's label at its next block.
    if (lease.switchTo (savedSlot))
        publication.requestNewTake();
}
