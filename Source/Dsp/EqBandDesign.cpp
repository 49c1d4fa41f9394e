/*
 * Turns a band's 0..1 gain value into the five coefficients of one second-order section. The value
 * becomes a linear gain, and one of three helpers computes an unnormalised section for the boost
 * of that size. The result is divided by a0 and, for a cut, inverted while it is written in
 * storage order. The high shelf and the peak sample an analog prototype's magnitude at chosen
 * frequencies and solve for a digital section through those points. Nothing is kept between calls.
 */
#include "EqBandDesign.h"

#include "ParameterTable.h"

#include <algorithm>
#include <cmath>

namespace SLV
{
namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr double pi = 3.141592653589793;
constexpr double shelfQ = 0.7071067811865475;

/** The gain parameter of band k of the first path; the second path's band gains share its
    ranges. */
constexpr int bandGainParameter (int band) noexcept { return Parameters::mHiShelf + band; }

constexpr bool pathsShareBandRanges() noexcept
{
    for (int band = 0; band < EqBandDesign::numBands; ++band)
    {
        const auto& first = Parameters::table[(size_t) bandGainParameter (band)];
        const auto& second = Parameters::table[(size_t) (Parameters::sHiShelf + band)];
        if (first.minValue != second.minValue || first.maxValue != second.maxValue)
            return false;
    }
    return true;
}

// The design reads gains through the first path's parameters alone, so a differing minimum or
// maximum on the second path has to stop the build.
static_assert (pathsShareBandRanges(), "one design serves the bands of both paths");

// Filled by position in the helpers' return lists, so the member order matters; it differs from
// the storage order of BandCoefficients, and a0 is not yet 1.
struct RawSection
{
    double b0, b1, b2, a0, a1, a2;
};

RawSection designLowShelf (double f0, double G, double Q, double fs) noexcept
{
    // Stays below Nyquist, where sin (w), and with it the damping term beta, would vanish.
    const double f = std::min (f0, 0.995 * fs * 0.5);
    const double w = twoPi * f / fs;
    const double c = std::cos (w);
    const double s = std::sin (w);
    // The section's gain at 0 Hz works out as A * A, hence the root; at Nyquist it is 1.
    const double A = std::sqrt (G);
    const double alpha = s / (2.0 * Q);
    const double beta = 2.0 * std::sqrt (A) * alpha;

    return { A * ((A + 1.0) - (A - 1.0) * c + beta),
             2.0 * A * ((A - 1.0) - (A + 1.0) * c),
             A * ((A + 1.0) - (A - 1.0) * c - beta),
             (A + 1.0) + (A - 1.0) * c + beta,
             -2.0 * ((A - 1.0) + (A + 1.0) * c),
             (A + 1.0) + (A - 1.0) * c - beta };
}

// Magnitude of the analog shelf prototype at w rad/s.
double shelfPrototypeMagnitude (double w, double w0a, double G, double Q) noexcept
{
    // The magnitude runs from 1 far below w0a to G far above it. At w0a with Q * Q = 0.5 the
    // squared gain is the mean of 1 and G * G: G = 2 gives sqrt (2.5), about 1.58.
    const double x = w / w0a;
    const double x2 = x * x;
    const double q2 = Q * Q;
    const double num = G * x2 / q2 + (1.0 - G * x2) * (1.0 - G * x2);
    const double den = (1.0 - x2) * (1.0 - x2) + x2 / q2;
    return std::sqrt (num / den);
}

// A second-order shelf whose response meets the analog prototype's at the Nyquist frequency,
// so the top octave keeps the shelf's full lift instead of the bilinear transform's cramping.
RawSection designHighShelf (double f0, double G, double Q, double fs) noexcept
{
    const double w0a = twoPi * f0;
    const double nyquist = pi * fs;
    // Keeps the tangent below finite and moderate. The cap acts once f0 exceeds 0.35 fs; the
    // prototype still uses the uncapped w0a.
    const double w0 = std::min (w0a, 0.7 * nyquist);

    const double Hn = shelfPrototypeMagnitude (nyquist, w0a, G, Q);
    const double T = std::tan (w0 / (2.0 * fs));
    const double Tp = T / std::sqrt (Hn);
    const double wA = 2.0 * fs * std::atan (T);
    const double wB = 2.0 * fs * std::atan (Tp);
    const double HA = shelfPrototypeMagnitude (wA, w0a, G, Q);
    const double HB = shelfPrototypeMagnitude (wB, w0a, G, Q);

    const double q2 = Q * Q;
    double r = std::sqrt (Hn / q2 + (Hn - 1.0) * (Hn - 1.0));
    const double invHnMinus1 = 1.0 / Hn - 1.0;
    // rA and rB set the numerator's and denominator's damping, and each depends on the other. The
    // first line finds rA so that the gain at wB is HB, the second finds rB so that the gain at wA
    // is HA; repeating them closes in on a pair that meets both.
    for (int i = 0; i < 8; ++i)
    {
        r = std::sqrt (r * r / (Hn * HA * HA) + invHnMinus1 * invHnMinus1);
        r = std::sqrt (Hn * HB * HB * r * r + (Hn - 1.0) * (Hn - 1.0));
    }
    const double rB = r;
    const double rA = std::sqrt (rB * rB / (Hn * HA * HA) + invHnMinus1 * invHnMinus1);

    // Since Hn * Tp * Tp equals T * T, the coefficient sums give a gain of exactly 1 at 0 Hz, and
    // the alternating sums give Hn at Nyquist, whatever rA and rB are.
    return { Hn * (Tp * Tp + Tp * HB * rA + 1.0),
             2.0 * Hn * (Tp * Tp - 1.0),
             Hn * (Tp * Tp - Tp * HB * rA + 1.0),
             T * T + T * rB / HA + 1.0,
             2.0 * (T * T - 1.0),
             T * T - T * rB / HA + 1.0 };
}

// A peak with its Nyquist-frequency gain taken from the analog prototype (reference gain 1),
// so that peaks near the top keep their analog shape.
RawSection designPeak (double f0, double G, double Q, double fs) noexcept
{
    // Keeps GB2 - 1 and Hw^2 - 1 positive for a flat peak.
    const double Gp = std::max (G, 1.000001);
    const double w0a = twoPi * f0;
    // The limit is just under pi * fs, so the half angle stays below pi / 2, where the tangent has
    // its pole.
    const double w0 = std::min (w0a, 3.1384510609362035 * fs);

    const double q2 = Q * Q;
    const double Gp2 = Gp * Gp;
    const double w0a2 = w0a * w0a;
    const auto squaredPrototype = [&] (double w)
    {
        const double d = w0a2 - w * w;
        return (Gp2 * w0a2 * w * w + q2 * d * d) / (w0a2 * w * w + q2 * d * d);
    };

    const double Hw = std::sqrt (squaredPrototype (w0));
    const double sqrtHw = std::sqrt (Hw);
    // The squared gain at the band edge equals Hw, so the edge lies at half the peak's dB.
    const double GB2 = sqrtHw * sqrtHw;
    const double T = std::tan (w0 / (2.0 * fs));

    // K / (2 Q) is the lower band edge as a fraction of w0a. For G = 2.25, Q is 1 and K comes to
    // 1, so a 1500 Hz peak has its gain of 1.5 at 750 Hz.
    const double K = std::sqrt (2.0 * ((2.0 * GB2 * q2 + Gp2 - GB2 - 2.0 * q2)
                                       - std::sqrt ((Gp2 - GB2) * (4.0 * GB2 * q2 - GB2 - 4.0 * q2 + Gp2)))
                                / (GB2 - 1.0));
    const double Tb = std::tan ((w0a * K / (2.0 * Q)) / (2.0 * fs));

    constexpr double pi2 = 9.869604401089358;
    const double fs2 = fs * fs;
    const double fs4 = fs2 * fs2;
    const double w0a4 = w0a2 * w0a2;
    // The squared prototype at pi * fs, multiplied out.
    const double nyquistNum = Gp2 * w0a2 * pi2 * fs2 + q2 * w0a4 - 2.0 * q2 * pi2 * fs2 * w0a2 + 97.40909103400242 * q2 * fs4;
    const double nyquistDen = w0a2 * pi2 * fs2 + q2 * w0a4 - 2.0 * q2 * pi2 * fs2 * w0a2 + 97.40909103400243 * q2 * fs4;
    const double HN = std::sqrt (nyquistNum / nyquistDen);

    // Keeps Hw^2 - Hn^2 positive.
    const double Hn = std::min (HN, 1.0 + 0.999999 * (Hw - 1.0));
    const double Hw2 = Hw * Hw;
    // W2 places the maximum at T; C ties B to A so that the gain there is Hw, and A then follows
    // from the gain wanted at Tb.
    const double W2 = T * T * std::sqrt ((Hw2 - Hn * Hn) / (Hw2 - 1.0));
    const double C = 2.0 * W2 * ((Hw2 - Hn) - std::sqrt ((Hw2 - 1.0) * (Hw2 - Hn * Hn)));
    const double Tb2 = Tb * Tb;
    const double A = std::sqrt ((C * Tb2 + GB2 * (Tb2 - W2) * (Tb2 - W2) - (Hn * Tb2 - W2) * (Hn * Tb2 - W2))
                                / ((Hw2 - GB2) * Tb2));
    const double B = std::sqrt (Hw2 * A * A - C);

    return { Hn + W2 + B, -2.0 * (Hn - W2), Hn + W2 - B, 1.0 + W2 + A, -2.0 * (1.0 - W2), 1.0 + W2 - A };
}
} // namespace

BandCoefficients EqBandDesign::design (int band, bool bypass, float value, double fs) noexcept
{
    BandCoefficients out;
    // Written as a negation so that a NaN rate also returns the identity.
    if (! (fs > 0.0) || band < 0 || band >= numBands)
        return out;

    const double g = bypass ? 1.0 : std::pow (10.0, Parameters::displayValue (bandGainParameter (band), value) / 20.0);
    const double G = g > 1.0 ? g : 1.0 / g;
    // A peak's Q grows with its gain, 4 G / 9, and is the same for a cut and a boost of equal
    // size.
    const double Q = (band == 0 || band == 4) ? shelfQ : G / 9.0 * 4.0;
    const double f0 = bandFrequencies[band];

    RawSection s {};
    switch (bandTypes[band])
    {
        case lowShelf:  s = designLowShelf (f0, G, Q, fs); break;
        case highShelf: s = designHighShelf (f0, G, Q, fs); break;
        case peak:      s = designPeak (f0, G, Q, fs); break;
    }

    const double b0 = s.b0 / s.a0, b1 = s.b1 / s.a0, b2 = s.b2 / s.a0;
    const double a1 = s.a1 / s.a0, a2 = s.a2 / s.a0;

    if (g < 1.0)
    {
        // The cut is the boost's exact inverse: numerator and denominator swap places.
        out.c[0] = 1.0 / b0;
        out.c[1] = a1 / b0;
        out.c[2] = b1 / b0;
        out.c[3] = a2 / b0;
        out.c[4] = b2 / b0;
    }
    else
    {
        out.c[0] = b0;
        out.c[1] = b1;
        out.c[2] = a1;
        out.c[3] = b2;
        out.c[4] = a2;
    }
    return out;
}
} // namespace SLV
