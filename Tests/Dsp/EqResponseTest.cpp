// Responses of the whole equaliser stage measured from impulse responses through process.
#include "EqTestHarness.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace EqTest;

namespace
{
struct GainCase
{
    double fs;
    int band;
    double frequency;
    // Gain at full boost, value 1; the test negates it for the full cut at value 0.
    double expectedDb;
    double toleranceDb;
};

// The strict comparison keeps the first of equally large samples. An empty or all-zero response
// gives 0.
size_t peakIndex (const std::vector<double>& h)
{
    size_t best = 0;
    for (size_t n = 0; n < h.size(); ++n)
        if (std::abs (h[n]) > std::abs (h[best]))
            best = n;
    return best;
}
} // namespace

TEST (EqResponse, BandGainsAtTheirFrequenciesInIirMode)
{
    const GainCase cases[] {
        { 44100.0, 1, 4500.0, 15.0, 0.01 },
        { 44100.0, 2, 1500.0, 15.0, 0.01 },
        { 44100.0, 3, 450.0, 15.0, 0.01 },
        { 44100.0, 4, 80.0, 7.5, 0.05 },
        { 44100.0, 4, 20.0, 14.9, 0.1 },
        { 44100.0, 0, 12000.0, 12.1, 0.1 },
        { 44100.0, 0, 22000.0, 14.6, 0.1 },
        { 32000.0, 0, 15900.0, 13.8, 0.1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.fs << " Hz, band " << c.band << " at " << c.frequency << " Hz");
        for (float value : { 1.0f, 0.0f })
        {
            // A new harness starts with all bands flat, so only the band designed next shapes path
            // 0.
            Harness h (c.fs, false);
            h.design (0, c.band, false, value);
            // The 32768 samples after the delay, about 0.74 s at 44.1 kHz, let the low band ring
            // out; cutting the tail short would falsify its gain at 20 Hz.
            const auto ir = h.impulseResponse (1537 + 32768);
            const double sign = value > 0.5f ? 1.0 : -1.0;
            EXPECT_NEAR (gainDb (ir, c.frequency, c.fs), sign * c.expectedDb, c.toleranceDb);
        }
    }
}

TEST (EqResponse, FlatBandsGiveTheInputBackDelayedInBothModesAtEveryRate)
{
    for (double fs : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (bool fir : { false, true })
        {
            SCOPED_TRACE (testing::Message() << fs << " Hz, " << (fir ? "FIR" : "IIR"));
            Harness h (fs, fir);
            for (int path = 0; path < 2; ++path)
            {
                // Both paths can use one harness because impulseResponse clears the audio state
                // before each impulse.
                const auto ir = h.impulseResponse (1537 + 8192, path);
                // The stage delays by 1537 samples in both modes, since the linear-phase kernel is
                // centred on that delay.
                EXPECT_EQ (peakIndex (ir), 1537u);
                // Nothing arrives before the first kernel tap (FIR) or the delay itself (IIR).
                const size_t first = fir ? (size_t) (1537 - h.eq.getFirCentre()) : 1537u;
                // Exact zeros are required here, not small values. With a kernel centre of 384,
                // for example, samples 0 to 1152 must be silent.
                for (size_t n = 0; n < first; ++n)
                    ASSERT_EQ (ir[n], 0.0) << n;
                if (! fir)
                {
                    // Shelves are exact; the peaks' guard leaves a boost far below 1e-5 dB.
                    for (size_t n = 0; n < ir.size(); ++n)
                        ASSERT_NEAR (ir[n], n == 1537 ? 1.0 : 0.0, 2.0e-6) << n;
                }
                else
                {
                    // The FIR is judged by its gain rather than sample by sample, and only up to
                    // 20 kHz, because its flat response falls towards Nyquist at 44.1 kHz, as the
                    // next test measures.
                    for (double f = 20.0; f <= 20000.0; f *= 1.05)
                        ASSERT_NEAR (gainDb (ir, f, fs), 0.0, 0.001) << f << " Hz";
                }
            }
        }
}

TEST (EqResponse, FlatFirFallsTowardsNyquistAt44k)
{
    Harness h (44100.0, true);
    // A short tail is enough for the FIR, whose kernel ends 384 samples after the delay at this
    // rate.
    const auto ir = h.impulseResponse (1537 + 1024);
    EXPECT_NEAR (gainDb (ir, 22000.0, 44100.0), -2.1, 0.3);
    EXPECT_NEAR (gainDb (ir, 22050.0, 44100.0), -3.45, 0.1);
}

TEST (EqResponse, FirFollowsIirForAPeakAt1500Hz)
{
    Harness fir (44100.0, true), iir (44100.0, false);
    fir.design (0, 2, false, 1.0f);
    iir.design (0, 2, false, 1.0f);
    const auto hf = fir.impulseResponse (1537 + 8192);
    const auto hi = iir.impulseResponse (1537 + 8192);
    EXPECT_NEAR (gainDb (hf, 1500.0, 44100.0), 15.0, 0.12);
    for (double f = 20.0; f <= 20000.0; f *= 1.02)
        EXPECT_NEAR (gainDb (hf, f, 44100.0), gainDb (hi, f, 44100.0), 0.12) << f << " Hz";

    // Linear phase: the FIR's response is symmetric about the stage delay.
    const size_t centre = 1537;
    // The last pair compared is samples 1153 and 1921, the outer ends of the kernel.
    for (size_t d = 1; d <= 384; ++d)
        EXPECT_NEAR (hf[centre - d], hf[centre + d], 1.0e-12) << d;
    // Past the kernel's end only the rounding of the partitioned sum remains.
    for (size_t n = centre + 385; n < hf.size(); ++n)
        ASSERT_LT (std::abs (hf[n]), 1.0e-12) << n;
}

TEST (EqResponse, PathsShareNoState)
{
    Harness a (48000.0, true), b (48000.0, true);
    // Only path 0 of a is changed, while b stays flat. Path 1 must then answer identically in
    // both, compared bit for bit, so any leak between the paths shows.
    a.design (0, 1, false, 1.0f);
    a.design (0, 4, false, 0.0f);
    for (bool fir : { true, false })
    {
        a.setFir (fir);
        b.setFir (fir);
        // setFir only moves the target; jump copies it to the current values, so the mode switches
        // at once instead of fading over the smoothing time.
        a.jump();
        b.jump();
        const auto ha = a.impulseResponse (1537 + 4096, 1);
        const auto hb = b.impulseResponse (1537 + 4096, 1);
        for (size_t n = 0; n < ha.size(); ++n)
            ASSERT_EQ (ha[n], hb[n]) << n;
    }
}

TEST (EqResponse, ExtremeSettingsStayFiniteFrom8kTo384k)
{
    for (double fs : { 8000.0, 22050.0, 44100.0, 96000.0, 192000.0, 384000.0 })
        for (float value : { 0.0f, 1.0f })
            for (bool fir : { true, false })
            {
                SCOPED_TRACE (testing::Message() << fs << " Hz, value " << value << (fir ? " FIR" : " IIR"));
                Harness h (fs, fir);
                for (int p = 0; p < 2; ++p)
                    for (int b = 0; b < 5; ++b)
                        h.design (p, b, false, value);
                // Waits for both kernels and puts the smoothed values on their targets, so the
                // loop below runs the extreme settings from its first sample.
                h.settle();

                // Full-scale noise, then a sine at the band frequencies' upper end.
                unsigned state = 1;
                double peak = 0.0;
                // The run grows with the kernel length, which depends on the rate, and the extra
                // 4096 samples cover the stage delay.
                for (int n = 0; n < 2 * h.eq.getFirLength() + 4096; ++n)
                {
                    // Unsigned arithmetic wraps by definition, so the noise is the same on every
                    // run with the same width of unsigned.
                    state = state * 1664525u + 1013904223u;
                    // The upper 24 bits of a 32-bit state are scaled to [0, 1) and then to [-1,
                    // 1).
                    const double noise = (double) (state >> 8) / (double) (1u << 24) * 2.0 - 1.0;
                    // Path 1 gets 0.45 cycles per sample, so the sine sits just below Nyquist at
                    // any rate: 19845 Hz at 44.1 kHz.
                    const double in[2] { noise, std::sin (2.0 * pi * 0.45 * n) };
                    double out[2];
                    h.step (in, out);
                    // This has to come before the peak update: std::max would pass over a NaN,
                    // since comparisons with it are false.
                    ASSERT_TRUE (std::isfinite (out[0]) && std::isfinite (out[1])) << n;
                    peak = std::max ({ peak, std::abs (out[0]), std::abs (out[1]) });
                }
                // Five bands of at most 15 dB each bound the gain.
                EXPECT_LT (peak, 100.0);
            }
}
