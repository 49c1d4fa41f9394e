#pragma once

// A minimal host for benchmarks: owns one processor made by the plug-in factory, feeds it
// stereo blocks of the music-like signal through processBlock (so the parameter push counts)
// and times each block on the calling thread's CPU clock.

#include "MusicSignal.h"

#include <JuceHeader.h>

#include <map>
#include <memory>
#include <set>

namespace SLV::Bench
{
constexpr int benchBlockSize = 512;

/** What one timed block cost. */
struct BlockCost
{
    double cpuSeconds = 0.0;  ///< CPU time of the calling thread inside processBlock
    double wallSeconds = 0.0; ///< elapsed time inside processBlock
    int64_t allocations = 0;  ///< operator new calls made inside processBlock
};

class ProcessorRig
{
public:
    /** Creates the processor through the plug-in factory. */
    ProcessorRig();
    ~ProcessorRig();

    /** Sets a parameter by ID as the host or the editor would (its link, if any, follows).
        Returns false when the processor has no parameter of that ID. */
    bool setParameter (const juce::String& id, float normalisedValue);

    /** Number of distinct parameter IDs asked for that the processor did not have. */
    int getMissingParameterCount() const noexcept { return (int) missingParameters.size(); }

    /** Tells the processor the rate and block size and calls prepareToPlay. */
    void prepare (double sampleRate);

    /** Runs one block untimed. */
    void playBlock();

    /** Runs blocks untimed, so that builds, glides and detectors settle. */
    void play (double seconds);

    /** Fills the next input block, then runs and times processBlock alone. */
    BlockCost processTimedBlock();

    double getSampleRate() const noexcept { return sampleRate; }

    juce::AudioProcessor& getProcessor() noexcept { return *processor; }

    /** A setting with every stage at work: expander, M/S, non-flat bands, compressor with
        automatic make-up, limiter driven by 6 dB. */
    void applyBusySettings();

private:
    MusicSignal& signalFor (double rate);

    std::unique_ptr<juce::AudioProcessor> processor;
    std::map<juce::String, juce::AudioProcessorParameter*> parametersById;
    juce::AudioBuffer<float> buffer { 2, benchBlockSize };
    juce::MidiBuffer midi;
    std::map<int, std::unique_ptr<MusicSignal>> signals; ///< one loop per rate, rendered once
    MusicSignal* signal = nullptr;
    double sampleRate = 0.0;
    std::set<juce::String> missingParameters;
};

/** A knob that sweeps back and forth by a fixed step per block, so every block pushes it. */
struct KnobSweep
{
    float value = 0.5f;
    float step = 0.003f;
    float low = 0.25f;
    float high = 0.75f;

    float next() noexcept
    {
        value += step;
        if (value > high || value < low)
        {
            step = -step;
            value += 2.0f * step;
        }
        return value;
    }
};

/** CPU time of the calling thread, in seconds. */
double threadCpuSeconds() noexcept;
} // namespace SLV::Bench
