#include "BaseProcessor.h"

#include "ParameterText.h"
#include "SampleRate.h"

#include <cmath>

namespace SLV
{
const juce::Identifier BaseProcessor::stateType { "OK" };

BaseProcessor::BaseProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, nullptr)
{
    // A link moves its partner inside the change callback of the parameter it follows, and
    // plug-in wrappers drop the notices sent from there (JUCE's VST3 and LV2 wrappers do), so
    // the host would go on showing the partner's old value. Changes during playback arrive
    // on the audio thread, where nothing may lock or allocate: the links only mark the
    // partner there, and this timer tells the host from the message thread.
    startTimer (partnerNoticeInterval);
}

BaseProcessor::~BaseProcessor()
{
    stopTimer();
}

void BaseProcessor::timerCallback()
{
    auto marked = partnersMovedByLinks.exchange (0, std::memory_order_acquire);

    for (int i = 0; i < numParameters && marked != 0; ++i)
    {
        const auto bit = std::uint64_t { 1 } << i;

        if ((marked & bit) == 0)
            continue;

        marked &= ~bit;
        const auto found = links.find (i);

        // A link busy moving a partner on another thread is asked again at the next tick.
        if (found != links.end() && ! found->second->announceAgain (parameterIDs[(size_t) i]))
            partnersMovedByLinks.fetch_or (bit, std::memory_order_relaxed);
    }
}

const juce::String BaseProcessor::getName() const
{
    return "Vintaro";
}

//==============================================================================
void BaseProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    const int numInputs = getTotalNumInputChannels();
    const int numOutputs = getTotalNumOutputChannels();

    if (! hasBeenPrepared)
    {
        // A host that restored a state before starting may select a program again once it has
        // prepared; that selection must not overwrite the restored state either.
        hasBeenPrepared = true;

        if (stateRestoredSinceLastBlock.load())
            skipNextProgramChange = true;
    }
    else if (! isSameSampleRate (lastSampleRate.load(), sampleRate)
             || lastBlockSize.load() != maximumBlockSize
             || lastNumInputs.load() != numInputs
             || lastNumOutputs.load() != numOutputs)
    {
        // The signal processor returns to its defaults on exactly these changes (it uses the
        // same rate comparison), so every parameter has to be sent again.
        forceParameterPush = true;
    }

    lastSampleRate = sampleRate;
    lastBlockSize = maximumBlockSize;
    lastNumInputs = numInputs;
    lastNumOutputs = numOutputs;

    if (dsp != nullptr)
    {
        dsp->prepare (sampleRate, maximumBlockSize, numInputs, numOutputs);
        setLatencySamples (dsp->latencySamples);
    }
}

void BaseProcessor::releaseResources() {}

int BaseProcessor::channelsNeeded() const noexcept
{
    // Six inputs and two outputs give 2, one of each gives 1; before the first preparation it is
    // 0, so no buffer counts as too narrow.
    return juce::jlimit (0, 2, juce::jmin (lastNumInputs.load(), lastNumOutputs.load()));
}

template <typename Sample>
void BaseProcessor::processAudio (juce::AudioBuffer<Sample>& buffer)
{
    // Audio has now been made from the parameters as they stand, restored or not: from here
    // on every program the host selects is the user's.
    skipNextProgramChange = false;
    stateRestoredSinceLastBlock = false;

    if (dsp == nullptr)
        return;

    pushParametersToDsp();
    publishOutputValues();

    // A host that hands over fewer channels than it prepared gets its audio back untouched
    // rather than having the signal processor read past the buffer's channel list.
    if (buffer.getNumChannels() < channelsNeeded())
        return;

    auto* const* channels = buffer.getArrayOfWritePointers();
    dsp->process (buffer.getNumSamples(), channels, channels);
}

void BaseProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    processAudio (buffer);
}

void BaseProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processAudio (buffer);
}

template <typename Sample>
void BaseProcessor::processAudioBypassed (juce::AudioBuffer<Sample>& buffer, juce::MidiBuffer& midi)
{
    // Before a preparation has reported the latency there is no delay to keep aligned with.
    if (getLatencySamples() == 0 || dsp == nullptr)
    {
        juce::AudioProcessor::processBlockBypassed (buffer, midi);
        return;
    }

    // The bypassed chain keeps running on the current settings, so that it starts (and comes
    // back from the bypass) on them rather than gliding in from older ones. The output values
    // and the program guard belong to processed blocks and stay as they are.
    pushParametersToDsp();

    if (buffer.getNumChannels() < channelsNeeded())
        return;

    auto* const* channels = buffer.getArrayOfWritePointers();
    dsp->processBypassed (buffer.getNumSamples(), channels, channels);
}

void BaseProcessor::processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    processAudioBypassed (buffer, midi);
}

void BaseProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processAudioBypassed (buffer, midi);
}

void BaseProcessor::pushParametersToDsp()
{
    const bool force = forceParameterPush.load();

    for (int i = 0; i < numParameters; ++i)
    {
        auto* source = parameterValues[(size_t) i];

        if (source == nullptr)
            continue;

        const float v = source->load (std::memory_order_relaxed);

        // Small moves add up: the last pushed value stays until the distance reaches the
        // threshold. A value that is not a number is never passed on.
        const bool moved = std::abs (lastPushedValues[(size_t) i] - v) >= pushThreshold;

        if ((moved || force) && ! std::isnan (v))
        {
            lastPushedValues[(size_t) i] = v;
            dsp->setParameter (i, v);
            onParameterPushed (i, v);
        }
    }

    forceParameterPush = false;
}

void BaseProcessor::publishOutputValues()
{
    // The block is processed after this, so these are the values the previous block left.
    for (int j = 0; j < numOutputParameters; ++j)
    {
        const double g = dsp->getOutputValue (j);

        if (auto* parameter = outputParameters[(size_t) j])
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (std::isfinite (g) ? (float) g : 0.0f);
            parameter->endChangeGesture();
        }
    }
}

void BaseProcessor::onParameterPushed (int, float) {}

//==============================================================================
juce::AudioProcessorEditor* BaseProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool BaseProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Mono to mono and stereo to stereo pass; mono to stereo fails the final comparison, though
    // both sets are small enough.
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();

    return input != juce::AudioChannelSet::disabled()
        && output != juce::AudioChannelSet::disabled()
        && input.size() <= 2
        && output.size() <= 2
        && input == output;
}

void BaseProcessor::createStateTree()
{
    // On this assignment the parameter state gives every parameter created so far its child.
    valueTreeState.state = juce::ValueTree (stateType);
}

//==============================================================================
void BaseProcessor::registerParameter (int index, const juce::String& name, float defaultValue,
                                       std::unique_ptr<juce::RangedAudioParameter> parameter)
{
    // An index outside 0 to 63 trips the assertion in a debug build; the parameter is dropped and
    // the tables and count stay unchanged.
    if (! juce::isPositiveAndBelow (index, parameterCapacity))
    {
        jassertfalse;
        return;
    }

    // The parameter has to be added first, since looking up the raw value of an unknown ID gives
    // null. The name serves as the ID, so it must be unique.
    valueTreeState.createAndAddParameter (std::move (parameter));
    parameterValues[(size_t) index] = valueTreeState.getRawParameterValue (name);
    lastPushedValues[(size_t) index] = defaultValue;
    parameterIDs[(size_t) index] = name;
    // The push loop runs from 0 up to this count, so the indices must leave no gaps: after 0, 1
    // and 3 the count is 3 and index 3 is not reached.
    ++numParameters;
}

// Float parameters run from 0 to 1 whatever unit they show; units matter only to the text
// functions in the attributes, and defaultValue is a position in that range.
void BaseProcessor::addFloatParameter (int index, const juce::String& name, float defaultValue,
                                       const juce::AudioParameterFloatAttributes& attributes)
{
    registerParameter (index, name, defaultValue,
                       std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { name, 1 }, name,
                                                                    juce::NormalisableRange<float> (0.0f, 1.0f, 0.0f, 1.0f, false),
                                                                    defaultValue, attributes));
}

void BaseProcessor::createFloatParameter (int index, const juce::String& name, float defaultValue,
                                          float minValue, float maxValue, const juce::String& unit, bool isMeta)
{
    addFloatParameter (index, name, defaultValue,
                       juce::AudioParameterFloatAttributes()
                           .withStringFromValueFunction (LinearValueToText { minValue, maxValue, unit })
                           .withValueFromStringFunction (LinearTextToValue { minValue, maxValue })
                           .withMeta (isMeta));
}

void BaseProcessor::createCustomFloatParameter (int index, const juce::String& name, float defaultValue,
                                                std::function<juce::String (float, int)> valueToText,
                                                std::function<float (const juce::String&)> textToValue)
{
    addFloatParameter (index, name, defaultValue,
                       juce::AudioParameterFloatAttributes()
                           .withStringFromValueFunction (std::move (valueToText))
                           .withValueFromStringFunction (std::move (textToValue))
                           .withMeta (false));
}

void BaseProcessor::createChoiceParameter (int index, const juce::String& name, const juce::StringArray& choices,
                                           int defaultIndex, bool isMeta)
{
    // The raw value of a choice is its index, so the signal processor receives 2.0, not 1.0, for
    // the third of three choices, and the default is recorded on the same scale.
    registerParameter (index, name, (float) defaultIndex,
                       std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { name, 1 }, name, choices, defaultIndex,
                                                                     juce::AudioParameterChoiceAttributes().withMeta (isMeta)));
}

void BaseProcessor::createOutputParameter (int index, const juce::String& name,
                                           juce::AudioProcessorParameter::Category category)
{
    if (! juce::isPositiveAndBelow (index, outputParameterCapacity))
    {
        jassertfalse;
        return;
    }

    // Kept out of parameterValues, so the push loop does not send an output value back into the
    // signal processor.
    auto* parameter = valueTreeState.createAndAddParameter (
        std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { name, 1 }, name,
                                                     juce::NormalisableRange<float> (0.0f, 1.0f, 0.0f, 1.0f, false), 0.0f,
                                                     juce::AudioParameterFloatAttributes().withCategory (category)));
    outputParameters[(size_t) index] = parameter;
    outputParameterIDs[(size_t) index] = name;
    ++numOutputParameters;
}

ParameterLink* BaseProcessor::linkParameters (int indexA, int indexB, ParameterLink::Mode mode)
{
    auto* link = new ParameterLink (valueTreeState, parameterIDs[(size_t) indexA], parameterIDs[(size_t) indexB],
                                    mode, applyingStoredValues);
    link->markMovedPartnersIn (partnersMovedByLinks, indexA, indexB);
    links.emplace (indexA, link);
    links.emplace (indexB, link);
    return link;
}
} // namespace SLV
