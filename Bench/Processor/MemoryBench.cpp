// Heap memory of one prepared instance at 192 kHz: the processor with its parameters and
// state, and the signal processor with its delay lines, kernels and spectra; no editor.

#include "HeapCounter.h"
#include "MusicSignal.h"
#include "ProcessorRig.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace SLV::Bench
{
namespace
{
constexpr double memoryRate = 192000.0;
constexpr double memoryTargetBytes = 2.0 * 1024.0 * 1024.0;

std::unique_ptr<juce::AudioProcessor> makePreparedInstance()
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    processor->setRateAndBufferSizeDetails (memoryRate, benchBlockSize);
    processor->prepareToPlay (memoryRate, benchBlockSize);
    return processor;
}

void runOneBlock (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

/** The first instance also creates what every instance in the process shares (framework
    singletons, tables made once); the second instance's growth is what each one costs. */
void preparedInstanceMemory (benchmark::State& state)
{
    juce::AudioBuffer<float> buffer (2, benchBlockSize);
    MusicSignal signal (memoryRate, 0.1);

    double instanceBytes = 0.0, mallocBytes = 0.0, firstBytes = 0.0, blockGrowth = 0.0;
    for (auto _ : state)
    {
        const auto firstBefore = heapBytesLive();
        auto first = makePreparedInstance();
        signal.fill (buffer.getWritePointer (0), buffer.getWritePointer (1), benchBlockSize);
        runOneBlock (*first, buffer);
        firstBytes = (double) (heapBytesLive() - firstBefore);

        const auto before = heapBytesLive();
        const auto mallocBefore = mallocBytesInUse();
        auto second = makePreparedInstance();
        instanceBytes = (double) (heapBytesLive() - before);
        mallocBytes = (double) (mallocBytesInUse() - mallocBefore);

        const auto afterPrepare = heapBytesLive();
        signal.fill (buffer.getWritePointer (0), buffer.getWritePointer (1), benchBlockSize);
        runOneBlock (*second, buffer);
        blockGrowth = (double) (heapBytesLive() - afterPrepare);

        second.reset();
        first.reset();
    }

    state.counters["instance_bytes"] = instanceBytes;
    state.counters["instance_MiB"] = instanceBytes / (1024.0 * 1024.0);
    state.counters["target_MiB"] = memoryTargetBytes / (1024.0 * 1024.0);
    state.counters["malloc_MiB"] = mallocBytes / (1024.0 * 1024.0);
    state.counters["first_MiB"] = firstBytes / (1024.0 * 1024.0);
    state.counters["block_growth"] = blockGrowth;
    state.counters["meets"] = (instanceBytes < memoryTargetBytes && mallocBytes < memoryTargetBytes
                               && blockGrowth <= 0.0) ? 1 : 0;
}
} // namespace
} // namespace SLV::Bench

BENCHMARK (SLV::Bench::preparedInstanceMemory)->Name ("Processor/Memory/PreparedInstance192k")->Iterations (1);
