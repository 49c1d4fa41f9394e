#pragma once

// Small helpers for driving the signal processor directly in tests.

#include "ParameterTable.h"
#include "Variants.h"
#include "VintaroDsp.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace SLV::Test
{
/** Stands in for the owning processor: the signal processor keeps the reference but never
    uses it, so any object's storage will do. */
inline BaseProcessor& unusedProcessor()
{
    alignas (64) static unsigned char storage[64] {};
    return *reinterpret_cast<BaseProcessor*> (storage);
}

/** Makes the objects prepared while it lives choose the portable variant, as the whole suite's
    portable run does, so that a test can set both variants side by side. */
class PortableVariants
{
public:
    PortableVariants() noexcept : before (VariantChoice::portableForced.load()) { VariantChoice::forcePortable (true); }
    ~PortableVariants() { VariantChoice::forcePortable (before); }
    PortableVariants (const PortableVariants&) = delete;
    PortableVariants& operator= (const PortableVariants&) = delete;

private:
    const bool before;
};

/** The name of the variant that objects prepared now run. */
inline const char* chosenVariantName() noexcept
{
    return VariantChoice::chosen() == Variant::wide ? "wide" : "portable";
}

inline std::unique_ptr<VintaroDsp> makeDsp() { return std::make_unique<VintaroDsp> (unusedProcessor()); }

/** A prepared signal processor, stereo, as the processor would leave it. */
inline std::unique_ptr<VintaroDsp> makePreparedDsp (double rate, int blockSize = 512)
{
    auto dsp = makeDsp();
    dsp->prepare (rate, blockSize, 2, 2);
    return dsp;
}

/** Two channels of samples. */
template <typename Sample = double>
struct Stereo
{
    std::vector<Sample> left, right;

    explicit Stereo (size_t n = 0) : left (n, Sample (0)), right (n, Sample (0)) {}
    size_t size() const { return left.size(); }
    std::vector<Sample>& operator[] (int c) { return c == 0 ? left : right; }
    const std::vector<Sample>& operator[] (int c) const { return c == 0 ? left : right; }
};

/** Processes a whole signal in blocks of blockSize (in place on a copy); returns the output. */
template <typename Sample>
Stereo<Sample> run (VintaroDsp& dsp, const Stereo<Sample>& input, int blockSize = 512, bool bypassed = false)
{
    Stereo<Sample> out = input;
    for (size_t start = 0; start < out.size(); start += (size_t) blockSize)
    {
        const int n = (int) std::min ((size_t) blockSize, out.size() - start);
        Sample* channels[2] { out.left.data() + start, out.right.data() + start };
        if (bypassed)
            dsp.processBypassed (n, channels, channels);
        else
            dsp.process (n, channels, channels);
    }
    return out;
}

/** Sets a parameter to its value in its own range. */
inline void set (VintaroDsp& dsp, int index, float value) { dsp.setParameter (index, value); }

/** Normalised value of a linear parameter for a display value (decibels, ratio). */
inline float linearValue (int index, double display)
{
    const auto& info = Parameters::table[(size_t) index];
    return (float) ((display - info.minValue) / (info.maxValue - info.minValue));
}

inline double dB (double gain) { return 20.0 * std::log10 (gain); }

/** A stereo sine. */
inline Stereo<double> sine (size_t n, double rate, double frequency, double amplitude, double rightAmplitude)
{
    Stereo<double> s (n);
    for (size_t i = 0; i < n; ++i)
    {
        const double v = std::sin (2.0 * M_PI * frequency * (double) i / rate);
        s.left[i] = amplitude * v;
        s.right[i] = rightAmplitude * v;
    }
    return s;
}

/** Uniform noise in [-amplitude, amplitude], the same for the same seed. */
inline Stereo<double> noise (size_t n, double amplitude, uint32_t seed = 1)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<double> d (-amplitude, amplitude);
    Stereo<double> s (n);
    for (size_t i = 0; i < n; ++i)
    {
        s.left[i] = d (generator);
        s.right[i] = d (generator);
    }
    return s;
}

/** Expander, compressor and limiter out of the way. */
inline void bypassDynamics (VintaroDsp& dsp)
{
    set (dsp, Parameters::expBypass, 1.0f);
    set (dsp, Parameters::compBypass, 1.0f);
    set (dsp, Parameters::limBypass, 1.0f);
}
} // namespace SLV::Test

namespace SLV::Test
{
/** Every stage doing something: expander, mid/side, bands, gains, compressor with automatic
    make-up, limiter with input gain and a lowered ceiling, output make-up, FIR mode. Calls
    push (index, value) for each setting, in order. */
template <typename Push>
void forEachBusySetting (Push&& push)
{
    namespace P = Parameters;
    push (P::expRatio, linearValue (P::expRatio, 3.0));
    push (P::expThreshold, linearValue (P::expThreshold, -40.0));
    push (P::expAttack, 0.3f);
    push (P::pathMode, 1.0f);
    const float bands[] { 0.7f, 0.35f, 0.6f, 0.45f, 0.8f };
    for (int b = 0; b < 5; ++b)
    {
        push (P::mHiShelf + b, bands[b]);
        push (P::sHiShelf + b, 1.0f - bands[b]);
    }
    push (P::mGain, 0.55f);
    push (P::sGain, 0.45f);
    push (P::compThreshold, linearValue (P::compThreshold, -24.0));
    push (P::compRatio, linearValue (P::compRatio, 4.0));
    push (P::compAutoGain, 1.0f);
    push (P::compAttack, 0.4f);
    push (P::limGain, linearValue (P::limGain, 6.0));
    push (P::limCeiling, linearValue (P::limCeiling, -3.0));
    push (P::makeUp, linearValue (P::makeUp, 1.0));
}

/** The busy settings of forEachBusySetting pushed into a signal processor. */
inline void setBusy (VintaroDsp& dsp)
{
    forEachBusySetting ([&dsp] (int index, float value) { set (dsp, index, value); });
}

inline bool isSubnormal (double x) { return x != 0.0 && std::abs (x) < std::numeric_limits<double>::min(); }
inline bool isSubnormal (float x) { return x != 0.0f && std::abs (x) < std::numeric_limits<float>::min(); }
} // namespace SLV::Test
