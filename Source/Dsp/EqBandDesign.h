#pragma once

namespace SLV
{
/** The three kinds of equaliser band. */
enum EqBandType : int
{
    lowShelf = 11,
    highShelf = 12,
    peak = 13
};

/** One second-order section, normalised so that a0 = 1, in storage order b0, b1, a1, b2, a2:
    H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2). */
struct BandCoefficients
{
    double c[5] { 1.0, 0.0, 0.0, 0.0, 0.0 };

    double b0() const noexcept { return c[0]; }
    double b1() const noexcept { return c[1]; }
    double a1() const noexcept { return c[2]; }
    double b2() const noexcept { return c[3]; }
    double a2() const noexcept { return c[4]; }
};

/** The five bands of an equaliser path and their designs.

    A design always boosts: a cut is designed as the boost of the same size and then inverted,
    so that a cut of x dB is exactly the inverse filter of a boost of x dB and a band's cut and
    boost cancel. Pure functions; any thread.
*/
struct EqBandDesign
{
    static constexpr int numBands = 5;
    static constexpr EqBandType bandTypes[numBands] { highShelf, peak, peak, peak, lowShelf };
    static constexpr double bandFrequencies[numBands] { 12000.0, 4500.0, 1500.0, 450.0, 80.0 };

    /** Designs band 0..4 at sampleRate from its 0..1 gain value (-15..+15 dB); flat while
        bypassed. Without a rate (sampleRate <= 0, before the first prepare) the section is the
        plain identity, since no response exists to be matched. */
    static BandCoefficients design (int band, bool bypass, float value, double sampleRate) noexcept;
};
} // namespace SLV
