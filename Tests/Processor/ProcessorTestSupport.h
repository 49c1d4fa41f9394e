#pragma once

// Helpers shared by the processor tests: a product processor whose signal processor can be
// swapped for a recording double, parameter access by ID, and block runners.

#include "BaseDsp.h"
#include "ParameterTable.h"
#include "VintaroProcessor.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace SLV::Testing
{
/** One call seen by the recording double or the push hook, in the order they came. */
struct Call
{
    enum Kind { setParameter, hook, process, processBypassed } kind;
    int index;
    float value;
};

/** A signal processor that records what the processor asks of it. Its output values change
    with every processed block, so a test can tell which block produced the value it sees. */
class RecordingDsp : public BaseDsp
{
public:
    RecordingDsp (BaseProcessor& owner, std::vector<Call>& callLog, int latency)
        : BaseDsp (owner), log (callLog)
    {
        latencySamples = latency;
        log.reserve (4096);
    }

    void prepare (double rate, int block, int ins, int outs) override
    {
        ++prepareCount;
        sampleRate = rate;
        blockSize = block;
        numInputs = ins;
        numOutputs = outs;
    }

    void setParameter (int index, float value) noexcept override { log.push_back ({ Call::setParameter, index, value }); }

    void process (int n, const float* const*, float* const*) noexcept override { processed (n); }
    void process (int n, const double* const*, double* const*) noexcept override { processed (n); }
    void processBypassed (int n, const float* const*, float* const*) noexcept override { log.push_back ({ Call::processBypassed, n, 0 }); }
    void processBypassed (int n, const double* const*, double* const*) noexcept override { log.push_back ({ Call::processBypassed, n, 0 }); }

    double getMeterValue (int) const noexcept override { return 0.0; }

    /** Output value j after b processed blocks. */
    static double outputAfter (int blocks, int index) { return blocks == 0 ? 0.0 : blocks / 100.0 + index / 1000.0; }

    double getOutputValue (int index) const noexcept override { return outputAfter (blocksProcessed, index); }

    int prepareCount = 0;
    int blocksProcessed = 0;

private:
    void processed (int n)
    {
        ++blocksProcessed;
        log.push_back ({ Call::process, n, 0 });
    }

    std::vector<Call>& log;
};

/** The product processor with its push hook recorded into the same log as the double. */
class ObservedProcessor : public VintaroProcessor
{
public:
    /** Replaces the product's signal processor with a recording double. */
    RecordingDsp& useRecordingDsp (int latency = 2689)
    {
        auto recording = std::make_unique<RecordingDsp> (*this, log, latency);
        auto& ref = *recording;
        dsp = std::move (recording);
        return ref;
    }

    std::vector<Call> log;

    /** The calls of one kind in the log, in order. */
    std::vector<Call> calls (Call::Kind kind) const
    {
        std::vector<Call> result;
        for (const auto& c : log)
            if (c.kind == kind)
                result.push_back (c);
        return result;
    }

    std::vector<Call> pushes() const { return calls (Call::setParameter); }

    /** Calls the push hook as the push does. */
    void callPushHook (int index, float value) { onParameterPushed (index, value); }

protected:
    void onParameterPushed (int index, float value) override
    {
        log.push_back ({ Call::hook, index, value });
        VintaroProcessor::onParameterPushed (index, value);
    }
};

/** The parameter of an ID; fails the test when there is none. */
inline juce::RangedAudioParameter& parameter (BaseProcessor& p, const juce::String& id)
{
    auto* result = p.valueTreeState.getParameter (id);
    EXPECT_NE (result, nullptr) << id;
    static juce::AudioParameterFloat missing ("missing", "missing", 0.0f, 1.0f, 0.0f);
    return result != nullptr ? *result : missing;
}

/** Sets a normalised value as the host or an editor attachment does. */
inline void set (BaseProcessor& p, const juce::String& id, float normalised)
{
    auto& param = parameter (p, id);
    param.beginChangeGesture();
    param.setValueNotifyingHost (normalised);
    param.endChangeGesture();
}

/** Normalised value of a parameter. */
inline float value (BaseProcessor& p, const juce::String& id)
{
    return parameter (p, id).getValue();
}

inline const char* idOf (int index)
{
    return Parameters::table[(size_t) index].id;
}

/** Prepares for stereo at the given settings, as a host does. */
inline void prepare (juce::AudioProcessor& p, double rate = 44100.0, int block = 512)
{
    p.setRateAndBufferSizeDetails (rate, block);
    p.prepareToPlay (rate, block);
}

/** Runs one block of silence through processBlock. */
template <typename Sample = float>
inline void runBlock (juce::AudioProcessor& p, int numSamples = 64)
{
    juce::AudioBuffer<Sample> buffer (2, numSamples);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

/** Runs one block of silence through processBlockBypassed. */
template <typename Sample = float>
inline void runBypassedBlock (juce::AudioProcessor& p, int numSamples = 64)
{
    juce::AudioBuffer<Sample> buffer (2, numSamples);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlockBypassed (buffer, midi);
}
} // namespace SLV::Testing
