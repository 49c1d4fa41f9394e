// The filter stage: convolution order, the mode crossfade and agreement of the whole equaliser
// with a plain reference over long random signals with the settings moving.
#include "EqTestHarness.h"
#include "ChunkLength.h"
#include "FilterStage.h"

#include <gtest/gtest.h>
#include <memory>
#include <random>

using namespace EqTest;

namespace
{
/** The equaliser computed the plain way: target spectra as the complex product of the band
    responses over every bin, each kernel tap straight from the inverse transform's definition,
    the convolution as an in-order sum over the whole input record. It follows the same rules
    for when a tap is computed and when a kernel goes live. */
struct ReferenceEqualiser
{
    int L, N, c, D;
    std::vector<double> window;
    std::vector<double> cosTable, sinTable;
    struct Path
    {
        std::vector<std::complex<double>> spectrum;
        std::vector<double> pending, active;
        bool building = true, changedDuringBuild = false;
        int position = 0;
        std::vector<double> aligned;
        double state[5][2] {};
    } paths[2];
    std::vector<double> input[2];

    explicit ReferenceEqualiser (const Harness& h)
        : L (h.eq.getFirLength()), N (h.eq.getTransformSize()), c (h.eq.getFirCentre()), D (1537 - c)
    {
        window.assign (h.eq.getKernelWindow(), h.eq.getKernelWindow() + L);
        for (int i = 0; i < N; ++i)
        {
            cosTable.push_back (std::cos (2.0 * pi * i / N));
            sinTable.push_back (std::sin (2.0 * pi * i / N));
        }
        for (int p = 0; p < 2; ++p)
        {
            auto& path = paths[p];
            path.pending.assign ((size_t) L, 0.0);
            path.active.assign ((size_t) L, 0.0);
            path.pending[(size_t) c] = path.active[(size_t) c] = 1.0;
            path.spectrum = referenceSpectrum (h.target + SLV::eqCoefficientSlot (p, 0, 0), N, c);
        }
    }

    void designed (const Harness& h, int p)
    {
        auto& path = paths[p];
        path.spectrum = referenceSpectrum (h.target + SLV::eqCoefficientSlot (p, 0, 0), N, c);
        if (path.building && path.position > 0)
            path.changedDuringBuild = true;
        path.building = true;
    }

    double tap (const std::vector<std::complex<double>>& X, int m) const
    {
        double sum = X[0].real();
        for (int k = 1; k < N / 2; ++k)
        {
            const size_t i = (size_t) (((long long) k * m) % N);
            sum += 2.0 * (X[(size_t) k].real() * cosTable[i] + X[(size_t) k].imag() * sinTable[i]);
        }
        return sum / N;
    }

    void step (const double in[2], double out[2], const double* current, const double* target)
    {
        for (auto& path : paths)
            if (path.building)
            {
                const int m = path.position;
                path.pending[(size_t) m] = window[(size_t) m] * tap (path.spectrum, m);
                path.position = m + 1;
                if (path.position == L)
                {
                    path.active = path.pending;
                    path.position = 0;
                    path.building = path.changedDuringBuild;
                    path.changedDuringBuild = false;
                }
            }

        const bool runFir = target[SLV::firAmount] == 1.0 || current[SLV::firAmount] > 1.0e-6;
        for (int p = 0; p < 2; ++p)
        {
            auto& path = paths[p];
            input[p].push_back (in[p]);
            const long long n = (long long) input[p].size() - 1;
            path.aligned.push_back (n - D >= 0 ? input[p][(size_t) (n - D)] : 0.0);
            const long long newest = (long long) path.aligned.size() - 1;
            const auto at = [&] (long long k) { return newest - k >= 0 ? path.aligned[(size_t) (newest - k)] : 0.0; };

            double fir = at (0);
            if (runFir)
            {
                fir = 0.0;
                for (int k = 0; k < L; ++k)
                    fir += path.active[(size_t) k] * at (k);
            }

            double x = at (c);
            for (int b = 0; b < 5; ++b)
            {
                const double* k = current + SLV::eqCoefficientSlot (p, b, 0);
                const double y = k[0] * x + path.state[b][0];
                path.state[b][0] = k[1] * x - k[2] * y + path.state[b][1];
                path.state[b][1] = k[3] * x - k[4] * y;
                x = y;
            }
            const double amount = current[SLV::firAmount];
            out[p] = ((fir - x) * amount + x) * current[p == 0 ? SLV::pathGain0 : SLV::pathGain1];
        }
    }
};

void runAgainstReference (Harness& h, int samples, unsigned seed)
{
    ReferenceEqualiser ref (h);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    std::uniform_int_distribution<int> blockLength (16, 512), path (0, 1), band (0, 4), chance (0, 9);

    double worst = 0.0;
    int n = 0;
    while (n < samples)
    {
        // Settings move between blocks the way the parameter push moves them.
        if (chance (rng) < 6)
        {
            const int p = path (rng);
            h.design (p, band (rng), chance (rng) == 0, (float) (0.5 + 0.5 * u (rng)));
            ref.designed (h, p);
        }
        if (chance (rng) == 0)
            h.setFir (h.target[SLV::firAmount] == 0.0);
        if (chance (rng) == 0)
            h.target[SLV::pathGain1] = 0.5 + 0.5 * u (rng) + 0.5;

        const int length = blockLength (rng);
        for (int i = 0; i < length && n < samples; ++i, ++n)
        {
            const double in[2] { u (rng), u (rng) };
            double out[2], expected[2];
            h.step (in, out);
            ref.step (in, expected, h.current, h.target);
            for (int p = 0; p < 2; ++p)
                worst = std::max (worst, std::abs (out[p] - expected[p]));
        }
        ASSERT_LT (worst, 1.0e-9) << "by sample " << n;
    }
}

void runAgainstReference (double fs, int samples, unsigned seed)
{
    Harness h (fs);
    runAgainstReference (h, samples, seed);
}
} // namespace

TEST (FilterStage, ConvolutionUsesTapsInOrderAgainstAPlainConvolution)
{
    Harness h (44100.0);
    h.settle();
    const int L = h.eq.getFirLength();
    const int D = 1537 - h.eq.getFirCentre();

    // Asymmetric kernels, different per path: a reversed dot product would not match.
    std::mt19937 rng (11);
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    std::vector<double> k0 ((size_t) L), k1 ((size_t) L);
    for (int i = 0; i < L; ++i)
    {
        k0[(size_t) i] = u (rng) * std::exp (-i / 100.0);
        k1[(size_t) i] = u (rng) * (i + 1) / L;
    }
    h.eq.placeActiveKernel (0, k0.data(), L);
    h.eq.placeActiveKernel (1, k1.data(), L);

    std::vector<double> in0, in1;
    for (int n = 0; n < 3 * L; ++n)
    {
        const double in[2] { u (rng), u (rng) };
        in0.push_back (in[0]);
        in1.push_back (in[1]);
        double out[2];
        h.step (in, out);
        double e0 = 0.0, e1 = 0.0;
        for (int k = 0; k < L; ++k)
        {
            const int idx = n - D - k;
            if (idx >= 0)
            {
                e0 += k0[(size_t) k] * in0[(size_t) idx];
                e1 += k1[(size_t) k] * in1[(size_t) idx];
            }
        }
        ASSERT_NEAR (out[0], e0, 1.0e-12) << n;
        ASSERT_NEAR (out[1], e1, 1.0e-12) << n;
    }
}

TEST (FilterStage, AgreesWithThePlainReferenceWithSettingsMoving)
{
    runAgainstReference (44100.0, 30000, 5);
    runAgainstReference (96000.0, 12000, 6);
    runAgainstReference (192000.0, 12000, 7);
}

TEST (FilterStage, RepreparedAtOtherRatesKeepsNothingOfTheEarlierSizes)
{
    Harness h (44100.0);
    runAgainstReference (h, 4000, 8);
    for (double fs : { 192000.0, 96000.0, 44100.0, 192000.0 })
    {
        SCOPED_TRACE (fs);
        h.prepare (fs);
        runAgainstReference (h, 5000, (unsigned) fs);
    }
}

TEST (FilterStage, ModeSwitchCrossfadesWithoutDelayChangeAndStopsTheConvolutionWhenNegligible)
{
    const double fs = 44100.0;
    const auto setUp = [] (Harness& h)
    {
        h.design (0, 2, false, 1.0f);
        h.design (0, 4, false, 0.0f);
        h.design (1, 0, false, 0.9f);
        h.settle();
    };
    Harness sw (fs, false), fir (fs, true), iir (fs, false);
    setUp (sw);
    setUp (fir);
    setUp (iir);

    std::mt19937 rng (2);
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    std::vector<double> record[2];
    const int D = 1537 - sw.eq.getFirCentre();

    int n = 0;
    int stoppedAfter = -1;
    int switchedAt = 0;
    const auto runFor = [&] (int samples)
    {
        for (int i = 0; i < samples; ++i, ++n)
        {
            const double in[2] { u (rng), u (rng) };
            record[0].push_back (in[0]);
            record[1].push_back (in[1]);
            double o[2], of[2], oi[2];
            sw.step (in, o);
            fir.step (in, of);
            iir.step (in, oi);

            const double amount = sw.current[SLV::firAmount];
            const bool convolving = sw.target[SLV::firAmount] == 1.0 || amount > 1.0e-6;
            if (! convolving && stoppedAfter < 0)
                stoppedAfter = n - switchedAt;
            for (int p = 0; p < 2; ++p)
            {
                const double aligned = n - D >= 0 ? record[p][(size_t) (n - D)] : 0.0;
                const double firPart = convolving ? of[p] : aligned;
                const double expected = (firPart - oi[p]) * amount + oi[p];
                ASSERT_NEAR (o[p], expected, 1.0e-15) << "sample " << n << " path " << p;
            }
        }
    };

    runFor (2000);
    sw.setFir (true);
    switchedAt = n;
    runFor (1);
    EXPECT_GT (sw.current[SLV::firAmount], 0.0);
    runFor ((int) (0.5 * fs));
    EXPECT_GT (sw.current[SLV::firAmount], 0.9999);

    sw.setFir (false);
    switchedAt = n;
    stoppedAfter = -1;
    runFor ((int) (1.0 * fs));
    EXPECT_NEAR (stoppedAfter, 0.05 * fs * std::log (1.0e6), 0.005 * fs);

    // The history ran on, so the FIR is right from the first sample back in FIR mode.
    sw.setFir (true);
    runFor (2000);
}

namespace
{
/** Runs the stage with the given kernels placed live and checks every output against the plain
    sum over all taps of the kernel times the aligned input. */
void expectPlainConvolution (Harness& h, const std::vector<double>& k0, const std::vector<double>& k1, int samples,
                             unsigned seed)
{
    const int L = h.eq.getFirLength();
    const int D = 1537 - h.eq.getFirCentre();
    h.eq.placeActiveKernel (0, k0.data(), L);
    h.eq.placeActiveKernel (1, k1.data(), L);

    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    std::vector<double> record[2];
    for (int n = 0; n < samples; ++n)
    {
        const double in[2] { u (rng), u (rng) };
        record[0].push_back (in[0]);
        record[1].push_back (in[1]);
        double out[2];
        h.step (in, out);
        for (int p = 0; p < 2; ++p)
        {
            const auto& k = p == 0 ? k0 : k1;
            double expected = 0.0;
            for (int i = 0; i < L; ++i)
                if (k[(size_t) i] != 0.0 && n - D - i >= 0)
                    expected += k[(size_t) i] * record[p][(size_t) (n - D - i)];
            ASSERT_NEAR (out[p], expected, 1.0e-12) << "sample " << n << " path " << p;
        }
    }
}
} // namespace

TEST (FilterStage, EveryTapMeetsTheInputAtItsOwnDelayAtEveryRate)
{
    // Single taps where the direct part, the partitions and a last tap kept apart meet, on
    // both paths at different places, then whole asymmetric kernels; at each rate's kernel
    // length and partition size.
    for (double fs : { 44100.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (fs);
        // A settled equaliser per case: silent history, no build pending that could replace
        // the placed kernels.
        const auto settled = [fs]
        {
            auto h = std::make_unique<Harness> (fs);
            h->settle();
            return h;
        };
        auto h = settled();
        const int L = h->eq.getFirLength();
        const int B = SLV::PartitionedTail::Layout::partitionSizeFor (L);
        for (int tap : { 0, 1, B - 1, B, B + 1, 2 * B - 1, 2 * B, h->eq.getFirCentre(), L - B - 1, L - B, L - 2, L - 1 })
        {
            SCOPED_TRACE (tap);
            std::vector<double> k0 ((size_t) L, 0.0), k1 ((size_t) L, 0.0);
            k0[(size_t) tap] = 0.75;
            k1[(size_t) (L - 1 - tap)] = -0.5;
            h = settled();
            expectPlainConvolution (*h, k0, k1, L + 3 * B + 7, (unsigned) tap);
        }

        h = settled();
        std::mt19937 rng ((unsigned) fs);
        std::uniform_real_distribution<double> u (-1.0, 1.0);
        std::vector<double> k0 ((size_t) L), k1 ((size_t) L);
        for (int i = 0; i < L; ++i)
        {
            k0[(size_t) i] = u (rng) * (i + 1) / L;
            k1[(size_t) i] = u (rng) * std::exp (-i / 300.0);
        }
        expectPlainConvolution (*h, k0, k1, 2 * L + B / 3, 3);
    }
}

TEST (FilterStage, KernelPlacedAtAnySampleOfTwoPartitionsMeetsTheWholeHistoryFromThatSampleOn)
{
    // The partitioned tail carries work from one partition of B samples into the next; a
    // kernel that goes live at a partition's first sample, or anywhere in it, must not meet any of
    // the earlier kernel's products. The history before the swap is loud, so a stale product
    // shows.
    for (double fs : { 44100.0, 192000.0 })
    {
        SCOPED_TRACE (fs);
        Harness probe (fs);
        const int L = probe.eq.getFirLength();
        const int B = SLV::PartitionedTail::Layout::partitionSizeFor (L);
        const int D = 1537 - probe.eq.getFirCentre();
        for (int offset : { 0, 1, B - 1, B, B + 1, 2 * B - 1 })
        {
            SCOPED_TRACE (offset);
            Harness h (fs);
            std::mt19937 rng ((unsigned) (offset + 17));
            std::uniform_real_distribution<double> u (-1.0, 1.0);

            // Until both builds are idle, counting samples from the clear that starts the partitions.
            const double zero[2] {};
            double out[2];
            long n = 0;
            while (h.eq.isKernelRebuildPending (0) || h.eq.isKernelRebuildPending (1))
            {
                h.step (zero, out);
                ++n;
            }
            h.jump();

            // Loud input up to the chosen sample of a pair of partitions, then the new kernels.
            std::vector<double> record[2];
            const long swapAt = n + L + (offset - (n + L) % (2 * B) + 2 * B) % (2 * B);
            for (; n < swapAt; ++n)
            {
                const double in[2] { u (rng), u (rng) };
                record[0].push_back (in[0]);
                record[1].push_back (in[1]);
                h.step (in, out);
            }
            std::vector<double> k0 ((size_t) L), k1 ((size_t) L);
            for (int i = 0; i < L; ++i)
            {
                k0[(size_t) i] = u (rng) * std::exp (-i / 400.0);
                k1[(size_t) i] = u (rng) * (L - i) / L;
            }
            h.eq.placeActiveKernel (0, k0.data(), L);
            h.eq.placeActiveKernel (1, k1.data(), L);

            for (int i = 0; i < 3 * B; ++i)
            {
                const double in[2] { u (rng), u (rng) };
                record[0].push_back (in[0]);
                record[1].push_back (in[1]);
                h.step (in, out);
                const long m = (long) record[0].size() - 1;
                for (int p = 0; p < 2; ++p)
                {
                    const auto& k = p == 0 ? k0 : k1;
                    double expected = 0.0;
                    for (int j = 0; j < L; ++j)
                        if (m - D - j >= 0)
                            expected += k[(size_t) j] * record[p][(size_t) (m - D - j)];
                    ASSERT_NEAR (out[p], expected, 1.0e-12) << "sample " << i << " after the swap, path " << p;
                }
            }
        }
    }
}

TEST (FilterStage, RunsOfSamplesGiveWhatSampleBySampleGives)
{
    // A run of up to a chunk of samples at once, for steady settings and settled kernels, in
    // both modes and across the edges of the partitions.
    const int runLengths[] { 1, 2, 3, 17, 63, 64, 64, 5 };
    for (const double fs : { 44100.0, 96000.0, 192000.0 })
        for (const bool fir : { false, true })
        {
            SCOPED_TRACE (testing::Message() << fs << (fir ? " FIR" : " IIR"));
            Harness runs (fs, fir), plain (fs, fir);
            std::mt19937 rng (23);
            std::uniform_real_distribution<double> u (-1.0, 1.0);
            std::uniform_int_distribution<int> band (0, 4);
            int sample = 0;
            for (int round = 0; round < 120; ++round)
            {
                if (round % 8 == 0)
                {
                    // A new design, built to the end in both, then steady settings again.
                    const int p = round % 2, b = band (rng);
                    const float value = (float) (0.5 + 0.5 * u (rng));
                    runs.design (p, b, false, value);
                    plain.design (p, b, false, value);
                    runs.jump();
                    plain.jump();
                    runs.settle();
                    plain.settle();
                }
                ASSERT_TRUE (runs.eq.areKernelsSettled());

                const int n = (runLengths[round % 8] * (round % 3 == 0 ? 1 : 5) - 1) % SLV::chunkLength + 1;
                double in[2][SLV::chunkLength], got[2][SLV::chunkLength];
                for (int i = 0; i < n; ++i)
                {
                    in[0][i] = u (rng);
                    in[1][i] = u (rng);
                }
                const double* const paths[2] { in[0], in[1] };
                double* const outputs[2] { got[0], got[1] };
                runs.eq.processRun (n, paths, outputs, runs.current, runs.target);
                for (int i = 0; i < n; ++i, ++sample)
                {
                    const double x[2] { in[0][i], in[1][i] };
                    double e[2];
                    plain.step (x, e);
                    ASSERT_EQ (got[0][i], e[0]) << "sample " << sample;
                    ASSERT_EQ (got[1][i], e[1]) << "sample " << sample;
                }
            }
            EXPECT_GT (sample, 1600); // past the stage's delay, so the outputs carry the input
        }
}
