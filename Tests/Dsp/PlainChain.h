/*
 * Computes a reference output, sample by sample, to hold against the processor's own output,
 * output values and meters. An instance is built from a freshly prepared processor, then told of
 * each push after the processor has had it, and fed the same blocks. Inside, the current values
 * glide towards the copied targets, and one sample counter indexes the delay lines and windows. A
 * sample passes the expander, input matrix, equaliser, output matrix, compressor and limiter
 * before it is mixed with the delayed input, and the meters tap the signal between these stages.
 */
#pragma once

// The chain written the plain way, in the order it reads, one sample at a time: the 73-value
// smoothing step, the dry delay, the detectors with their soft-knee gains in log10, exp, log
// and pow, the matrices, the compressor's make-up and bypass mix, the limiter with its whole
// window of levels relative to the ceiling scanned and summed every sample, the dry/wet mix
// and the meters with their divisions and square roots. Only the equaliser is the library's
// own (it has its own references); it is driven exactly as the signal processor drives it, so
// a difference comes from the rest.
//
// The smoothed targets are taken from the signal processor under test after each push (the
// mapping has its own tests); the time coefficients and the band designs are made here.

#include "Equaliser.h"
#include "ParameterTable.h"
#include "SmoothedValueSlots.h"
#include "VintaroDsp.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace SLV::Test
{
// Holds copies of the targets and no reference to the processor, so a push that is not repeated
// here leaves the two apart.
class PlainChain
{
public:
    /** As a resetting prepare of `mapped`, which must have been prepared at the same rate. */
    PlainChain (double sampleRate, const VintaroDsp& mapped) : rate (sampleRate)
    {
        // A 50 ms time constant: at 48 kHz a value covers about 0.0417 % of its remaining distance
        // per sample.
        smoothingCoefficient = 1.0 - std::exp (-1.0 / (0.05 * rate));
        for (int i = 0; i < Parameters::capacity; ++i)
            raw[i] = Parameters::defaultRawValue (i);

        equaliser.prepareSizes (rate, 2);
        // Sets up the equaliser's own record of the bands. The coefficients written to scratch are
        // not read back; those in use arrive with the targets.
        for (int path = 0; path < 2; ++path)
            for (int band = 0; band < 5; ++band)
                equaliser.designBand (path, band, false, 0.5f, scratch + eqCoefficientSlot (path, band, 0));
        equaliser.clearState();

        // Both attacks are 0.1 ms, but this one starts from the float 0.1f, slightly more than
        // 0.1, just as setParameter works out the expander's attack in float and the compressor's
        // in double.
        expanderAttack = coefficient ((double) 0.1f / 1000.0);
        compressorAttack = coefficient (0.0001);
        // 0.2 s is what the release formula in setParameter gives at 0.5: 0.02 x 10^1.
        expanderRelease = compressorRelease = limiterRelease = coefficient (0.2);

        dry[0].assign (VintaroDsp::latency, 0.0);
        dry[1].assign (VintaroDsp::latency, 0.0);
        // 3 ms, 144 samples at 48 kHz. The cap of 1152 keeps the tail below at one sample or more,
        // which its modulo index needs.
        lookAhead = std::min ((int) (0.003 * rate), 1152);
        for (int c = 0; c < 2; ++c)
        {
            look[c].assign ((size_t) lookAhead, 0.0);
            level[c].assign ((size_t) lookAhead, 0.0);
        }
        history.assign ((size_t) lookAhead, 0.0);
        // Makes up the rest of the limiter's delay, so that it is the same at any rate: at 48 kHz
        // 143 samples in the window and 1009 here, 1152 in all.
        tail[0].assign ((size_t) (1153 - lookAhead), 0.0);
        tail[1].assign ((size_t) (1153 - lookAhead), 0.0);

        peakDecay = std::exp (-1.0 / ((double) 0.3f * rate));
        // A factor just above 1, by which a held gain meter climbs back per sample.
        gainRecovery = (1.0 - std::exp (-1.0 / ((double) 0.9f * rate))) + 1.0;
        rmsCoefficient = 1.0 - std::exp (-1.0 / ((double) 0.3f * rate));
        balanceCoefficient = 1.0 - std::exp (-1.0 / (0.5 * rate));

        // The targets must be in place before they are copied, so that the chain starts settled
        // instead of gliding up from 0.
        takeTargets (mapped);
        std::copy (target, target + numSmoothedValues, current);
    }

    /** The same push as `mapped.setParameter (index, v)`, which must have run just before. */
    void setParameter (int index, float v, const VintaroDsp& mapped)
    {
        namespace P = Parameters;
        // Stored first, because design reads the band value and the switches from raw. The index
        // must be below Parameters::capacity.
        raw[index] = v;
        // The bypass of a band lies six places after the band itself, so the remainder by 6 finds
        // the band from either: offsets 2 and 8 both give band 2.
        if ((index >= P::mHiShelf && index <= P::mLowShelf) || (index >= P::mHiShelfBypass && index <= P::mLowShelfBypass))
            design (0, (index - P::mHiShelf) % 6);
        else if ((index >= P::sHiShelf && index <= P::sLowShelf) || (index >= P::sHiShelfBypass && index <= P::sLowShelfBypass))
            design (1, (index - P::sHiShelf) % 6);
        else if (index == P::midBypass || index == P::sideBypass)
            for (int band = 0; band < 5; ++band)
                design (index == P::midBypass ? 0 : 1, band);
        else if (index == P::expAttack)
            expanderAttack = coefficient ((double) std::pow (10.0f, 3.0f * v - 1.0f) / 1000.0);
        else if (index == P::compAttack)
            compressorAttack = coefficient (std::pow (10.0, 3.0 * (double) v - 1.0) / 1000.0);
        else if (index == P::expRelease)
            expanderRelease = coefficient (0.02 * std::pow (10.0, 2.0 * (double) v));
        else if (index == P::compRelease)
            compressorRelease = coefficient (0.02 * std::pow (10.0, 2.0 * (double) v));
        else if (index == P::limRelease)
            limiterRelease = coefficient (0.02 * std::pow (10.0, 2.0 * (double) v));
        // Done for any index, since a push without a branch above can still move targets.
        takeTargets (mapped);
    }

    /** Processes a block in place (64-bit samples). */
    void process (int numSamples, double* const* io)
    {
        // Pushes made before the first block take effect at once; later ones glide. A call with no
        // samples uses up the start-up too.
        if (startUp)
        {
            std::copy (target, target + numSmoothedValues, current);
            limiterEnvelope = 1.0;
            startUp = false;
        }
        for (int i = 0; i < numSamples; ++i)
        {
            const double x[2] { finite (io[0][i]), finite (io[1][i]) };
            double out[2];
            processSample (x, out);
            io[0][i] = out[0];
            io[1][i] = out[1];
        }
    }

    /** As VintaroDsp::getOutputValue. */
    double outputValue (int index) const
    {
        // The gains go on being computed with the power off, so they have to be hidden here.
        if (! powerOn())
            return 0.0;
        return index == 0 ? 1.0 - expanderGain : index == 1 ? 1.0 - compressorGain : index == 2 ? 1.0 - limiterGain : 0.0;
    }

    /** As VintaroDsp::getMeterValue. */
    double meterValue (int key) const
    {
        // Keys 0 to 10 belong to the stages inside the chain. From 11 on the meters follow the
        // final output, which still carries the dry signal when the power is off.
        if (key <= 10 && ! powerOn())
            return 0.0;
        // Maps -48 dB to 0 and 0 dB to 1, so -24 dB reads 0.5. Rounding to float is part of the
        // result to be matched.
        const auto display = [] (double p) { return (double) (float) ((20.0 * std::log10 (p) + 48.0) / 48.0); };
        // Shows reduction on a 16 dB scale: 0 dB gives 0, -8 dB gives 0.5 and -16 dB gives 1.
        const auto small = [] (double g) { return (double) (1.0f + (float) ((20.0 * std::log10 (g) + 16.0) * -0.0625)); };
        switch (key)
        {
            case 0: case 1: return display (peaks[0][key]);
            case 2: return (double) (1.0f - (float) ((20.0 * std::log10 (expanderGain) + 48.0) / 48.0));
            case 3: case 4: return display (peaks[1][key - 3]);
            case 5: case 6: return display (peaks[2][key - 5]);
            case 7: return small (compressorGainMeter);
            case 8: case 9: return display (peaks[3][key - 8]);
            case 10: return small (limiterGainMeter);
            case 11: case 12: return display (peaks[4][key - 11]);
            // 10 instead of 20 times the logarithm, because the value is a mean square and no root
            // has been taken.
            case 13: case 14: return (double) (float) ((10.0 * std::log10 (meanSquare[key - 13]) + 48.0) / 48.0);
            case 15: return (double) (float) ((correlationValue + 1.0) * 0.5);
            case 16: return (double) (float) ((balanceValue + 1.0) * 0.5);
            default: return 0.0;
        }
    }

private:
    static constexpr double eps = 2.220446049250313e-16;

    // NaN and both infinities become 0, while a finite sample is merely clamped. The test comes
    // first because clamp would let a NaN through into the envelopes, which would never lose it.
    static double finite (double x)
    {
        return std::isfinite (x) ? std::clamp (x, -VintaroDsp::inputBound, VintaroDsp::inputBound) : 0.0;
    }
    // Strictly above 0.5, unlike the switches read through on().
    bool powerOn() const { return raw[Parameters::power] > 0.5f; }
    bool on (int index) const { return raw[index] >= 0.5f; }
    // The share of the remaining distance covered per sample, for a time constant in seconds: 0.1
    // ms at 48 kHz gives about 0.19.
    double coefficient (double seconds) const { return 1.0 - std::exp (-1.0 / (seconds * rate)); }

    void takeTargets (const VintaroDsp& mapped)
    {
        for (int s = 0; s < numSmoothedValues; ++s)
            target[s] = mapped.getSmoothedTarget (s);
    }

    void design (int path, int band)
    {
        const int first = path == 0 ? Parameters::mHiShelf : Parameters::sHiShelf;
        const int pathBypass = path == 0 ? Parameters::midBypass : Parameters::sideBypass;
        // Worked out anew from the raw values, so a band gets its own setting or bypass back when
        // the path bypass is released.
        equaliser.designBand (path, band, on (first + 6 + band) || on (pathBypass), raw[first + band],
                              scratch + eqCoefficientSlot (path, band, 0));
    }

    // Both channels share one envelope, driven by the louder of them, so they get the same gain
    // and the stereo image stays put. It uses the attack while the level is above the envelope and
    // the release otherwise.
    static double follow (double& envelope, double x0, double x1, double attack, double release)
    {
        const double d = std::abs (x1) < std::abs (x0) ? std::abs (x0) : std::abs (x1);
        const double k = d > envelope ? attack : release;
        envelope = (d - envelope) * k + envelope;
        return envelope;
    }

    /** The soft knee 2 ln(1 + e^u) in dB; beyond u = 40 it is u to double precision, which is
        also what keeps an absurd level from making 0 x infinity. */
    static double knee (double u) { return u > 40.0 ? 2.0 * u : 2.0 * std::log (1.0 + std::exp (u)); }

    // The floor keeps the logarithm finite: silence reads about -313 dB.
    static double levelOf (double envelope) { return 20.0 * std::log10 (std::max (envelope, eps)); }

    // A peak jumps up at once and decays by a constant factor. The floor at eps keeps the meters'
    // logarithm finite in silence.
    void peak (int stage, double s0, double s1)
    {
        peaks[stage][0] = std::max (std::max (std::abs (s0), eps), peaks[stage][0] * peakDecay);
        peaks[stage][1] = std::max (std::max (std::abs (s1), eps), peaks[stage][1] * peakDecay);
    }

    void processSample (const double x[2], double out[2])
    {
        equaliser.advanceKernels();
        // Comes before the stages, so that they all work with this sample's values.
        for (int s = 0; s < numSmoothedValues; ++s)
            current[s] = (target[s] - current[s]) * smoothingCoefficient + current[s];
        const double* cur = current;

        double d[2];
        for (int c = 0; c < 2; ++c)
        {
            // Read before it is overwritten, the slot still holds the input from exactly `latency`
            // samples ago.
            d[c] = dry[c][(size_t) (n % VintaroDsp::latency)];
            dry[c][(size_t) (n % VintaroDsp::latency)] = x[c];
        }

        // Expander.
        const double le = levelOf (follow (expanderEnvelope, x[0], x[1], expanderAttack, expanderRelease));
        // Far below the threshold the knee equals the distance: 20 dB under gives u = 10 and about
        // 20 dB, which the ratio setting then scales. Well above it the knee goes to 0 and the
        // gain to 1.
        const double g = std::pow (10.0, cur[expanderRatio] * -knee ((cur[expanderThreshold] - le) * 0.5) / 20.0);
        expanderGain = g;
        // Blends towards a gain of 1 as the bypass value glides from 0 to 1, so switching makes no
        // step.
        const double a = (1.0 - g) * cur[expanderBypass] + g;
        const double y[2] { x[0] * a, x[1] * a };
        peak (0, y[0], y[1]);

        // Rows are paths, columns are input channels.
        const double m[2] { cur[inputMatrix00] * y[0] + cur[inputMatrix01] * y[1],
                            cur[inputMatrix10] * y[0] + cur[inputMatrix11] * y[1] };
        double f[2];
        equaliser.process (m, f, current, target);
        const double o[2] { cur[outputMatrix00] * f[0] + cur[outputMatrix01] * f[1],
                            cur[outputMatrix10] * f[0] + cur[outputMatrix11] * f[1] };
        peak (1, o[0], o[1]);

        // Compressor; 1:1 (slope 0) never reduces.
        const double lc = levelOf (follow (compressorEnvelope, o[0], o[1], compressorAttack, compressorRelease));
        const double slope = cur[compressorSlope];
        // With a slope of -0.75 and a level 24 dB over the threshold the knee gives 24 dB, so the
        // gain is -18 dB, about 0.126.
        const double g2 = slope == 0.0 ? 1.0 : std::pow (10.0, slope * knee ((lc - cur[compressorThreshold]) * 0.5) / 20.0);
        compressorGain = g2;
        // Follows a drop in gain at once and recovers slowly, but never rises above the present
        // gain.
        compressorGainMeter = std::min (g2, compressorGainMeter * gainRecovery);
        // The make-up joins after the gain is stored for the meters, which therefore show
        // reduction alone, and before the blend, so that the bypass removes both.
        const double p = g2 * cur[compressorMakeUp];
        const double a2 = (1.0 - p) * cur[compressorBypass] + p;
        const double z[2] { o[0] * a2, o[1] * a2 };
        peak (2, z[0], z[1]);

        double l[2];
        limit (z, l);
        peak (3, l[0], l[1]);

        // The dry delay matches that of the processed path; otherwise a partial mix would comb.
        for (int c = 0; c < 2; ++c)
            out[c] = (l[c] - d[c]) * cur[wetMix] + d[c];

        const double a0 = std::max (std::abs (out[0]), eps), a1 = std::max (std::abs (out[1]), eps);
        peaks[4][0] = std::max (a0, peaks[4][0] * peakDecay);
        peaks[4][1] = std::max (a1, peaks[4][1] * peakDecay);
        meanSquare[0] = (a0 * a0 - meanSquare[0]) * rmsCoefficient + meanSquare[0];
        meanSquare[1] = (a1 * a1 - meanSquare[1]) * rmsCoefficient + meanSquare[1];
        const double product = std::abs (out[0]) * std::abs (out[1]);
        // Dividing by the product of the magnitudes leaves the sign: 1 when the channels agree, -1
        // when they oppose. For products up to eps the factor stays at 1 / eps = 2^52, so silence
        // tends to 0 without a division by zero.
        const double k = product > eps ? 1.0 / product : 4503599627370496.0;
        correlationValue = (out[1] * (k * out[0]) - correlationValue) * rmsCoefficient + correlationValue;
        // Positive when the right channel is louder; equal levels give 0, which the meter shows as
        // 0.5.
        const double difference = (std::sqrt (meanSquare[1]) - std::sqrt (meanSquare[0])) * 10.0;
        balanceValue = (difference - balanceValue) * balanceCoefficient + balanceValue;
        // Last, because the delay lines here and in limit take n as the number of the present
        // sample.
        ++n;
    }

    void limit (const double z[2], double l[2])
    {
        // Taken from the target, so the input gain and the make-up switch at once, while the gain
        // reduction below fades with the gliding value.
        const bool bypassed = target[limiterBypass] > 0.5;
        const double gin = bypassed ? 1.0 : current[limiterInputGain];
        // The slot written `back` samples ago. Adding lookAhead covers the first samples, where n
        // - back is negative: -1 in a window of 144 gives 143.
        const auto at = [this] (int64_t back) { return (size_t) (((n - back) % lookAhead + lookAhead) % lookAhead); };
        // Each sample's level relative to the ceiling it arrives with.
        for (int c = 0; c < 2; ++c)
        {
            look[c][at (0)] = z[c] * gin;
            // A level within the ceiling counts as 1, which asks for no reduction; 1.5 against a
            // ceiling of 0.5 counts as 3.
            level[c][at (0)] = std::max (1.0, std::abs (z[c] * gin) / current[limiterCeiling]);
        }
        double pk = 1.0;
        for (int k = 0; k < lookAhead; ++k)
        {
            pk = std::max (pk, level[0][at (k)]);
            pk = std::max (pk, level[1][at (k)]);
        }
        history[at (0)] = pk;
        // Averaging the window maxima turns a sudden peak into a ramp. A lone level of 2 stays the
        // maximum for lookAhead samples, so the mean climbs from 1 and reaches 2 just as that
        // sample leaves the window, where the gain is then at most 0.5.
        double sum = 0.0;
        for (int k = 0; k < lookAhead; ++k)
            sum += history[at (k)];
        const double mean = (1.0 / lookAhead) * sum;
        // Never below the mean, so the ramp is followed upwards without lag; the release slows
        // just the way down.
        limiterEnvelope = std::max (mean, limiterEnvelope + (mean - limiterEnvelope) * limiterRelease);
        const double g = 1.0 / limiterEnvelope;
        const double a = (1.0 - g) * current[limiterBypass] + g;
        // Holds the gain after the bypass blend, whereas the expander and compressor gains are
        // stored before theirs.
        limiterGain = a;
        limiterGainMeter = std::min (a, limiterGainMeter * gainRecovery);
        const double q = a * (bypassed ? 1.0 : current[outputMakeUp]);
        const auto t = (size_t) (n % (int64_t) tail[0].size());
        for (int c = 0; c < 2; ++c)
        {
            const double leaving = n >= lookAhead - 1 ? look[c][at (lookAhead - 1)] : 0.0;
            // Reading before writing makes the delay the full length of the tail. Its samples
            // already carry their gain, so later gain changes do not touch them.
            l[c] = tail[c][t];
            tail[c][t] = leaving * q;
        }
    }

    double rate;
    // The values as pushed, kept for the power switch and for redesigning bands.
    float raw[Parameters::capacity] {};
    double current[numSmoothedValues] {}, target[numSmoothedValues] {}, scratch[numSmoothedValues] {};
    double smoothingCoefficient = 0.0;
    bool startUp = true;
    // Counts samples since construction and is not reset by process, so block sizes have no effect
    // on the indexing.
    int64_t n = 0;

    Equaliser equaliser;
    std::vector<double> dry[2];

    double expanderEnvelope = 0.0, compressorEnvelope = 0.0;
    double expanderAttack = 1.0, expanderRelease = 1.0, compressorAttack = 1.0, compressorRelease = 1.0;

    int lookAhead = 1;
    std::vector<double> look[2], level[2], history, tail[2];
    double limiterEnvelope = 1.0, limiterRelease = 1.0; // the envelope relative to the ceiling

    // The first index is the tap: after the expander, the output matrix, the compressor, the
    // limiter and the final mix.
    double peaks[5][2] {}, meanSquare[2] {};
    double expanderGain = 1.0, compressorGain = 1.0, compressorGainMeter = 1.0, limiterGain = 1.0, limiterGainMeter = 1.0;
    double correlationValue = 0.0, balanceValue = 0.0;
    double peakDecay = 0.0, gainRecovery = 1.0, rmsCoefficient = 0.0, balanceCoefficient = 0.0;
};
} // namespace SLV::Test
