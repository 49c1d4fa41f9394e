// The equaliser's cost inside the signal processor: FIR and IIR mode at three rates, settings
// steady or a band knob moving every block, and the block after a changed prepare that carries
// the push of every parameter (30 band designs). Counters give the real-time factor: seconds
// of stereo audio per second of one core.

#include "Equaliser.h"
#include "PartitionTransform.h"
#include "KernelTransform.h"
#include "ParameterTable.h"
#include "SmoothedValueSlots.h"
#include "DspBenchSupport.h"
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

// Samples in each process call. It also sets how often the moving cases redesign a band: once per
// 512 samples at every rate, so about 86 times a second at 44.1 kHz and 375 times at 192 kHz.
constexpr int blockSize = 512;

// A signal processor with looped stereo input. The constructor prepares it and pushes all
// parameters, so process() can be called at once. moveKnob() reads the block count that process()
// advances, so call it before each process() to get a new value for every block.
struct EqRig
{
    std::unique_ptr<SLV::VintaroDsp> dsp = std::make_unique<SLV::VintaroDsp> (SLV::Bench::unusedOwner());
    std::vector<float> block[2] { std::vector<float> (blockSize), std::vector<float> (blockSize) };
    double rate;
    long blockCount = 0;
    std::vector<float> source[2];
    // Start of the next block in both sources. position + blockSize never exceeds the source
    // length between calls, which the copy in process() relies on.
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
        // The defaults go in first because this loop covers every index, including the mode and
        // bands set below; run later, it would overwrite them.
        for (int i = 0; i < P::numParameters; ++i)
            dsp->setParameter (i, P::defaultRawValue (i));
        dsp->setParameter (P::eqMode, fir ? 1.0f : 0.0f);
        const float bands[] { 0.7f, 0.35f, 0.6f, 0.45f, 0.8f };
        for (int b = 0; b < 5; ++b)
        {
            // The five band parameters of each path are addressed as consecutive indices from the
            // high shelf. The second path gets the mirrored value, 0.3 where the first has 0.7, so
            // the two paths have different curves.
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
        // Wraps before a block would run past the end, so a shorter tail is skipped. At 44.1 kHz
        // the source has 132300 samples: 258 whole blocks play and the last 204 samples are never
        // used.
        if (position + blockSize > source[0].size())
            position = 0;
        float* channels[2] { block[0].data(), block[1].data() };
        // Processing is in place. The block is refilled from the source on each call, so output
        // never feeds back into the input.
        dsp->process (blockSize, channels, channels);
        ++blockCount;
    }
};

// Adds the counters of a finished run. The block times are sorted in place, so the caller's vector
// loses its time order.
void report (benchmark::State& state, double rate, std::vector<double>& blockSeconds)
{
    // The library multiplies this by the iteration count and divides by the measured time. A
    // 512-sample block at 44.1 kHz lasts 11.6 ms, so 100 us per iteration gives a factor of about
    // 116.
    state.counters["realtime"] = benchmark::Counter ((double) blockSize / rate, benchmark::Counter::kIsIterationInvariantRate);
    // The figures below index into the vector and divide by its median, so they need at least one
    // time.
    if (blockSeconds.empty())
        return;
    std::sort (blockSeconds.begin(), blockSeconds.end());
    const double median = blockSeconds[blockSeconds.size() / 2];
    // With 1000 sorted times this reads index 990, so only nine entries lie after it.
    const double p99 = blockSeconds[std::min (blockSeconds.size() - 1, blockSeconds.size() * 99 / 100)];
    state.counters["p99/median"] = p99 / median;
    // The fastest block: on a shared machine the figure least disturbed by other work.
    state.counters["best_us"] = 1.0e6 * blockSeconds.front();
    state.counters["median_us"] = 1.0e6 * median;
}

void equaliser (benchmark::State& state, double rate, bool fir, bool moving)
{
    EqRig rig (rate, fir);
    // Half a second of audio plus eight blocks, outside the timing: 51 blocks at 44.1 kHz, 195 at
    // 192 kHz.
    for (int i = 0; i < (int) (0.5 * rate / blockSize) + 8; ++i) // first kernels built
        rig.process();

    std::vector<double> times;
    // Room for 65536 times, so the vector does not reallocate inside the measured loop until a run
    // exceeds that many blocks.
    times.reserve (1 << 16);
    for (auto _ : state)
    {
        // The clock starts before the knob moves, so a block's time includes whatever work the
        // parameter change causes.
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
    // Starts at the size the rig was prepared with, so the first iteration already changes it, to
    // 511; later ones alternate.
    int size = blockSize;
    for (auto _ : state)
    {
        // Keeps the prepare out of the result: only the parameter push and the one block after it
        // are timed.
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
/** The equaliser stage alone, with its own smoothed values stepped every sample as the signal
    processor steps them: what the stage itself costs, apart from the rest of the chain. */
void stageOnly (benchmark::State& state, double rate, bool fir, bool moving)
{
    SLV::Equaliser eq;
    double current[SLV::numSmoothedValues] {}, target[SLV::numSmoothedValues] {};
    // One-pole smoothing factor for a 50 ms time constant, about 0.00045 per sample at 44.1 kHz.
    const double k = 1.0 - std::exp (-1.0 / (0.05 * rate));
    // This is the only call that passes the rate, and designBand takes none, so it has to come
    // before the designs.
    eq.prepareSizes (rate, 2);
    target[SLV::firAmount] = fir ? 1.0 : 0.0;
    target[SLV::pathGain0] = target[SLV::pathGain1] = 1.0;
    const float bands[] { 0.7f, 0.35f, 0.6f, 0.45f, 0.8f };
    for (int p = 0; p < 2; ++p)
        for (int b = 0; b < 5; ++b)
            eq.designBand (p, b, false, p == 0 ? bands[b] : 1.0f - bands[b], target + SLV::eqCoefficientSlot (p, b, 0));
    // Starting at the targets leaves nothing to glide, so in the steady cases the values stay put.
    std::copy (target, target + SLV::numSmoothedValues, current);
    eq.clearState();

    std::vector<double> source[2];
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < (int) (2.0 * rate); ++i)
            source[c].push_back (0.3 * std::sin (2.0 * M_PI * (110.0 + 1000.0 * c) * i / rate));
    size_t position = 0;
    long blocks = 0;

    // One block: an optional redesign of a single band, then 512 samples of kernel step, smoothing
    // and filtering. The smoothing loop runs in the steady cases too, so its cost is part of both
    // figures.
    const auto run = [&]
    {
        if (moving)
            eq.designBand (0, 2, false, 0.5f + 0.4f * (float) std::sin (0.05 * (double) blocks),
                           target + SLV::eqCoefficientSlot (0, 2, 0));
        for (int i = 0; i < blockSize; ++i)
        {
            eq.advanceKernels();
            // In the moving cases the coefficients never settle: at 44.1 kHz a block covers about
            // 21% of the distance to the target before the next design replaces it.
            for (int j = 0; j < SLV::numSmoothedValues; ++j)
                current[j] = (target[j] - current[j]) * k + current[j];
            const double in[2] { source[0][position + (size_t) i], source[1][position + (size_t) i] };
            double out[2];
            eq.process (in, out, current, target);
            benchmark::DoNotOptimize (out);
        }
        position += blockSize;
        if (position + blockSize > source[0].size())
            position = 0;
        ++blocks;
    };
    // Untimed warm-up: 16 blocks at 44.1 kHz, 45 at 192 kHz. The block counter carries on, so the
    // sweep continues from here in the timed loop.
    for (int i = 0; i < (int) (0.1 * rate / blockSize) + 8; ++i)
        run();

    std::vector<double> times;
    times.reserve (1 << 16);
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        run();
        times.push_back (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }
    report (state, rate, times);
}
/** One band design with its spectrum update, as one moving knob costs per block. */
void designOnly (benchmark::State& state, double rate)
{
    SLV::Equaliser eq;
    double targets[5];
    eq.prepareSizes (rate, 2);
    float v = 0.2f;
    for (auto _ : state)
    {
        // Climbs in steps of 0.01 and restarts at 0.2 once past 0.8, so each design gets a
        // different value from the one before.
        v = v > 0.8f ? 0.2f : v + 0.01f;
        eq.designBand (0, 2, false, v, targets);
        benchmark::DoNotOptimize (targets);
    }
}

/** One forward and one inverse partition transform, as the FIR runs them per path and block. */
void partitionTransform (benchmark::State& state, int B)
{
    SLV::PartitionTransform t;
    t.setPartitionSize (B);
    // A real frame of 2B samples has B + 1 spectrum bins, and the inverse delivers B samples: 32,
    // 17 and 16 for B = 16.
    std::vector<double> frame ((size_t) (2 * B), 0.25), re ((size_t) B + 1), im ((size_t) B + 1), out ((size_t) B);
    for (auto _ : state)
    {
        t.forward (frame.data(), re.data(), im.data());
        t.inverseTail (re.data(), im.data(), out.data());
        benchmark::DoNotOptimize (out.data());
    }
}
} // namespace

BENCHMARK_CAPTURE (partitionTransform, b16, 16);
BENCHMARK_CAPTURE (partitionTransform, b32, 32);
BENCHMARK_CAPTURE (partitionTransform, b64, 64);
BENCHMARK_CAPTURE (partitionTransform, b128, 128);
BENCHMARK_CAPTURE (partitionTransform, b256, 256);
BENCHMARK_CAPTURE (designOnly, at_44k1, 44100.0)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (designOnly, at_192k, 192000.0)->Unit (benchmark::kMicrosecond);

// The arguments after the case name are the rate, FIR mode and moving knob, in that order; the
// name must be kept in step by hand.
BENCHMARK_CAPTURE (stageOnly, fir_44k1_steady, 44100.0, true, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (stageOnly, fir_44k1_moving, 44100.0, true, true)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (stageOnly, iir_44k1_steady, 44100.0, false, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (stageOnly, fir_96k_steady, 96000.0, true, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (stageOnly, fir_96k_moving, 96000.0, true, true)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (stageOnly, fir_192k_steady, 192000.0, true, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (stageOnly, fir_192k_moving, 192000.0, true, true)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (stageOnly, iir_192k_steady, 192000.0, false, false)->Unit (benchmark::kMicrosecond);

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
// The count is fixed because the library otherwise picks it from the timed part alone, which
// leaves out the paused prepare.
BENCHMARK_CAPTURE (forcedPush, push30_44k1, 44100.0)->Unit (benchmark::kMicrosecond)->Iterations (20);
BENCHMARK_CAPTURE (forcedPush, push30_192k, 192000.0)->Unit (benchmark::kMicrosecond)->Iterations (20);
