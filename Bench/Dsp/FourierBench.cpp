// What one complex transform costs at the sizes the kernel transform (256..1024 points) and the
// partition transforms (64 and 128 points) run, in each variant this processor can run.

#include "SplitFourier.h"
#include "Variants.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

namespace
{
/** Forward then inverse of the same buffer per iteration, so the data stays bounded; the
    reported time is per transform. */
void transform (benchmark::State& state, bool wide)
{
    const int n = (int) state.range (0);
    SLV::SplitFourier fourier;
    SLV::VariantChoice::forcePortable (! wide);
    fourier.setSize (n);
    SLV::VariantChoice::forcePortable (false);
    std::vector<double> re ((size_t) n), im ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        re[(size_t) i] = std::sin (0.37 * i) / n;
        im[(size_t) i] = std::cos (0.91 * i) / n;
    }
    // Each round trip scales the data by n; every 16 of them it is scaled back by a power of
    // two, exactly, before it could overflow.
    const double scale = std::pow (1.0 / n, 16);
    int trips = 0;
    for (auto _ : state)
    {
        fourier.forward (re.data(), im.data());
        fourier.inverse (re.data(), im.data());
        if (++trips == 16)
        {
            trips = 0;
            for (int i = 0; i < n; ++i)
            {
                re[(size_t) i] *= scale;
                im[(size_t) i] *= scale;
            }
        }
        benchmark::DoNotOptimize (re.data());
        benchmark::DoNotOptimize (im.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (2 * state.iterations());
}

void portable (benchmark::State& state) { transform (state, false); }
void wide (benchmark::State& state)
{
    if (! SLV::VariantChoice::processorHasWide())
    {
        state.SkipWithError ("no AVX2/FMA on this processor");
        return;
    }
    transform (state, true);
}
} // namespace

BENCHMARK (portable)->Name ("Fourier/Portable")->RangeMultiplier (2)->Range (32, 1024);
BENCHMARK (wide)->Name ("Fourier/Wide")->RangeMultiplier (2)->Range (32, 1024);
