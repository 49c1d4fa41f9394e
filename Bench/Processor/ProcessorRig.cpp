/*
 * Hosts one processor for the benchmarks: parameters are set by ID, prepare picks a looped test
 * signal for the rate, and the block methods copy the next stretch of it into a shared buffer and
 * run processBlock on that buffer in place. prepare has to come before any block is run, since it
 * sets the signal pointer and the sample rate that playback uses.
 */
#include "ProcessorRig.h"

#include "HeapCounter.h"

#include <chrono>
#include <ctime>

namespace SLV::Bench
{
double threadCpuSeconds() noexcept
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec * 1e-9;
}

ProcessorRig::ProcessorRig() : processor (createPluginFilter())
{
    // Parameters of another class offer no ID here, so they are left out of the map and can't be
    // reached through setParameter.
    for (auto* parameter : processor->getParameters())
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            parametersById[withId->getParameterID()] = parameter;
}

ProcessorRig::~ProcessorRig() = default;

bool ProcessorRig::setParameter (const juce::String& id, float normalisedValue)
{
    const auto found = parametersById.find (id);
    if (found == parametersById.end())
    {
        // A set, so asking twice for one absent ID counts once.
        missingParameters.insert (id);
        return false;
    }
    found->second->setValueNotifyingHost (normalisedValue);
    return true;
}

void ProcessorRig::applyBusySettings()
{
    setParameter ("L/R|M/S", 1.0f);     // mid/side paths
    setParameter ("Thresh", 0.6f);      // expander at -24 dB
    setParameter ("Ratio", 0.2f);       // about 2.8:1
    setParameter ("MHiShlf", 0.6f);     // +3 dB
    setParameter ("MHiBand", 0.45f);
    setParameter ("MMidBand", 0.55f);
    setParameter ("MLoBand", 0.4f);
    setParameter ("MLowShlf", 0.65f);
    setParameter ("SHiShlf", 0.55f);
    setParameter ("SLowShlf", 0.4f);
    setParameter ("CompThr", 0.5f);     // -24 dB
    setParameter ("CompRtio", 0.33f);   // about 4:1
    setParameter ("CAG", 1.0f);         // automatic make-up
    setParameter ("LGain", 0.125f);     // drives the limiter by 6 dB
    setParameter ("LCeil", 0.98f);
}

MusicSignal& ProcessorRig::signalFor (double rate)
{
    // The rounded rate is the key, so 48000.0 finds slot 48000 again, and an existing loop carries
    // on from where it stopped.
    auto& slot = signals[juce::roundToInt (rate)];
    if (slot == nullptr)
        slot = std::make_unique<MusicSignal> (rate, 2.0);
    return *slot;
}

void ProcessorRig::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    signal = &signalFor (sampleRate);
    processor->setRateAndBufferSizeDetails (sampleRate, benchBlockSize);
    processor->prepareToPlay (sampleRate, benchBlockSize);
}

void ProcessorRig::playBlock()
{
    signal->fill (buffer.getWritePointer (0), buffer.getWritePointer (1), benchBlockSize);
    processor->processBlock (buffer, midi);
}

void ProcessorRig::play (double seconds)
{
    // Rounds up to whole blocks: one second at 48 kHz is 93.75 blocks, so 94 are run.
    const auto blocks = (int) std::ceil (seconds * sampleRate / benchBlockSize);
    for (int i = 0; i < blocks; ++i)
        playBlock();
}

BlockCost ProcessorRig::processTimedBlock()
{
    signal->fill (buffer.getWritePointer (0), buffer.getWritePointer (1), benchBlockSize);

    BlockCost cost;
    // The readings nest with the CPU clock innermost, so its figure leaves out the cost of reading
    // the other two.
    const auto allocationsBefore = heapAllocationsOnThisThread();
    const auto wallStart = std::chrono::steady_clock::now();
    const auto cpuStart = threadCpuSeconds();
    processor->processBlock (buffer, midi);
    const auto cpuEnd = threadCpuSeconds();
    const auto wallEnd = std::chrono::steady_clock::now();
    cost.allocations = heapAllocationsOnThisThread() - allocationsBefore;

    cost.cpuSeconds = cpuEnd - cpuStart;
    cost.wallSeconds = std::chrono::duration<double> (wallEnd - wallStart).count();
    return cost;
}
} // namespace SLV::Bench
