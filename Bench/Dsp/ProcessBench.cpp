// Real-time factor of the signal processor: seconds of stereo audio processed per second of
// one core, in 512-sample blocks.

#include "ParameterTable.h"
#include "DspBenchSupport.h"
#include "VintaroDsp.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
namespace P = SLV::Parameters;

constexpr int blockSize = 512;

float linear (int index, double display)
{
    const auto& info = P::table[(size_t) index];
    return (float) ((display - info.minValue) / (info.maxValue - info.minValue));
}

enum class Setting { defaults, busy, powerOff, iirDefaults, iirBusy, iirBusyKnobMoving };

void apply (SLV::VintaroDsp& dsp, Setting setting)
{
    if (setting == Setting::powerOff)
        dsp.setParameter (P::power, 0.0f);
    // The biquad equaliser is the cheapest: what remains is mostly the rest of the chain.
    if (setting == Setting::iirDefaults || setting == Setting::iirBusy || setting == Setting::iirBusyKnobMoving)
        dsp.setParameter (P::eqMode, 0.0f);
    if (setting != Setting::busy && setting != Setting::iirBusy && setting != Setting::iirBusyKnobMoving)
        return;

    // Every stage working: expander, mid/side, all bands, compressor with automatic make-up,
    // limiter pushed into reduction, FIR mode (the default).
    dsp.setParameter (P::expRatio, linear (P::expRatio, 3.0));
    dsp.setParameter (P::expThreshold, linear (P::expThreshold, -40.0));
    dsp.setParameter (P::pathMode, 1.0f);
    const float bands[] { 0.7f, 0.35f, 0.6f, 0.45f, 0.8f };
    for (int b = 0; b < 5; ++b)
    {
        dsp.setParameter (P::mHiShelf + b, bands[b]);
        dsp.setParameter (P::sHiShelf + b, 1.0f - bands[b]);
    }
    dsp.setParameter (P::mGain, 0.55f);
    dsp.setParameter (P::compThreshold, linear (P::compThreshold, -24.0));
    dsp.setParameter (P::compRatio, linear (P::compRatio, 4.0));
    dsp.setParameter (P::compAutoGain, 1.0f);
    dsp.setParameter (P::limGain, linear (P::limGain, 6.0));
    dsp.setParameter (P::limCeiling, linear (P::limCeiling, -3.0));
}

/** A few seconds of a tone mix with a slow swell, cycled through block by block. */
std::vector<float> music (double rate, int channel)
{
    std::vector<float> x ((size_t) (rate * 3.0));
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = (double) i / rate;
        const double swell = 0.5 + 0.4 * std::sin (2.0 * M_PI * 0.7 * t);
        x[i] = (float) (swell * (0.5 * std::sin (2.0 * M_PI * (110.0 + 3.0 * channel) * t)
                                 + 0.3 * std::sin (2.0 * M_PI * 1234.0 * t) + 0.1 * std::sin (2.0 * M_PI * 7777.0 * t)));
    }
    return x;
}

struct Rig
{
    std::unique_ptr<SLV::VintaroDsp> dsp = std::make_unique<SLV::VintaroDsp> (SLV::Bench::unusedOwner());
    std::vector<float> source[2];
    std::vector<float> block[2] { std::vector<float> (blockSize), std::vector<float> (blockSize) };
    size_t position = 0;
    bool silent = false;
    bool knobMoving = false;
    long blockCount = 0;

    Rig (double rate, Setting setting, bool silence) : silent (silence), knobMoving (setting == Setting::iirBusyKnobMoving)
    {
        dsp->prepare (rate, blockSize, 2, 2);
        apply (*dsp, setting);
        source[0] = music (rate, 0);
        source[1] = music (rate, 1);
    }

    void processBlock()
    {
        // A band knob turning: a new band design and a glide of its coefficients every block.
        if (knobMoving)
            dsp->setParameter (P::mMidBand, 0.6f + 0.1f * (float) std::sin (0.05 * (double) blockCount++));
        for (int c = 0; c < 2; ++c)
        {
            if (silent)
                std::fill (block[c].begin(), block[c].end(), 0.0f);
            else
                std::copy_n (source[c].begin() + (ptrdiff_t) position, blockSize, block[c].begin());
        }
        position += blockSize;
        if (position + blockSize > source[0].size())
            position = 0;
        float* channels[2] { block[0].data(), block[1].data() };
        dsp->process (blockSize, channels, channels);
    }

    void runFor (double seconds, double rate)
    {
        const auto blocks = (long) (seconds * rate / blockSize);
        for (long i = 0; i < blocks; ++i)
            processBlock();
    }
};

void realTimeFactor (benchmark::State& state, double rate, Setting setting, bool silence, double warmUpSeconds)
{
    Rig rig (rate, setting, silence);
    rig.runFor (warmUpSeconds, rate); // kernels built, envelopes and meters settled
    for (auto _ : state)
    {
        rig.processBlock();
        benchmark::DoNotOptimize (rig.block[0].data());
        benchmark::ClobberMemory();
    }
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * blockSize / rate,
                                                     benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK_CAPTURE (realTimeFactor, defaults_44k1, 44100.0, Setting::defaults, false, 1.0);
BENCHMARK_CAPTURE (realTimeFactor, defaults_96k, 96000.0, Setting::defaults, false, 1.0);
BENCHMARK_CAPTURE (realTimeFactor, defaults_192k, 192000.0, Setting::defaults, false, 1.0);
BENCHMARK_CAPTURE (realTimeFactor, busy_44k1, 44100.0, Setting::busy, false, 1.0);
BENCHMARK_CAPTURE (realTimeFactor, busy_96k, 96000.0, Setting::busy, false, 1.0);
BENCHMARK_CAPTURE (realTimeFactor, busy_192k, 192000.0, Setting::busy, false, 1.0);
BENCHMARK_CAPTURE (realTimeFactor, iir_defaults_48k, 48000.0, Setting::iirDefaults, false, 1.0);
BENCHMARK_CAPTURE (realTimeFactor, iir_busy_48k, 48000.0, Setting::iirBusy, false, 1.0);
BENCHMARK_CAPTURE (realTimeFactor, iir_busy_knob_moving_48k, 48000.0, Setting::iirBusyKnobMoving, false, 1.0);
// Silence through busy settings: the detectors' gains far from their knees need no evaluation.
BENCHMARK_CAPTURE (realTimeFactor, iir_busy_silence_48k, 48000.0, Setting::iirBusy, true, 1.0);

// A block after a minute of silence with "Power" off must cost no more than a block of music:
// subnormal tails would otherwise make the idle plug-in the expensive one.
BENCHMARK_CAPTURE (realTimeFactor, power_off_music_44k1, 44100.0, Setting::powerOff, false, 1.0);
BENCHMARK_CAPTURE (realTimeFactor, power_off_after_a_minute_of_silence_44k1, 44100.0, Setting::powerOff, true, 60.0);
