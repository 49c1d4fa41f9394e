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

    /** Detector::levelOf over a run of both channels. */
    SLV_ALWAYS_INLINE void levelsOf (int n, const double* SLV_RESTRICT x0, const double* SLV_RESTRICT x1,
                                     double* SLV_RESTRICT levels) noexcept
    {
        for (int i = 0; i < n; ++i)
            levels[i] = Detector::levelOf (x0[i], x1[i]);
    }

    /** Where a stage reads a smoothed value over a chunk: its trajectory while its group glides,
        otherwise its current value, which then holds for the whole chunk. */
    const double* settingOf (bool gliding, const double* trajectory, const double* current, int slot) noexcept
    {
        return gliding ? trajectory : current + slot;
    }

    /** Element i of a setting as settingOf gives it. */
    template <bool gliding>
    SLV_ALWAYS_INLINE double at (const double* setting, int i) noexcept
    {
        return setting[gliding ? i : 0];
    }

    /** How many gains a detector computes for a chunk of n samples: n in whole batches. */
    int inWholeBatches (int n) noexcept
    {
        return (n + Detector::gainBatch - 1) / Detector::gainBatch * Detector::gainBatch;
    }

    /** Two signals through a 2 x 2 matrix (m[0..3] as settingOf gives them). */
    template <bool gliding>
    SLV_ALWAYS_INLINE void matrixRun (int n, const double* SLV_RESTRICT in0, const double* SLV_RESTRICT in1,
                                      const double* const m[4], double* SLV_RESTRICT out0,
                                      double* SLV_RESTRICT out1) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            const double v0 = in0[i], v1 = in1[i];
            out0[i] = at<gliding> (m[0], i) * v0 + at<gliding> (m[1], i) * v1;
            out1[i] = at<gliding> (m[2], i) * v0 + at<gliding> (m[3], i) * v1;
        }
    }

    /** The same, and the levels of the two results (Detector::levelOf). */
    template <bool gliding>
    SLV_ALWAYS_INLINE void matrixRun (int n, const double* SLV_RESTRICT in0, const double* SLV_RESTRICT in1,
                                      const double* const m[4], double* SLV_RESTRICT out0,
                                      double* SLV_RESTRICT out1, double* SLV_RESTRICT levels) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            const double f0 = in0[i], f1 = in1[i];
            const double o0 = at<gliding> (m[0], i) * f0 + at<gliding> (m[1], i) * f1;
            const double o1 = at<gliding> (m[2], i) * f0 + at<gliding> (m[3], i) * f1;
            out0[i] = o0;
            out1[i] = o1;
            levels[i] = Detector::levelOf (o0, o1);
        }
    }

    static_assert (inputMatrix01 == inputMatrix00 + 1 && inputMatrix10 == inputMatrix00 + 2
                       && inputMatrix11 == inputMatrix00 + 3 && outputMatrix01 == outputMatrix00 + 1
                       && outputMatrix10 == outputMatrix00 + 2 && outputMatrix11 == outputMatrix00 + 3,
                   "a matrix's entries 00, 01, 10, 11 are consecutive slots");

    /** Two signals through a matrix whose entries 00, 01, 10, 11 are the smoothed values from
        firstSlot on, read as settingOf gives them (trajectories while gliding); levels too when
        given. */
    template <typename... Levels>
    SLV_ALWAYS_INLINE void applyMatrix (int n, bool gliding, const double (*trajectories)[chunkLength],
                                        const double* current, int firstSlot, const double* in0, const double* in1,
                                        double* out0, double* out1, Levels... levels) noexcept
    {
        const double* m[4];
        for (int j = 0; j < 4; ++j)
            m[j] = settingOf (gliding, trajectories[j], current, firstSlot + j);
        if (gliding)
            matrixRun<true> (n, in0, in1, m, out0, out1, levels...);
        else
            matrixRun<false> (n, in0, in1, m, out0, out1, levels...);
    }

    /** The compressor's gains with make-up and bypass on both channels; the bypass removes the
        make-up together with the gain. */
    template <bool gliding>
    SLV_ALWAYS_INLINE void compressorGainRun (int n, const double* SLV_RESTRICT gain, const double* makeUp,
                                              const double* bypass, const double* SLV_RESTRICT in0,
                                              const double* SLV_RESTRICT in1, double* SLV_RESTRICT out0,
                                              double* SLV_RESTRICT out1) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            const double p = gain[i] * at<gliding> (makeUp, i);
            const double a2 = (1.0 - p) * at<gliding> (bypass, i) + p;
            out0[i] = in0[i] * a2;
            out1[i] = in1[i] * a2;
        }
    }

    /** Dry/wet on both channels; the host bypass keeps the chain running but hands out the
        delayed input. */
    template <bool hostBypass, bool gliding>
    SLV_ALWAYS_INLINE void dryWetRun (int n, const double (*SLV_RESTRICT limited)[chunkLength],
                                      const double (*SLV_RESTRICT dry)[chunkLength], const double* wet,
                                      double (*SLV_RESTRICT out)[chunkLength]) noexcept
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                out[ch][i] = hostBypass ? dry[ch][i]
                                        : (limited[ch][i] - dry[ch][i]) * at<gliding> (wet, i) + dry[ch][i];
    }
} // namespace

template <typename Sample>
SLV_ALWAYS_INLINE void VintaroDsp::takeInput (int n, const Sample* in0, const Sample* in1, int nextN,
                                              const Sample* nextIn0, const Sample* nextIn1) noexcept
{
    // The input is read before any output is written, as the buffers may be the same. The
    // expander listens to the undelayed input alone, so its envelopes are known before the
    // chunk runs: mostly followed during the chunk before (see followEnvelopes), and here
    // only for a block's first chunk.
    auto& c = chunk;
    double* const x0 = c.input[inputSlot][0];
    double* const x1 = c.input[inputSlot][1];
    if (aheadCount != n)
    {
        readInput (n, in0, in1, x0, x1);
        levelsOf (n, x0, x1, c.inputLevel);
        double* const envelope = c.expanderEnvelope[inputSlot];
        auto follower = expander.follower();
        for (int i = 0; i < n; ++i)
            envelope[i] = follower.follow (c.inputLevel[i]);
        expander.keep (follower);
    }
    double* const ahead0 = c.input[1 - inputSlot][0];
    double* const ahead1 = c.input[1 - inputSlot][1];
    readInput (nextN, nextIn0, nextIn1, ahead0, ahead1);
    levelsOf (nextN, ahead0, ahead1, c.aheadLevel);
    aheadCount = nextN;
}

SLV_ALWAYS_INLINE void VintaroDsp::traceSettings (int n) noexcept
{
    // Every setting the chunk reads outside the equaliser, known for the whole chunk before the
    // equaliser's smoothing steps move the values on: each smoothed value's trajectory is
    // exactly what the steps will give it. A resting group's values stay as they are, so the
    // stages read those as the current values instead (settingOf).
    auto& c = chunk;
    smoothing.trajectory (expanderRatio, n, c.expanderRatio);
    smoothing.trajectory (expanderThreshold, n, c.expanderThreshold);
    smoothing.trajectory (expanderBypass, n, c.expanderBypass);

    c.inputMatrixGliding = ! smoothing.isResting (inputMatrix00, 4);
    if (c.inputMatrixGliding)
        for (int j = 0; j < 4; ++j)
            smoothing.trajectory (inputMatrix00 + j, n, c.inputMatrix[j]);
    c.outputMatrixGliding = ! smoothing.isResting (outputMatrix00, 4);
    if (c.outputMatrixGliding)
        for (int j = 0; j < 4; ++j)
            smoothing.trajectory (outputMatrix00 + j, n, c.outputMatrix[j]);

    smoothing.trajectory (compressorSlope, n, c.compressorSlope);
    smoothing.trajectory (compressorThreshold, n, c.compressorThreshold);

    // The compressor's gain settings, the limiter's and the mix rest together often enough
    // (targets change only between blocks) that their loops then run on constants.
    c.dynamicsGliding = ! (smoothing.isResting (wetMix, 1) && smoothing.isResting (compressorThreshold, 4)
                           && smoothing.isResting (limiterInputGain, 4));
    if (c.dynamicsGliding)
    {
        smoothing.trajectory (compressorMakeUp, n, c.compressorMakeUp);
        smoothing.trajectory (compressorBypass, n, c.compressorBypass);
        smoothing.trajectory (limiterInputGain, n, c.limiterInputGain);
        smoothing.trajectory (limiterCeiling, n, c.limiterCeiling);
        smoothing.trajectory (outputMakeUp, n, c.outputMakeUp);
        smoothing.trajectory (limiterBypass, n, c.limiterBypass);
        smoothing.trajectory (wetMix, n, c.wetMix);
    }
}

SLV_ALWAYS_INLINE void VintaroDsp::delayDry (int n) noexcept
{
    // Whole stretches at a time.
    dryDelay.pushBlock (0, n, chunk.input[inputSlot][0], chunk.dry[0]);
    dryDelay.pushBlock (1, n, chunk.input[inputSlot][1], chunk.dry[1]);
}

SLV_ALWAYS_INLINE void VintaroDsp::expand (int n, Variant v) noexcept
{
    auto& c = chunk;
    Detector::expanderGains (inWholeBatches (n), c.expanderEnvelope[inputSlot], c.expanderRatio, c.expanderThreshold,
                             c.expanderGain, v);
    const double* const x0 = c.input[inputSlot][0];
    const double* const x1 = c.input[inputSlot][1];
    for (int i = 0; i < n; ++i)
    {
        const double g = c.expanderGain[i];
        const double a = (1.0 - g) * c.expanderBypass[i] + g;
        c.expanded[0][i] = x0[i] * a;
        c.expanded[1][i] = x1[i] * a;
    }
    meters.expanderGain (c.expanderGain[n - 1]);
    meters.stagePeaks (Meters::afterExpander, n, c.expanded[0], c.expanded[1]);
}

SLV_ALWAYS_INLINE void VintaroDsp::applyInputMatrix (int n) noexcept
{
    auto& c = chunk;
    applyMatrix (n, c.inputMatrixGliding, c.inputMatrix, smoothing.currentData(), inputMatrix00, c.expanded[0],
                 c.expanded[1], c.paths[0], c.paths[1]);
}

template <Variant v>
SLV_ALWAYS_INLINE void VintaroDsp::processEqualiser (int n) noexcept
{
    // While no kernel is being rebuilt and what the equaliser reads rests, it runs the whole
    // chunk in one go: its kernel steps would do nothing and its settings stay as they are.
    // Otherwise the kernel step, the smoothing and the equaliser run once per sample, in order.
    auto& c = chunk;
    const double* const cur = smoothing.currentData();
    const double* const target = smoothing.targetData();
    const double* const paths[2] { c.paths[0], c.paths[1] };
    double* const filtered[2] { c.filtered[0], c.filtered[1] };
    const bool steady = equaliser.areKernelsSettled() && smoothing.isResting (firAmount, 1)
                     && smoothing.isResting (eqCoefficients, 50) && smoothing.isResting (pathGain0, 2);
    if (steady)
    {
        equaliser.processRun (n, paths, filtered, cur, target);
        if (! smoothing.isIdle())
            for (int i = 0; i < n; ++i)
                stepSmoothing<v>();
    }
    else
    {
        equaliser.processSteps (n, paths, filtered, cur, target, [this]() noexcept { stepSmoothing<v>(); });
    }
}

SLV_ALWAYS_INLINE void VintaroDsp::applyOutputMatrix (int n) noexcept
{
    // The smoothing steps have moved the current values on; a resting group's stay as they were.
    auto& c = chunk;
    applyMatrix (n, c.outputMatrixGliding, c.outputMatrix, smoothing.currentData(), outputMatrix00, c.filtered[0],
                 c.filtered[1], c.matrixed[0], c.matrixed[1], c.compressorLevel);
    meters.stagePeaks (Meters::afterEqualiser, n, c.matrixed[0], c.matrixed[1]);
}

SLV_ALWAYS_INLINE void VintaroDsp::followEnvelopes (int n, int nextN) noexcept
{
    // The compressor's envelopes with the expander's of the next chunk beside them: two chains
    // from sample to sample that run side by side. The next chunk's input then takes this one's
    // slot.
    auto& c = chunk;
    double* const aheadEnvelope = c.expanderEnvelope[1 - inputSlot];
    auto compressorFollower = compressor.follower();
    auto expanderFollower = expander.follower();
    const int both = std::min (n, nextN);
    for (int i = 0; i < both; ++i)
    {
        c.compressorEnvelope[i] = compressorFollower.follow (c.compressorLevel[i]);
        aheadEnvelope[i] = expanderFollower.follow (c.aheadLevel[i]);
    }
    for (int i = both; i < n; ++i)
        c.compressorEnvelope[i] = compressorFollower.follow (c.compressorLevel[i]);
    for (int i = both; i < nextN; ++i)
        aheadEnvelope[i] = expanderFollower.follow (c.aheadLevel[i]);
    compressor.keep (compressorFollower);
    expander.keep (expanderFollower);
    inputSlot = 1 - inputSlot;
}

SLV_ALWAYS_INLINE void VintaroDsp::compress (int n, Variant v) noexcept
{
    auto& c = chunk;
    const double* const cur = smoothing.currentData();
    Detector::compressorGains (inWholeBatches (n), c.compressorEnvelope, c.compressorSlope, c.compressorThreshold,
                               c.compressorGain, v);
    meters.compressorGains (n, c.compressorGain);

    const bool gliding = c.dynamicsGliding;
    const double* const makeUp = settingOf (gliding, c.compressorMakeUp, cur, compressorMakeUp);
    const double* const bypass = settingOf (gliding, c.compressorBypass, cur, compressorBypass);
    if (gliding)
        compressorGainRun<true> (n, c.compressorGain, makeUp, bypass, c.matrixed[0], c.matrixed[1], c.compressed[0],
                                 c.compressed[1]);
    else
        compressorGainRun<false> (n, c.compressorGain, makeUp, bypass, c.matrixed[0], c.matrixed[1], c.compressed[0],
                                  c.compressed[1]);
    meters.stagePeaks (Meters::afterCompressor, n, c.compressed[0], c.compressed[1]);
}

SLV_ALWAYS_INLINE void VintaroDsp::processLimiter (int n) noexcept
{
    auto& c = chunk;
    const double* const cur = smoothing.currentData();
    const bool gliding = c.dynamicsGliding;
    const Limiter::SettingsRun settings { settingOf (gliding, c.limiterInputGain, cur, limiterInputGain),
                                          settingOf (gliding, c.limiterCeiling, cur, limiterCeiling),
                                          settingOf (gliding, c.outputMakeUp, cur, outputMakeUp),
                                          settingOf (gliding, c.limiterBypass, cur, limiterBypass),
                                          smoothing.getTarget (limiterBypass) > 0.5, ! gliding };
    limiter.process (n, c.compressed[0], c.compressed[1], settings, c.limited[0], c.limited[1], c.limiterGain);
    meters.limiterGains (n, c.limiterGain);
    meters.stagePeaks (Meters::afterLimiter, n, c.limited[0], c.limited[1]);
}

template <bool hostBypass>
SLV_ALWAYS_INLINE void VintaroDsp::mixDry (int n) noexcept
{
    auto& c = chunk;
    const double* const wet = settingOf (c.dynamicsGliding, c.wetMix, smoothing.currentData(), wetMix);
    if (c.dynamicsGliding)
        dryWetRun<hostBypass, true> (n, c.limited, c.dry, wet, c.out);
    else
        dryWetRun<hostBypass, false> (n, c.limited, c.dry, wet, c.out);
}

template <typename Sample>
SLV_ALWAYS_INLINE void VintaroDsp::writeOutput (int n, Sample* out0, Sample* out1) noexcept
{
    auto& c = chunk;
    if constexpr (std::is_same_v<Sample, float>)
        saturateToFloat (n, c.out[0], c.out[1]);
    for (int i = 0; i < n; ++i)
        out0[i] = (Sample) c.out[0][i];
    if (out1 != nullptr)
        for (int i = 0; i < n; ++i)
            out1[i] = (Sample) c.out[1][i];
    meters.output (n, c.out[0], c.out[1]);
}

template <typename Sample, bool hostBypass, Variant v>
SLV_ALWAYS_INLINE void VintaroDsp::processChunk (int n, const Sample* in0, const Sample* in1, Sample* out0, Sample* out1,
                                                 int nextN, const Sample* nextIn0, const Sample* nextIn1) noexcept
{
    takeInput (n, in0, in1, nextN, nextIn0, nextIn1);
    traceSettings (n);
    delayDry (n);
    expand (n, v);
    applyInputMatrix (n);
    processEqualiser<v> (n);
    applyOutputMatrix (n);
    followEnvelopes (n, nextN);
    compress (n, v);
    processLimiter (n);
    mixDry<hostBypass> (n);
    writeOutput (n, out0, out1);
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
                 &VintaroDsp::processChunk<Sample, hostBypass, Variant::wide>>::call (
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
