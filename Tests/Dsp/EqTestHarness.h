#pragma once

#include "Equaliser.h"
#include "SmoothedValueSlots.h"

#include <cmath>
#include <complex>
#include <vector>

namespace EqTest
{
constexpr double pi = 3.141592653589793;

/** An equaliser with its own smoothed values, advanced per sample the way the signal processor
    does: kernel step, smoothing step, then the filter stage. */
struct Harness
{
    SLV::Equaliser eq;
    double current[SLV::numSmoothedValues] {};
    double target[SLV::numSmoothedValues] {};
    double smoothing = 0.0;
    double rate = 0.0;

    explicit Harness (double fs, bool fir = true) { prepare (fs, fir); }

    void prepare (double fs, bool fir = true)
    {
        rate = fs;
        smoothing = 1.0 - std::exp (-1.0 / (0.05 * fs));
        eq.prepareSizes (fs, 2);
        target[SLV::firAmount] = fir ? 1.0 : 0.0;
        target[SLV::pathGain0] = target[SLV::pathGain1] = 1.0;
        for (int p = 0; p < 2; ++p)
            for (int b = 0; b < 5; ++b)
                design (p, b, false, 0.5f);
        jump();
        eq.clearState();
    }

    void design (int path, int band, bool bypass, float value)
    {
        eq.designBand (path, band, bypass, value, target + SLV::eqCoefficientSlot (path, band, 0));
    }

    void jump()
    {
        for (int i = 0; i < SLV::numSmoothedValues; ++i)
            current[i] = target[i];
    }

    void setFir (bool fir) { target[SLV::firAmount] = fir ? 1.0 : 0.0; }

    void step (const double in[2], double out[2])
    {
        eq.advanceKernels();
        for (int i = 0; i < SLV::numSmoothedValues; ++i)
            current[i] = (target[i] - current[i]) * smoothing + current[i];
        eq.process (in, out, current, target);
    }

    /** Runs silence until both kernel builds are idle. */
    void settle()
    {
        const double zero[2] {};
        double out[2];
        int guard = 0;
        while ((eq.isKernelRebuildPending (0) || eq.isKernelRebuildPending (1)) && guard++ < 100000)
            step (zero, out);
        for (int i = 0; i < SLV::numSmoothedValues; ++i)
            current[i] = target[i];
    }

    /** Clears the audio state (history, biquads) but keeps the kernels, then returns the
        response of path 0 (and path 1 in second) to a unit impulse, length samples long. */
    std::vector<double> impulseResponse (int length, int path = 0)
    {
        settle();
        // Clearing restarts the builds; they rebuild the same kernel, so wait again.
        eq.clearState();
        settle();
        std::vector<double> h ((size_t) length);
        for (int n = 0; n < length; ++n)
        {
            double in[2] {};
            if (n == 0)
                in[path] = 1.0;
            double out[2];
            step (in, out);
            h[(size_t) n] = out[path];
        }
        return h;
    }
};

/** Gain in dB of an impulse response at frequency f. */
inline double gainDb (const std::vector<double>& h, double f, double fs)
{
    const double w = 2.0 * pi * f / fs;
    std::complex<double> sum;
    for (size_t n = 0; n < h.size(); ++n)
        sum += h[n] * std::polar (1.0, -w * (double) n);
    return 20.0 * std::log10 (std::abs (sum));
}

/** The response of a biquad from its coefficients (b0, b1, a1, b2, a2) at w rad/sample. */
inline std::complex<double> sectionResponse (const double* c, double w)
{
    const auto z1 = std::polar (1.0, -w), z2 = std::polar (1.0, -2.0 * w);
    return (c[0] + c[1] * z1 + c[3] * z2) / (1.0 + c[2] * z1 + c[4] * z2);
}

/** Plain tap of the real inverse transform of a half spectrum, straight from its definition. */
inline double referenceTap (const std::vector<std::complex<double>>& X, int m)
{
    const int N = (int) X.size();
    double sum = X[0].real();
    for (int k = 1; k < N / 2; ++k)
    {
        const double theta = 2.0 * pi * (double) k * (double) m / (double) N;
        sum += 2.0 * (X[(size_t) k].real() * std::cos (theta) + X[(size_t) k].imag() * std::sin (theta));
    }
    return sum / N;
}

/** Plain target spectrum of a path from its five bands' coefficients: every bin, complex
    product, magnitude with the linear phase of the centre. */
inline std::vector<std::complex<double>> referenceSpectrum (const double* pathCoefficients, int N, int centre)
{
    std::vector<std::complex<double>> X ((size_t) N);
    for (int k = 0; k < N; ++k)
    {
        const double w = 2.0 * pi * k / N;
        std::complex<double> P (1.0, 0.0);
        for (int b = 0; b < 5; ++b)
            P *= sectionResponse (pathCoefficients + 5 * b, w);
        X[(size_t) k] = std::abs (P) * std::polar (1.0, w * centre);
    }
    return X;
}
} // namespace EqTest
