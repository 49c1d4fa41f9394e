// What a moving band knob costs the kernel builder, piece by piece: the band design with its
// target update, the transform of a target into taps, and the per-sample build steps.

#include "EqBandDesign.h"
#include "KernelBuilder.h"
#include "KernelTransform.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

namespace
{
constexpr int blockSize = 512;

struct Sizes
{
    double rate;
    int length;
    int transformSize;
};
constexpr Sizes at48k { 48000.0, 769, 1024 };
constexpr Sizes at192k { 192000.0, 3073, 4096 };

/** One band of one path redesigned per iteration, the others steady: a knob being dragged. */
void bandDesign (benchmark::State& state, Sizes s)
{
    SLV::KernelBuilder builder;
    builder.setSizes (s.length, s.transformSize);
    for (int path = 0; path < 2; ++path)
        for (int band = 0; band < SLV::EqBandDesign::numBands; ++band)
            builder.setBand (path, band, SLV::EqBandDesign::design (band, false, 0.3f + 0.1f * (float) band, s.rate));
    float v = 0.2f;
    for (auto _ : state)
    {
        v = v > 0.8f ? 0.2f : v + 0.01f;
        builder.setBand (0, 2, SLV::EqBandDesign::design (2, false, v, s.rate));
        benchmark::DoNotOptimize (builder.isRebuildPending (0));
    }
}

/** All five bands of both paths designed once each, as after a changed prepare. */
void allBandsDesign (benchmark::State& state, Sizes s)
{
    SLV::KernelBuilder builder;
    builder.setSizes (s.length, s.transformSize);
    float v = 0.2f;
    for (auto _ : state)
    {
        v = v > 0.8f ? 0.2f : v + 0.01f;
        for (int path = 0; path < 2; ++path)
            for (int band = 0; band < SLV::EqBandDesign::numBands; ++band)
                builder.setBand (path, band, SLV::EqBandDesign::design (band, false, v, s.rate));
        benchmark::DoNotOptimize (builder.isRebuildPending (0));
    }
}

/** The taps of a kernel from the magnitudes of its target, once per design. */
void magnitudeTransform (benchmark::State& state, Sizes s)
{
    std::vector<double> magnitudes ((size_t) s.transformSize / 2 + 1), taps ((size_t) s.length),
        scratch ((size_t) s.transformSize / 2);
    for (size_t k = 0; k < magnitudes.size(); ++k)
        magnitudes[k] = 1.0 + 0.5 * std::sin (0.01 * (double) k);
    for (auto _ : state)
    {
        SLV::KernelTransform::magnitudesToKernel (magnitudes.data(), s.transformSize, (s.length - 1) / 2, taps.data(),
                                                  s.length, scratch.data(), SLV::VariantChoice::chosen());
        benchmark::DoNotOptimize (taps.data());
    }
}

/** A block of build steps with both paths building and no new design: the copies, the
    partition transforms and the locks. */
void buildSteps (benchmark::State& state, Sizes s)
{
    SLV::KernelBuilder builder;
    builder.setSizes (s.length, s.transformSize);
    for (int path = 0; path < 2; ++path)
        builder.setBand (path, 1, SLV::EqBandDesign::design (1, false, 0.8f, s.rate));
    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            if (! builder.isRebuildPending (0))
                builder.restartBuilds(); // a few stores: the same transform is built again
            builder.advance();
        }
        benchmark::DoNotOptimize (builder.activeKernel (0));
    }
}
} // namespace

BENCHMARK_CAPTURE (bandDesign, at_48k, at48k)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (bandDesign, at_192k, at192k)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (allBandsDesign, at_192k, at192k)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (magnitudeTransform, at_48k, at48k)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (magnitudeTransform, at_192k, at192k)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (buildSteps, at_192k, at192k)->Unit (benchmark::kMicrosecond);
