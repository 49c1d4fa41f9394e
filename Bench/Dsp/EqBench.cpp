// The equaliser's cost inside the signal processor: FIR and IIR mode at three rates, settings
// steady or a band knob moving every block, and the block after a changed prepare that carries
// the push of every parameter (30 band designs). Counters give the real-time factor: seconds
// of stereo audio per second of one core.

#include "ParameterTable.h"
#include "VintaroDsp.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
namespace P = SLV::Parameters;

constexpr int blockSize = 512;

SLV::BaseProcessor& unusedOwner()
{
    // The signal processor keeps the reference to its owner but never uses it.
    alignas (64) static unsigned char storage[64] {};
    return *reinterpret_cast<SLV::BaseProcessor*> (storage);
}

struct EqRig
{
    std::unique_ptr<SLV::VintaroDsp> dsp = std::make_unique<SLV::VintaroDsp> (unusedOwner());
    std::vector<float> block[2] { std::vector<float> (blockSize), std::vector<float> (blockSize) };
    double rate;
    long blockCount = 0;
    std::vector<float> source[2];
    size_t position = 0;

    EqRig (double fs, bool fir) : rate (fs)
    {
        dsp->prepare (fs, blockSize, 2, 2);
        pushAll (fir);
        // Two tones with a slow swell, a few seconds long, played in a loop.
        for (int c = 0; c < 2; ++c)
        {
            source[c].resize ((size_t) (3.0 * fs));
            for (size_t i = 0; i < source[c].size(); ++i)
            {
                const double t = (double) i / fs;
                source[c][i] = (float) ((0.5 + 0.4 * std::sin (2.0 * M_PI * 0.7 * t))
                                        * (0.4 * std::sin (2.0 * M_PI * (110.0 + 3.0 * c) * t) + 0.2 * std::sin (2.0 * M_PI * 2345.0 * t)));
            }
        }
    }

    void pushAll (bool fir)
    {
        for (int i = 0; i < P::numParameters; ++i)
            dsp->setParameter (i, P::defaultRawValue (i));
        dsp->setParameter (P::eqMode, fir ? 1.0f : 0.0f);
        const float bands[] { 0.7f, 0.35f, 0.6f, 0.45f, 0.8f };
        for (int b = 0; b < 5; ++b)
        {
            dsp->setParameter (P::mHiShelf + b, bands[b]);
            dsp->setParameter (P::sHiShelf + b, 1.0f - bands[b]);
        }
    }

    void moveKnob()
    {
        // A slow sweep of one band gain, a new value every block as a user's drag gives it.
        const float v = 0.5f + 0.4f * (float) std::sin (0.05 * (double) blockCount);
        dsp->setParameter (P::mMidBand, v);
    }

    void process()
    {
        for (int c = 0; c < 2; ++c)
            std::copy_n (source[c].begin() + (ptrdiff_t) position, blockSize, block[c].begin());
        position += blockSize;
        if (position + blockSize > source[0].size())
            position = 0;
        float* channels[2] { block[0].data(), block[1].data() };
        dsp->process (blockSize, channels, channels);
        ++blockCount;
    }
};

void report (benchmark::State& state, double rate, std::vector<double>& blockSeconds)
{
    state.counters["realtime"] = benchmark::Counter ((double) blockSize / rate, benchmark::Counter::kIsIterationInvariantRate);
    if (blockSeconds.empty())
        return;
    std::sort (blockSeconds.begin(), blockSeconds.end());
    const double median = blockSeconds[blockSeconds.size() / 2];
    const double p99 = blockSeconds[std::min (blockSeconds.size() - 1, blockSeconds.size() * 99 / 100)];
    state.counters["p99/median"] = p99 / median;
}

void equaliser (benchmark::State& state, double rate, bool fir, bool moving)
{
    EqRig rig (rate, fir);
    for (int i = 0; i < (int) (0.5 * rate / blockSize) + 8; ++i) // first kernels built
        rig.process();

    std::vector<double> times;
    times.reserve (1 << 16);
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        if (moving)
            rig.moveKnob();
        rig.process();
        times.push_back (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize (rig.block[0].data());
    }
    report (state, rate, times);
}

void forcedPush (benchmark::State& state, double rate)
{
    EqRig rig (rate, true);
    int size = blockSize;
    for (auto _ : state)
    {
        state.PauseTiming();
        size = size == blockSize ? blockSize - 1 : blockSize; // a changed prepare resets
        rig.dsp->prepare (rate, size, 2, 2);
        state.ResumeTiming();

        rig.pushAll (true);
        rig.process();
        benchmark::DoNotOptimize (rig.block[0].data());
    }
    // Compare the time per iteration with the duration of one block.
    state.counters["blockDurationUs"] = 1.0e6 * blockSize / rate;
}
} // namespace

BENCHMARK_CAPTURE (equaliser, fir_44k1_steady, 44100.0, true, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (equaliser, fir_44k1_moving, 44100.0, true, true)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (equaliser, iir_44k1_steady, 44100.0, false, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (equaliser, iir_44k1_moving, 44100.0, false, true)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (equaliser, fir_96k_steady, 96000.0, true, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (equaliser, fir_96k_moving, 96000.0, true, true)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (equaliser, iir_96k_steady, 96000.0, false, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (equaliser, iir_96k_moving, 96000.0, false, true)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (equaliser, fir_192k_steady, 192000.0, true, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (equaliser, fir_192k_moving, 192000.0, true, true)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (equaliser, iir_192k_steady, 192000.0, false, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (equaliser, iir_192k_moving, 192000.0, false, true)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (forcedPush, push30_44k1, 44100.0)->Unit (benchmark::kMicrosecond)->Iterations (20);
BENCHMARK_CAPTURE (forcedPush, push30_192k, 192000.0)->Unit (benchmark::kMicrosecond)->Iterations (20);
