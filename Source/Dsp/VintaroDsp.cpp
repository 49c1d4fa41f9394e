#include "VintaroDsp.h"

#include "FlushDenormals.h"
#include "SampleRate.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace SLV
{
namespace
{
    /** The highest rate coefficients are computed for; far beyond any host's. */
    constexpr double maximumSampleRate = 3072000.0;

    /** The constant-power factor of the mid/side matrices. */
    constexpr double midSideFactor = 0.7071067811865475;

    namespace P = Parameters;

    double gainFromDb (double db) noexcept { return std::pow (10.0, db / 20.0); }

    /** The gain of a linear decibel parameter at its value. */
    double gainOf (int index, float v) noexcept { return gainFromDb (P::displayValue (index, v)); }

    /** A path gain from its decibel parameter, the decibels formed in single precision. */
    double pathGainFromValue (int index, float v) noexcept
    {
        const auto& range = P::table[(size_t) index];
        const float db = (float) range.minValue + v * (float) (range.maxValue - range.minValue);
        return gainFromDb ((double) db);
    }

    static_assert (P::table[P::compThreshold].maxValue == 0.0, "the automatic make-up counts from 0 dB");

    /** Automatic compressor make-up: (1 - 1/R) times the threshold's distance below 0 dB. */
    double automaticMakeUp (float thresholdValue, float ratioValue) noexcept
    {
        const double ratio = P::displayValue (P::compRatio, ratioValue);
        // The threshold's place below the top of its range, formed on a scale of 60 and rounded
        // to single precision: the make-up is defined with exactly these roundings.
        const double threshold60 = 60.0 * (double) thresholdValue - 60.0;
        const float f = (float) ((1.0 / ratio - 1.0) * threshold60 / 60.0);
        const auto& threshold = P::table[P::compThreshold];
        return gainFromDb ((threshold.maxValue - threshold.minValue) * (double) f);
    }

    /** The power of ten that a time is, as an exponent. */
    constexpr int decimalExponent (double t) noexcept
    {
        int n = 0;
        for (; t >= 10.0; t /= 10.0)
            ++n;
        for (; t < 1.0; t *= 10.0)
            --n;
        return n;
    }

    /** An attack time in milliseconds, 10^(e + d v) for a range of d decades from 10^e ms, the
        exponent and the power formed in T: float for the expander, double for the compressor. */
    template <typename T>
    T attackMilliseconds (int index, float v) noexcept
    {
        const int decades = P::timeDecades (index);
        const int shortest = decimalExponent (P::table[(size_t) index].minValue);
        return std::pow (T (10), T (decades) * T (v) + T (shortest));
    }

    static_assert (decimalExponent (P::table[P::expAttack].minValue) == -1 && P::timeDecades (P::expAttack) == 3
                       && decimalExponent (P::table[P::compAttack].minValue) == -1 && P::timeDecades (P::compAttack) == 3,
                   "the attack times' exponent 3 v - 1 comes from their range");

    /** A release time in seconds: the shortest release x 10^(d v) over its d decades. */
    double releaseSeconds (int index, float v) noexcept
    {
        return P::table[(size_t) index].minValue * std::pow (10.0, (double) P::timeDecades (index) * (double) v);
    }

    /** An input sample as the chain takes it. A non-finite one would poison every state it
        reaches and counts as silence; a finite one beyond the bound is held at it, so that no
        stage's state, no square the meters take and no 32-bit output can overflow. */
    double boundedInput (double x) noexcept
    {
        // Comparisons and a choice only, so a run of samples goes through as vector code.
        const double held = std::min (std::max (x, -VintaroDsp::inputBound), VintaroDsp::inputBound);
        return std::abs (x) <= std::numeric_limits<double>::max() ? held : 0.0;
    }
} // namespace

VintaroDsp::VintaroDsp (BaseProcessor& owner) : BaseDsp (owner)
{
    latencySamples = latency;
    resetDefaults();
}

VintaroDsp::~VintaroDsp() = default;

double VintaroDsp::timeCoefficient (double seconds) const noexcept
{
    return 1.0 - std::exp (-1.0 / (seconds * processingRate));
}

void VintaroDsp::prepare (double newRate, int newBlockSize, int newNumInputs, int newNumOutputs)
{
    const bool resets = ! hasBeenPrepared
                     || ! isSameSampleRate (newRate, sampleRate)
                     || newBlockSize != blockSize
                     || newNumInputs != numInputs
                     || newNumOutputs != numOutputs;

    if (resets)
    {
        hasBeenPrepared = true;
        sampleRate = newRate;
        blockSize = newBlockSize;
        numInputs = newNumInputs;
        numOutputs = newNumOutputs;

        // Rates below the lowest defined one (and non-numbers) are computed as that rate, so
        // no size is empty or negative and nothing divides by zero.
        processingRate = std::isnan (newRate) ? minimumSampleRate
                                              : std::clamp (newRate, minimumSampleRate, maximumSampleRate);

        // The chain is stereo; buffers beyond two channels are never touched.
        activeChannels = std::clamp (std::min (newNumInputs, newNumOutputs), 0, 2);
        variant = VariantChoice::chosen();

        smoothing.setCoefficient (1.0 - std::exp (-1.0 / (0.05 * processingRate)));

        // Internal lines always carry both channels of the chain.
        equaliser.prepareSizes (processingRate, 2);
        dryDelay.recreate (2, latency);
        meters.prepare (processingRate);
        limiter.prepare (processingRate);

        resetDefaults();
        startUpPending = true;
    }

    smoothing.jumpToTargets();

    equaliser.clearState();
    dryDelay.clear();
    limiter.clear();

    expander.reset();
    compressor.reset();
    const double ceiling = smoothing.getTarget (limiterCeiling);
    limiter.setEnvelope (ceiling, ceiling);
    meters.clear();
}

void VintaroDsp::resetDefaults() noexcept
{
    for (int i = 0; i < P::capacity; ++i)
        rawValues[i] = P::defaultRawValue (i);

    // Every setting at its default through the mapping that every later push takes. The two
    // path bypasses design all bands and set both path gains, so the band, band bypass, gain
    // and gain bypass parameters are left to them: each band is designed once.
    for (int index = 0; index < P::numParameters; ++index)
    {
        const bool designedByPathBypass = (index >= P::mHiShelf && index <= P::mGainBypass)
                                       || (index >= P::sHiShelf && index <= P::sGainBypass);
        if (! designedByPathBypass)
            setParameter (index, rawValues[index]);
    }
}

void VintaroDsp::designEqBand (int path, int band, bool bypass, float value) noexcept
{
    equaliser.designBand (path, band, bypass, value, smoothing.targetData() + eqCoefficientSlot (path, band, 0));
    smoothing.targetsChanged (eqCoefficientSlot (path, band, 0), 5);
}

void VintaroDsp::setMatrices (bool midSide, bool midSolo, bool sideSolo) noexcept
{
    const double a = midSide ? midSideFactor : 1.0;
    const double s = midSide ? midSideFactor : 0.0;
    const double d = midSide ? -midSideFactor : 1.0;

    smoothing.setTarget (inputMatrix00, a);
    smoothing.setTarget (inputMatrix01, s);
    smoothing.setTarget (inputMatrix10, s);
    smoothing.setTarget (inputMatrix11, d);

    double out[4] { a, s, s, d }; // the input matrix is its own inverse
    if (midSolo && ! sideSolo)
    {
        out[0] = a; out[1] = 0.0; out[2] = a; out[3] = 0.0;
    }
    else if (sideSolo && ! midSolo)
    {
        out[0] = 0.0; out[1] = a; out[2] = 0.0; out[3] = a;
    }
    smoothing.setTarget (outputMatrix00, out[0]);
    smoothing.setTarget (outputMatrix01, out[1]);
    smoothing.setTarget (outputMatrix10, out[2]);
    smoothing.setTarget (outputMatrix11, out[3]);
}

void VintaroDsp::setPathGain (int path) noexcept
{
    // A path gain is 1 while its gain bypass or its path bypass is on.
    const int base = path == 0 ? Parameters::mGain : Parameters::sGain;
    const int pathBypass = path == 0 ? Parameters::midBypass : Parameters::sideBypass;
    const bool bypassed = isOn (base + 6) || isOn (pathBypass);
    smoothing.setTarget (path == 0 ? pathGain0 : pathGain1, bypassed ? 1.0 : pathGainFromValue (base, rawValues[base]));
}

void VintaroDsp::designPathBands (int path) noexcept
{
    // A band is flat while its own bypass or its path bypass is on.
    const int firstBand = path == 0 ? Parameters::mHiShelf : Parameters::sHiShelf;
    const int pathBypass = path == 0 ? Parameters::midBypass : Parameters::sideBypass;
    for (int band = 0; band < 5; ++band)
        designEqBand (path, band, isOn (firstBand + 6 + band) || isOn (pathBypass), rawValues[firstBand + band]);
}

void VintaroDsp::setAutomaticOrManualMakeUp() noexcept
{
    // Automatic while "CAG" is on, "CompGain" while it is off, whatever the order of arrival.
    smoothing.setTarget (compressorMakeUp,
                         isOn (Parameters::compAutoGain)
                             ? automaticMakeUp (rawValues[Parameters::compThreshold], rawValues[Parameters::compRatio])
                             : gainOf (Parameters::compGain, rawValues[Parameters::compGain]));
}

void VintaroDsp::setParameter (int index, float v) noexcept
{
    if (index < 0 || index >= Parameters::numParameters)
        return;

    // Stored first: the rules below read every switch from here, the one being set included,
    // so each result depends only on the values, never on the order of the pushes.
    rawValues[index] = v;

    switch (index)
    {
        case P::power:
            powerOn.store (v > 0.5f, std::memory_order_relaxed);
            smoothing.setTarget (wetMix, v > 0.5f ? 1.0 : 0.0);
            break;

        case P::pathMode:
        case P::midSolo:
        case P::sideSolo:
            setMatrices (isOn (P::pathMode), isOn (P::midSolo), isOn (P::sideSolo));
            break;

        case P::eqMode:
            smoothing.setTarget (firAmount, v > 0.5f ? 1.0 : 0.0);
            break;

        case P::expThreshold: smoothing.setTarget (expanderThreshold, P::displayValue (index, v)); break;
        case P::expRatio:     smoothing.setTarget (expanderRatio, P::displayValue (index, v)); break;

        case P::expAttack:
            expander.setAttack (timeCoefficient ((double) attackMilliseconds<float> (index, v) / 1000.0));
            break;

        case P::expRelease: expander.setRelease (timeCoefficient (releaseSeconds (index, v))); break;
        case P::expBypass:  smoothing.setTarget (expanderBypass, v >= 0.5f ? 1.0 : 0.0); break;

        case P::mHiShelf: case P::mHiBand: case P::mMidBand: case P::mLoBand: case P::mLowShelf:
        case P::mHiShelfBypass: case P::mHiBandBypass: case P::mMidBandBypass: case P::mLoBandBypass: case P::mLowShelfBypass:
        {
            const int band = (index - P::mHiShelf) % 6;
            designEqBand (0, band, isOn (P::mHiShelfBypass + band) || isOn (P::midBypass), rawValues[P::mHiShelf + band]);
            break;
        }

        case P::sHiShelf: case P::sHiBand: case P::sMidBand: case P::sLoBand: case P::sLowShelf:
        case P::sHiShelfBypass: case P::sHiBandBypass: case P::sMidBandBypass: case P::sLoBandBypass: case P::sLowShelfBypass:
        {
            const int band = (index - P::sHiShelf) % 6;
            designEqBand (1, band, isOn (P::sHiShelfBypass + band) || isOn (P::sideBypass), rawValues[P::sHiShelf + band]);
            break;
        }

        case P::mGain: case P::mGainBypass: setPathGain (0); break;
        case P::sGain: case P::sGainBypass: setPathGain (1); break;

        case P::midBypass:
            designPathBands (0);
            setPathGain (0);
            break;

        case P::sideBypass:
            designPathBands (1);
            setPathGain (1);
            break;

        case P::compThreshold:
            // Formed in double and passed through single precision.
            smoothing.setTarget (compressorThreshold, (double) (float) P::displayValue (index, v));
            setAutomaticOrManualMakeUp();
            break;

        case P::compRatio:
        {
            const double ratio = P::displayValue (index, v);
            smoothing.setTarget (compressorSlope, (double) (float) (1.0 / ratio - 1.0));
            setAutomaticOrManualMakeUp();
            break;
        }

        case P::compGain:
        case P::compAutoGain:
            setAutomaticOrManualMakeUp();
            break;

        case P::compAttack:
            compressor.setAttack (timeCoefficient (attackMilliseconds<double> (index, v) / 1000.0));
            break;

        case P::compRelease: compressor.setRelease (timeCoefficient (releaseSeconds (index, v))); break;
        case P::compBypass:  smoothing.setTarget (compressorBypass, v >= 0.5f ? 1.0 : 0.0); break;
        case P::limGain:     smoothing.setTarget (limiterInputGain, gainOf (index, v)); break;
        case P::limCeiling:  smoothing.setTarget (limiterCeiling, gainOf (index, v)); break;
        case P::limRelease:  limiter.setRelease (timeCoefficient (releaseSeconds (index, v))); break;
        case P::makeUp:      smoothing.setTarget (outputMakeUp, gainOf (index, v)); break;
        case P::limBypass:   smoothing.setTarget (limiterBypass, v > 0.5f ? 1.0 : 0.0); break;

        default: // the link switches, "GainInvr" and "MetSwi" act outside the signal processing
            break;
    }

}

void VintaroDsp::processLimiter (int n, const double* in0, const double* in1, const Limiter::Settings* settings,
                                 int settingsStep, double* out0, double* out1, double* gains) noexcept
{
    limiter.process (n, in0, in1, settings, settingsStep, out0, out1, gains);
}

namespace
{
    /** A run of input samples as the chain takes them; a missing channel is silence. */
    template <typename Sample>
    SLV_ALWAYS_INLINE void readInput (int n, const Sample* in0, const Sample* in1, double* SLV_RESTRICT x0,
                                      double* SLV_RESTRICT x1) noexcept
    {
        for (int i = 0; i < n; ++i)
            x0[i] = boundedInput ((double) in0[i]);
        if (in1 != nullptr)
            for (int i = 0; i < n; ++i)
                x1[i] = boundedInput ((double) in1[i]);
        else
            std::fill_n (x1, n, 0.0);
    }

    /** Holds a run of both channels within the float range, so that a 32-bit output saturates
        rather than becoming infinite; a pass of its own, so that it and the narrowing after it
        both run as vector code. */
    SLV_ALWAYS_INLINE void saturateToFloat (int n, double* SLV_RESTRICT out0, double* SLV_RESTRICT out1) noexcept
    {
        constexpr double largest = (double) std::numeric_limits<float>::max();
        for (int i = 0; i < n; ++i)
        {
            out0[i] = std::min (std::max (out0[i], -largest), largest);
            out1[i] = std::min (std::max (out1[i], -largest), largest);
        }
    }

    /** Detector::levelOf for a run of pairs. */
    SLV_ALWAYS_INLINE void levelsOf (int n, const double* SLV_RESTRICT x0, const double* SLV_RESTRICT x1,
                                     double* SLV_RESTRICT levels) noexcept
    {
        for (int i = 0; i < n; ++i)
            levels[i] = Detector::levelOf (x0[i], x1[i]);
    }

    /** A run of pairs through a 2 x 2 matrix that holds for the run, into two signals and the
        levels of them. */
    SLV_ALWAYS_INLINE void matrixRun (int n, const double (*SLV_RESTRICT in)[2], double m00, double m01, double m10,
                                      double m11, double* SLV_RESTRICT out0, double* SLV_RESTRICT out1,
                                      double* SLV_RESTRICT levels) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            const double f0 = in[i][0], f1 = in[i][1];
            const double o0 = m00 * f0 + m01 * f1, o1 = m10 * f0 + m11 * f1;
            out0[i] = o0;
            out1[i] = o1;
            levels[i] = Detector::levelOf (o0, o1);
        }
    }

    /** The same with a matrix per sample: m[0..3][i] for sample i. */
    template <size_t length>
    SLV_ALWAYS_INLINE void matrixRun (int n, const double (*SLV_RESTRICT in)[2], const double (*m)[length],
                                      double* SLV_RESTRICT out0, double* SLV_RESTRICT out1,
                                      double* SLV_RESTRICT levels) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            const double f0 = in[i][0], f1 = in[i][1];
            const double o0 = m[0][i] * f0 + m[1][i] * f1, o1 = m[2][i] * f0 + m[3][i] * f1;
            out0[i] = o0;
            out1[i] = o1;
            levels[i] = Detector::levelOf (o0, o1);
        }
    }

    /** The expander's gains (mixed with its bypass) on a run, then the input matrix into the
        pairs the equaliser takes; m is the matrix per sample, or null for the current values. */
    template <size_t length>
    SLV_ALWAYS_INLINE void expanderAndMatrix (int n, const double* SLV_RESTRICT x0, const double* SLV_RESTRICT x1,
                                              const double* SLV_RESTRICT gain, const double* SLV_RESTRICT bypass,
                                              const double* cur, const double (*m)[length], double* SLV_RESTRICT y0,
                                              double* SLV_RESTRICT y1, double (*SLV_RESTRICT pairs)[2]) noexcept
    {
        if (m == nullptr)
        {
            const double m00 = cur[inputMatrix00], m01 = cur[inputMatrix01], m10 = cur[inputMatrix10],
                         m11 = cur[inputMatrix11];
            for (int i = 0; i < n; ++i)
            {
                const double g = gain[i];
                const double a = (1.0 - g) * bypass[i] + g;
                const double v0 = x0[i] * a, v1 = x1[i] * a;
                y0[i] = v0;
                y1[i] = v1;
                pairs[i][0] = m00 * v0 + m01 * v1;
                pairs[i][1] = m10 * v0 + m11 * v1;
            }
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                const double g = gain[i];
                const double a = (1.0 - g) * bypass[i] + g;
                const double v0 = x0[i] * a, v1 = x1[i] * a;
                y0[i] = v0;
                y1[i] = v1;
                pairs[i][0] = m[0][i] * v0 + m[1][i] * v1;
                pairs[i][1] = m[2][i] * v0 + m[3][i] * v1;
            }
        }
    }
} // namespace

template <typename Sample, bool hostBypass, Variant v>
SLV_ALWAYS_INLINE void VintaroDsp::processChunk (int n, const Sample* in0, const Sample* in1, Sample* out0, Sample* out1,
                                                 int nextN, const Sample* nextIn0, const Sample* nextIn1) noexcept
{
    auto& c = chunk;
    const int batches = (n + Detector::gainBatch - 1) / Detector::gainBatch * Detector::gainBatch;
    const double* const cur = smoothing.currentData();
    const double* const target = smoothing.targetData();

    // The expander detector listens to the undelayed input alone, so its envelopes and then
    // its gains for the whole chunk come first. Its envelopes were mostly followed during the
    // chunk before, where their chain from sample to sample runs alongside the compressor's.
    // The input is read before any output is written, as the buffers may be the same.
    double* const x0 = c.input[inputSlot][0];
    double* const x1 = c.input[inputSlot][1];
    double* const envelope = c.inputEnvelope[inputSlot];
    if (aheadCount != n)
    {
        readInput (n, in0, in1, x0, x1);
        levelsOf (n, x0, x1, c.level);
        auto follower = expander.follower();
        for (int i = 0; i < n; ++i)
            envelope[i] = follower.follow (c.level[i]);
        expander.keep (follower);
    }
    double* const ahead0 = c.input[1 - inputSlot][0];
    double* const ahead1 = c.input[1 - inputSlot][1];
    double* const aheadEnvelope = c.inputEnvelope[1 - inputSlot];
    readInput (nextN, nextIn0, nextIn1, ahead0, ahead1);
    levelsOf (nextN, ahead0, ahead1, c.aheadLevel);
    aheadCount = nextN;
    inputSlot = 1 - inputSlot;
    smoothing.trajectory (expanderRatio, n, c.amount);
    smoothing.trajectory (expanderThreshold, n, c.threshold);
    Detector::expanderGains (batches, envelope, c.amount, c.threshold, c.gain, v);

    // The delayed input, whole stretches at a time.
    dryDelay.pushBlock (0, n, x0, c.dry[0]);
    dryDelay.pushBlock (1, n, x1, c.dry[1]);

    // Every setting the chunk reads outside the equaliser is known for the whole chunk before
    // it runs: each smoothed value's trajectory is exactly what the steps will give it, and a
    // resting group's values stay as they are.
    smoothing.trajectory (expanderBypass, n, c.amount);
    const bool inputMatrixResting = smoothing.isResting (inputMatrix00, 4);
    if (! inputMatrixResting)
        for (int j = 0; j < 4; ++j)
            smoothing.trajectory (inputMatrix00 + j, n, c.matrix[j]);
    expanderAndMatrix (n, x0, x1, c.gain, c.amount, cur, inputMatrixResting ? nullptr : c.matrix, c.y[0], c.y[1],
                       c.m);

    const bool outputMatrixResting = smoothing.isResting (outputMatrix00, 4);
    if (! outputMatrixResting)
        for (int j = 0; j < 4; ++j)
            smoothing.trajectory (outputMatrix00 + j, n, c.outputMatrix[j]);
    smoothing.trajectory (compressorSlope, n, c.amount);
    smoothing.trajectory (compressorThreshold, n, c.threshold);

    // While their groups rest, the settings the part after the compressor detector reads
    // stay the same for the whole chunk (targets change only between blocks).
    const bool steady = smoothing.isResting (wetMix, 1) && smoothing.isResting (compressorThreshold, 4)
                     && smoothing.isResting (limiterInputGain, 4);
    if (steady)
    {
        std::fill_n (c.makeUp, n, cur[compressorMakeUp]);
        std::fill_n (c.compressorBypass, n, cur[compressorBypass]);
        std::fill_n (c.wet, n, cur[wetMix]);
        c.limiter[0] = Limiter::settingsOf (cur, target);
    }
    else
    {
        smoothing.trajectory (compressorMakeUp, n, c.makeUp);
        smoothing.trajectory (compressorBypass, n, c.compressorBypass);
        smoothing.trajectory (wetMix, n, c.wet);
        for (int j = 0; j < 4; ++j)
            smoothing.trajectory (limiterInputGain + j, n, c.limiterValues[j]);
        const bool limiterBypassed = Limiter::settingsOf (cur, target).bypassed;
        for (int i = 0; i < n; ++i)
            c.limiter[i] = { c.limiterValues[0][i], c.limiterValues[1][i], c.limiterValues[2][i], c.limiterValues[3][i],
                             limiterBypassed };
    }

    // While no kernel is being rebuilt and what the equaliser reads rests, it runs the whole
    // chunk in one go: its kernel steps would do nothing and its settings stay as they are.
    // Otherwise the kernel step, the smoothing and the equaliser run once per sample, in order.
    const bool equaliserSteady = equaliser.areKernelsSettled() && smoothing.isResting (firAmount, 1)
                              && smoothing.isResting (eqCoefficients, 50) && smoothing.isResting (pathGain0, 2);
    if (equaliserSteady)
    {
        equaliser.processRun (n, c.m, c.f, cur, target);
        if (! smoothing.isIdle())
            for (int i = 0; i < n; ++i)
                stepSmoothing<v>();
    }
    else
    {
        equaliser.processSteps (n, c.m, c.f, cur, target, [this]() noexcept { stepSmoothing<v>(); });
    }

    // The output matrix, then the compressor's envelopes with the expander's of the next
    // chunk beside them: two chains from sample to sample that run side by side.
    if (outputMatrixResting)
        matrixRun (n, c.f, cur[outputMatrix00], cur[outputMatrix01], cur[outputMatrix10], cur[outputMatrix11], c.o[0],
                   c.o[1], c.level);
    else
        matrixRun (n, c.f, c.outputMatrix, c.o[0], c.o[1], c.level);
    {
        auto compressorFollower = compressor.follower();
        auto expanderFollower = expander.follower();
        const int both = std::min (n, nextN);
        for (int i = 0; i < both; ++i)
        {
            c.envelope[i] = compressorFollower.follow (c.level[i]);
            aheadEnvelope[i] = expanderFollower.follow (c.aheadLevel[i]);
        }
        for (int i = both; i < n; ++i)
            c.envelope[i] = compressorFollower.follow (c.level[i]);
        for (int i = both; i < nextN; ++i)
            aheadEnvelope[i] = expanderFollower.follow (c.aheadLevel[i]);
        compressor.keep (compressorFollower);
        expander.keep (expanderFollower);
    }
    meters.expanderGain (c.gain[n - 1]);
    meters.stagePeaks (Meters::afterExpander, n, c.y[0], c.y[1]);
    meters.stagePeaks (Meters::afterEqualiser, n, c.o[0], c.o[1]);

    Detector::compressorGains (batches, c.envelope, c.amount, c.threshold, c.gain, v);
    meters.compressorGains (n, c.gain);

    // Compressor; its bypass removes the make-up together with the gain.
    for (int i = 0; i < n; ++i)
    {
        const double p = c.gain[i] * c.makeUp[i];
        const double a2 = (1.0 - p) * c.compressorBypass[i] + p;
        c.z[0][i] = c.o[0][i] * a2;
        c.z[1][i] = c.o[1][i] * a2;
    }

    processLimiter (n, c.z[0], c.z[1], c.limiter, steady ? 0 : 1, c.l[0], c.l[1], c.limiterGain);

    // Dry/wet; the host bypass keeps the chain running but hands out the delayed input.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            c.out[ch][i] = hostBypass ? c.dry[ch][i] : (c.l[ch][i] - c.dry[ch][i]) * c.wet[i] + c.dry[ch][i];
    if constexpr (std::is_same_v<Sample, float>)
        saturateToFloat (n, c.out[0], c.out[1]);
    for (int i = 0; i < n; ++i)
        out0[i] = (Sample) c.out[0][i];
    if (out1 != nullptr)
        for (int i = 0; i < n; ++i)
            out1[i] = (Sample) c.out[1][i];
    meters.stagePeaks (Meters::afterCompressor, n, c.z[0], c.z[1]);
    meters.limiterGains (n, c.limiterGain);
    meters.stagePeaks (Meters::afterLimiter, n, c.l[0], c.l[1]);
    meters.output (n, c.out[0], c.out[1]);
}

template <typename Sample, bool hostBypass>
void VintaroDsp::processBlock (int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept
{
    if (numSamples < 1 || activeChannels < 1)
        return;

    const ScopedFlushDenormals noDenormals;

    if (startUpPending)
    {
        // The push after a resetting prepare has set the user's values: start on them.
        smoothing.jumpToTargets();
        const double ceiling = smoothing.getTarget (limiterCeiling);
        limiter.setEnvelope (ceiling, ceiling);
        startUpPending = false;
    }

    const bool stereo = activeChannels > 1;
    aheadCount = 0;
    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const int n = std::min (chunkLength, numSamples - start);
        const int next = start + n;
        const int nextN = std::min (chunkLength, numSamples - next);
        Variants<&VintaroDsp::processChunk<Sample, hostBypass, Variant::portable>,
                 &VintaroDsp::processChunk<Sample, hostBypass, Variant::wide>>::run (
            variant, *this, n, inputs[0] + start, stereo ? inputs[1] + start : nullptr, outputs[0] + start,
            stereo ? outputs[1] + start : nullptr, nextN, inputs[0] + next, stereo ? inputs[1] + next : nullptr);
        // After every chunk rather than every block, so that a long block does not keep the
        // editor's meters standing still for most of it.
        meters.publish();
    }
}

void VintaroDsp::process (int n, const float* const* in, float* const* out) noexcept { processBlock<float, false> (n, in, out); }
void VintaroDsp::process (int n, const double* const* in, double* const* out) noexcept { processBlock<double, false> (n, in, out); }
void VintaroDsp::processBypassed (int n, const float* const* in, float* const* out) noexcept { processBlock<float, true> (n, in, out); }
void VintaroDsp::processBypassed (int n, const double* const* in, double* const* out) noexcept { processBlock<double, true> (n, in, out); }

double VintaroDsp::getMeterValue (int key) const noexcept
{
    if (key >= expanderLeft && key <= limiterGainReduction && ! isPowerOn())
        return 0.0;
    return meters.getDisplayValue (key);
}

double VintaroDsp::getOutputValue (int index) const noexcept
{
    return isPowerOn() ? meters.getGainReduction (index) : 0.0;
}
} // namespace SLV
