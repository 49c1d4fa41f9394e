// Cost of the dynamics stages on their own, per 512 stereo samples at 48 kHz: the detectors'
// gains, the limiter and the output meters, with a music-like level that keeps the gains in
// the knee, where all their steps run.

#include "Detector.h"
#include "Limiter.h"
#include "Meters.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

namespace
{
constexpr int blockSize = 512;
constexpr double rate = 48000.0;

/** A 220 Hz tone whose level sweeps over about 40 dB, and its peak envelope. */
struct Signal
{
    std::vector<double> left, right, envelope;

    Signal() : left (blockSize), right (blockSize), envelope (blockSize)
    {
        SLV::Detector detector;
        detector.setAttack (1.0 - std::exp (-1.0 / (0.002 * rate)));
        detector.setRelease (1.0 - std::exp (-1.0 / (0.1 * rate)));
        for (int i = 0; i < blockSize; ++i)
        {
            const double level = std::pow (10.0, -2.0 * (double) i / blockSize);
            left[(size_t) i] = level * std::sin (2.0 * M_PI * 220.0 * i / rate);
            right[(size_t) i] = 0.7 * level * std::sin (2.0 * M_PI * 220.0 * i / rate + 0.5);
            envelope[(size_t) i] = detector.follow (left[(size_t) i], right[(size_t) i]);
        }
    }
};

template <bool compressor>
void detectorGains (benchmark::State& state)
{
    const Signal s;
    // Threshold -24 dB; a ratio of about 2.8:1 for the expander, 4:1 (slope -0.75) for the compressor.
    std::vector<double> amount ((size_t) blockSize, compressor ? -0.75 : 2.8);
    std::vector<double> threshold ((size_t) blockSize, -24.0), gains ((size_t) blockSize);
    const SLV::Variant variant = SLV::VariantChoice::chosen();
    for (auto _ : state)
    {
        if (compressor)
            SLV::Detector::compressorGains (blockSize, s.envelope.data(), amount.data(), threshold.data(), gains.data(), variant);
        else
            SLV::Detector::expanderGains (blockSize, s.envelope.data(), amount.data(), threshold.data(), gains.data(), variant);
        benchmark::DoNotOptimize (gains.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}

void limiterBlock (benchmark::State& state)
{
    const Signal s;
    SLV::Limiter limiter;
    limiter.prepare (rate);
    limiter.setRelease (1.0 - std::exp (-1.0 / (0.2 * rate)));
    // Driven by 6 dB into a ceiling just under full scale, so it reduces most of the time.
    const double inputGain = 2.0, ceiling = 0.98, makeUp = 1.0, bypass = 0.0;
    const SLV::Limiter::SettingsRun settings { &inputGain, &ceiling, &makeUp, &bypass, false, true };
    limiter.setEnvelope (ceiling, ceiling);
    std::vector<double> out0 ((size_t) blockSize), out1 ((size_t) blockSize), gains ((size_t) blockSize);
    for (auto _ : state)
    {
        limiter.process (blockSize, s.left.data(), s.right.data(), settings, out0.data(), out1.data(), gains.data());
        benchmark::DoNotOptimize (out0.data());
        benchmark::DoNotOptimize (out1.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}

void metersBlock (benchmark::State& state)
{
    const Signal s;
    SLV::Meters meters;
    meters.prepare (rate);
    std::vector<double> gains ((size_t) blockSize, 0.8);
    for (auto _ : state)
    {
        // What the chain measures per block: four stage pairs, two held gains, the output.
        for (int stage = 0; stage < SLV::Meters::numStages; ++stage)
            meters.stagePeaks (stage, blockSize, s.left.data(), s.right.data());
        meters.compressorGains (blockSize, gains.data());
        meters.limiterGains (blockSize, gains.data());
        meters.output (blockSize, s.left.data(), s.right.data());
        meters.publish();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}
} // namespace

BENCHMARK (detectorGains<false>)->Name ("Dynamics/ExpanderGains/512");
BENCHMARK (detectorGains<true>)->Name ("Dynamics/CompressorGains/512");
BENCHMARK (limiterBlock)->Name ("Dynamics/Limiter/512");
BENCHMARK (metersBlock)->Name ("Dynamics/Meters/512");
