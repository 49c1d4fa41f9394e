#pragma once

// What the reliability tests share: a processor made the way a host makes one (through the
// plug-in factory, driven only through juce::AudioProcessor), its parameters by ID, its
// state blocks, and the signal processor's meters where the processor lets the editor see them.

#include <JuceHeader.h>

#include "BaseDsp.h"
#include "ParameterTable.h"
#include "VintaroProcessor.h"

#include <map>
#include <memory>
#include <random>
#include <vector>

namespace SLV::Reliability
{
constexpr int meterKeyCount = 17;

inline std::unique_ptr<juce::AudioProcessor> createProcessor()
{
    return std::unique_ptr<juce::AudioProcessor> (createPluginFilter());
}

/** What a host does before the first block: stereo in and out at the given rate and size. */
inline void prepare (juce::AudioProcessor& processor, double sampleRate, int blockSize)
{
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

inline juce::String idOf (const juce::AudioProcessorParameter* parameter)
{
    if (auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (parameter))
        return withId->paramID;
    return {};
}

inline bool isOutputParameterId (const juce::String& id)
{
    for (const auto& info : Parameters::outputTable)
        if (id == info.id)
            return true;
    return false;
}

/** Every parameter the host may set: all but the gain-reduction outputs. */
inline std::vector<juce::AudioProcessorParameter*> settableParameters (juce::AudioProcessor& processor)
{
    std::vector<juce::AudioProcessorParameter*> result;
    for (auto* parameter : processor.getParameters())
        if (! isOutputParameterId (idOf (parameter)))
            result.push_back (parameter);
    return result;
}

inline std::vector<juce::AudioProcessorParameter*> outputParameters (juce::AudioProcessor& processor)
{
    std::vector<juce::AudioProcessorParameter*> result;
    for (auto* parameter : processor.getParameters())
        if (isOutputParameterId (idOf (parameter)))
            result.push_back (parameter);
    return result;
}

inline juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* parameter : processor.getParameters())
        if (idOf (parameter) == id)
            return parameter;
    return nullptr;
}

/** True once the product's 56 parameters and three outputs exist. */
inline bool hasProductParameters (juce::AudioProcessor& processor)
{
    return processor.getParameters().size() == Parameters::numParameters + Parameters::numOutputParameters;
}

/** Normalised value of every parameter, by ID. */
inline std::map<juce::String, float> parameterValues (juce::AudioProcessor& processor)
{
    std::map<juce::String, float> values;
    for (auto* parameter : processor.getParameters())
        values[idOf (parameter)] = parameter->getValue();
    return values;
}

inline juce::MemoryBlock saveState (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

inline void restoreState (juce::AudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

/** A host-style automation move: inside a gesture, notifying the host. */
inline void automate (juce::AudioProcessorParameter& parameter, float value)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (value);
    parameter.endChangeGesture();
}

/** The processor's signal processor, as the editor's meter timer reaches it. */
inline const BaseDsp* findDsp (juce::AudioProcessor& processor)
{
    auto* base = dynamic_cast<BaseProcessor*> (&processor);
    return base != nullptr ? base->dsp.get() : nullptr;
}

/** Uniform noise at a moderate level, with some loud peaks to drive the dynamics. */
template <typename Sample>
void fillNoise (juce::AudioBuffer<Sample>& buffer, std::mt19937& random, float level = 0.5f)
{
    std::uniform_real_distribution<float> sample (-level, level);
    std::uniform_int_distribution<int> peak (0, 63);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* data = buffer.getWritePointer (c);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            data[i] = (Sample) (peak (random) == 0 ? 4.0f * sample (random) : sample (random));
    }
}
} // namespace SLV::Reliability
