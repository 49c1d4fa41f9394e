// The linear-phase kernels: window, inverse transform, target spectrum, build schedule and lock.
#include "EqBandDesign.h"
#include "EqTestHarness.h"
#include "KernelBuilder.h"
#include "KernelTransform.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <random>
#include <thread>

using namespace EqTest;

namespace
{
// One sample rate with the kernel length and transform size the equaliser must pick for it. Each
// length is three quarters of the size plus one, for example 3 * 1024 / 4 + 1 = 769, so it is odd
// and has a single centre tap at (length - 1) / 2 = 384.
struct Rate
{
    double fs;
    int length;
    int size;
};
const Rate rates[] { { 44100.0, 769, 1024 }, { 96000.0, 1537, 2048 }, { 192000.0, 3073, 4096 } };

// Returns a copy, not the equaliser's pointer, so a kernel saved before a swap can still be
// compared with the one that replaces it.
std::vector<double> kernelOf (const SLV::Equaliser& eq, int path)
{
    const double* k = eq.getActiveKernel (path);
    return std::vector<double> (k, k + eq.getFirLength());
}

// A setting with every kind of band away from flat.
void designColourful (Harness& h, int path)
{
    h.design (path, 0, false, 0.8f);
    h.design (path, 1, false, 0.1f);
    h.design (path, 2, false, 1.0f);
    h.design (path, 3, false, 0.3f);
    h.design (path, 4, false, 0.9f);
}

// Steps the equaliser with silence. A step computes one tap for each path that is building and
// whose lock is free, so the sample count is also the number of taps a running build moves on.
void run (Harness& h, int samples)
{
    const double zero[2] {};
    double out[2];
    for (int n = 0; n < samples; ++n)
        h.step (zero, out);
}
} // namespace

TEST (KernelWindow, SymmetricUnitCentreRaisedEndsAnd72dBSideLobes)
{
    // The spectrum scan below costs about 3 * length * length complex terms, some 1.8 million at
    // 769 and 7.1 million at 1537. The length 3073 gets just the centre and symmetry checks
    // further down.
    for (const auto& r : { rates[0], rates[1] })
    {
        SCOPED_TRACE (r.length);
        std::vector<double> w ((size_t) r.length);
        SLV::KernelBuilder::computeWindow (r.length, w.data());
        const int c = (r.length - 1) / 2;
        EXPECT_NEAR (w[(size_t) c], 1.0, 1.0e-15);
        // Equality is exact here: both halves must hold the same bits, not merely close values.
        for (int i = 0; i < r.length; ++i)
            ASSERT_EQ (w[(size_t) i], w[(size_t) (r.length - 1 - i)]) << i;
        EXPECT_GT (w[0], w[1]);

        // Side lobes of the window's own spectrum lie 72 dB below its main lobe.
        double sum = 0.0;
        // The plain sum is the window's response at zero frequency, the top of the main lobe, so
        // dividing by it puts the levels below in dB relative to that peak.
        for (double x : w)
            sum += x;
        double worst = -1000.0;
        bool pastMainLobe = false;
        // Starts far above any real level, so the first point of the scan cannot be taken for a
        // rise.
        double previous = 1.0e9;
        for (int k = 1; k < 3 * r.length; ++k)
        {
            // Frequency in cycles per sample, from just above 0 to just below 0.5. Neighbouring
            // points lie 1 / (6 * length) apart, fine enough to come close to the top of each side
            // lobe.
            const double f = 0.5 * k / (3.0 * r.length);
            std::complex<double> s;
            for (int i = 0; i < r.length; ++i)
                s += w[(size_t) i] * std::polar (1.0, -2.0 * pi * f * (i - c));
            const double db = 20.0 * std::log10 (std::abs (s) / sum);
            // The level falls all the way down the main lobe, so its first rise marks the far side
            // of the first null. From that point on the levels count as side lobes.
            if (! pastMainLobe && db > previous)
                pastMainLobe = true;
            previous = db;
            if (pastMainLobe)
                worst = std::max (worst, db);
        }
        // The tolerance works both ways: lobes that are too low fail as well, since they would
        // mean a different window with a wider main lobe.
        EXPECT_NEAR (worst, -72.0, 0.1);
    }

    std::vector<double> longest (3073);
    SLV::KernelBuilder::computeWindow (3073, longest.data());
    EXPECT_NEAR (longest[1536], 1.0, 1.0e-15);
    for (int i = 0; i < 3073; ++i)
        ASSERT_EQ (longest[(size_t) i], longest[(size_t) (3072 - i)]) << i;

    // Fixed values pin the shape at the ends, which symmetry and the side lobe level alone do not
    // show: the outermost sample is nearly ten times its neighbour.
    std::vector<double> w (769);
    SLV::KernelBuilder::computeWindow (769, w.data());
    EXPECT_NEAR (w[0], 0.0444, 0.00005);
    EXPECT_NEAR (w[768], 0.0444, 0.00005);
    EXPECT_NEAR (w[1], 0.00467, 0.000005);
}

TEST (KernelTransform, TableTapAgreesWithThePlainDefinition)
{
    std::mt19937 rng (7);
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    for (const auto& r : rates)
    {
        SCOPED_TRACE (r.size);
        // The whole vector gets random complex values with no conjugate symmetry, so a bin that
        // one of the two functions reads and the other ignores would show up as a difference.
        std::vector<std::complex<double>> X ((size_t) r.size);
        for (auto& x : X)
            x = { u (rng), u (rng) };
        for (int m = 0; m < r.length; ++m)
            ASSERT_NEAR (SLV::KernelTransform::firTapFromHalfSpectrum (X, m), referenceTap (X, m), 1.0e-9) << m;
    }
}

TEST (KernelTransform, EvenTransformOfMagnitudesAgreesWithThePlainTapAndWritesOnlyItsTaps)
{
    // The magnitude shapes a path can have (a flat one, a smooth one, a steep step, a single
    // bin, noise), at the three kernel geometries and one with an extra tap after the centre.
    struct Geometry
    {
        int size, taps, centre;
    };
    // In the last geometry the centre 384 pairs taps 0 to 767 apart from itself with taps up to
    // 768, so tap 769 has no mirror partner and is checked against the reference alone.
    const Geometry geometries[] { { 1024, 769, 384 }, { 2048, 1537, 768 }, { 4096, 3073, 1536 }, { 1024, 770, 384 } };
    enum Shape { flat, smooth, step, oneBin, noise };
    std::mt19937 rng (11);
    std::uniform_real_distribution<double> u (0.0, 30.0);
    // A value the transform would not produce, placed behind the permitted ranges of both buffers
    // so that a write past the end is seen.
    constexpr double guard = -12345.0;
    for (const auto& g : geometries)
        for (Shape shape : { flat, smooth, step, oneBin, noise })
        {
            SCOPED_TRACE (testing::Message() << g.size << " bins, " << g.taps << " taps, shape " << (int) shape);
            const int half = g.size / 2;
            std::vector<double> magnitudes ((size_t) half + 1);
            // The magnitudes run up to and including bin half. With size 1024 the step falls from
            // 5.6 to 0.18 at bin 512 / 3 = 170, and the single bin gives a pure cosine kernel that
            // does not die away from the centre.
            for (int k = 0; k <= half; ++k)
                magnitudes[(size_t) k] = shape == flat     ? 1.0
                                         : shape == smooth ? 1.0 + 0.8 * std::sin (0.01 * k)
                                         : shape == step   ? (k < half / 3 ? 5.6 : 0.18)
                                         : shape == oneBin ? (k == 77 ? 1.0 : 0.0)
                                                           : u (rng);

            // The same target as a half spectrum with the linear phase of the centre.
            std::vector<std::complex<double>> X ((size_t) g.size);
            // With this sign a tap m sums magnitude * cos (2 pi k (m - centre) / size), so the
            // terms line up at m = centre. Bin half stays zero in X while the flat shape has 1.0
            // there, so the taps agree only if that last magnitude has no effect on the kernel.
            for (int k = 0; k < half; ++k)
                X[(size_t) k] = magnitudes[(size_t) k] * std::polar (1.0, 2.0 * pi * k * g.centre / g.size);

            // The transform may write g.taps values to the output and half values to the scratch
            // buffer; the eight extra entries in each must keep the guard.
            std::vector<double> taps ((size_t) g.taps + 8, guard), scratch ((size_t) half + 8, guard);
            SLV::KernelTransform::magnitudesToKernel (magnitudes.data(), g.size, g.centre, taps.data(), g.taps,
                                                      scratch.data(), SLV::VariantChoice::chosen());
            std::vector<double> ref ((size_t) g.taps);
            double largest = 0.0;
            for (int m = 0; m < g.taps; ++m)
            {
                ref[(size_t) m] = SLV::KernelTransform::firTapFromHalfSpectrum (X, m);
                // The error limit scales with the largest tap, because the shapes differ widely in
                // level: the noise reaches 30 per bin while the single bin gives taps of at most 2
                // / size.
                largest = std::max (largest, std::abs (ref[(size_t) m]));
            }
            for (int m = 0; m < g.taps; ++m)
                ASSERT_NEAR (taps[(size_t) m], ref[(size_t) m], 1.0e-9 * largest) << m;
            // Mirrored taps must be equal to the bit, which a separate calculation of the two
            // sides would not ensure.
            for (int d = 1; d <= g.centre; ++d)
                ASSERT_EQ (taps[(size_t) (g.centre - d)], taps[(size_t) (g.centre + d)]) << d;
            for (size_t i = (size_t) g.taps; i < taps.size(); ++i)
                ASSERT_EQ (taps[i], guard) << i;
            for (size_t i = (size_t) half; i < scratch.size(); ++i)
                ASSERT_EQ (scratch[i], guard) << i;
        }
}

TEST (KernelBuilder, TargetSpectrumMatchesThePlainProductOfTheBands)
{
    for (const auto& r : rates)
    {
        SCOPED_TRACE (r.fs);
        Harness h (r.fs);
        designColourful (h, 0);
        // The second path gets a different setting from the first, so a target built from the
        // wrong path's coefficients fails.
        h.design (1, 3, false, 0.0f);
        for (int path = 0; path < 2; ++path)
        {
            const auto ref = referenceSpectrum (h.target + SLV::eqCoefficientSlot (path, 0, 0), r.size, h.eq.getFirCentre());
            const auto& X = h.eq.getTargetSpectrum (path);
            ASSERT_EQ ((int) X.size(), r.size);
            // The difference is taken between complex values, so a wrong phase fails as well as a
            // wrong magnitude.
            for (int k = 0; k < r.size; ++k)
                ASSERT_NEAR (std::abs (X[(size_t) k] - ref[(size_t) k]), 0.0, 1.0e-9) << k;
        }
    }
}

TEST (KernelBuilder, TargetFollowsEveryDesignWhateverTheOrderOfTheBands)
{
    // A knob dragged alone, then others in between, the same band on the other path, and a
    // changed prepare: after each sequence both targets are the plain product of their bands.
    struct Design
    {
        int path, band;
        float value;
    };
    // Each sequence is aimed at a target that is updated step by step: a band replaced repeatedly,
    // a return to a band after others changed, the same band on both paths, and a value set twice
    // in a row. A leftover factor from an earlier value would remain in the product.
    const std::vector<Design> sequences[] {
        { { 0, 2, 0.9f }, { 0, 2, 0.7f }, { 0, 2, 0.1f } },
        { { 0, 2, 0.9f }, { 0, 4, 0.2f }, { 0, 2, 0.6f }, { 0, 0, 1.0f }, { 0, 2, 0.3f } },
        { { 0, 1, 0.8f }, { 1, 1, 0.2f }, { 0, 1, 0.4f }, { 1, 3, 0.9f }, { 1, 1, 0.0f } },
        { { 0, 3, 0.05f }, { 0, 3, 0.95f }, { 0, 1, 0.5f }, { 0, 3, 0.6f }, { 0, 3, 0.6f } },
    };
    for (const auto& r : rates)
        for (size_t s = 0; s < std::size (sequences); ++s)
        {
            SCOPED_TRACE (testing::Message() << r.fs << " Hz, sequence " << s);
            Harness h (r.fs);
            for (const auto& d : sequences[s])
                h.design (d.path, d.band, false, d.value);
            // The first sequence also moves to another transform size, from 44100 and 96000 to
            // 192000 and from 192000 to 44100. The reference below therefore asks the equaliser
            // for its sizes instead of using those in r.
            if (s == 0)
                h.prepare (r.fs == 192000.0 ? 44100.0 : 192000.0);
            for (int path = 0; path < 2; ++path)
            {
                const auto ref = referenceSpectrum (h.target + SLV::eqCoefficientSlot (path, 0, 0),
                                                    h.eq.getTransformSize(), h.eq.getFirCentre());
                const auto& X = h.eq.getTargetSpectrum (path);
                ASSERT_EQ (X.size(), ref.size());
                for (size_t k = 0; k < X.size(); ++k)
                    ASSERT_NEAR (std::abs (X[k] - ref[k]), 0.0, 1.0e-9) << path << ", bin " << k;
            }
        }
}

TEST (KernelBuilder, CompletedKernelIsTheWindowedTransformSymmetricAndPeaksAtTheCentre)
{
    for (const auto& r : rates)
    {
        SCOPED_TRACE (r.fs);
        Harness h (r.fs);
        designColourful (h, 0);
        h.settle();
        const int c = h.eq.getFirCentre();
        const auto k = kernelOf (h.eq, 0);
        const auto& X = h.eq.getTargetSpectrum (0);
        const double* w = h.eq.getKernelWindow();
        // A plain tap sums over the whole spectrum, so away from the centre a sample of taps has
        // to do. With c = 384 the walk goes 343, 350, then one by one to 425, and on in sevens.
        // This first pass uses the builder's own target, so it tests the transform and window
        // apart from the target.
        for (int m = 0; m < r.length; m += (m < c - 40 || m > c + 40) ? 7 : 1)
            ASSERT_NEAR (k[(size_t) m], w[m] * referenceTap (X, m), 1.0e-9) << m;
        // The whole way from the band coefficients, with the plain target and the plain tap.
        const auto plainTarget = referenceSpectrum (h.target + SLV::eqCoefficientSlot (0, 0, 0), r.size, c);
        for (int m = 0; m < r.length; m += (m < c - 40 || m > c + 40) ? 5 : 1)
            ASSERT_NEAR (k[(size_t) m], w[m] * referenceTap (plainTarget, m), 1.0e-9) << m;
        for (int d = 1; d <= c; ++d)
            ASSERT_NEAR (k[(size_t) (c - d)], k[(size_t) (c + d)], 1.0e-12) << d;
        // The centre must be strictly the largest in magnitude; a kernel shifted by one tap would
        // fail here even if its shape were right.
        for (int m = 0; m < r.length; ++m)
            if (m != c)
            {
                ASSERT_LT (std::abs (k[(size_t) m]), std::abs (k[(size_t) c])) << m;
            }
    }
}

TEST (KernelBuilder, FlatKernelCentreAndNeighbours)
{
    Harness h (44100.0);
    h.settle();
    const auto k = kernelOf (h.eq, 0);
    const double* w = h.eq.getKernelWindow();
    const int c = 384;
    const double n = 1024.0;
    // The tap sum leaves out the bin at half the transform size. A flat spectrum of ones then adds
    // up to 1 + 2 * 511 = 1023 at the centre, which divided by 1024 gives this value instead of 1.
    EXPECT_NEAR (k[c], 1023.0 / 1024.0, 2.0e-6);
    for (int d = 1; d <= 8; ++d)
    {
        // The bin left out would have added (-1)^d / n, so what remains beside the centre is the
        // opposite sign: +1 / 1024 at odd distances and -1 / 1024 at even ones, before the window.
        const double expected = (d % 2 == 1 ? 1.0 : -1.0) / n;
        EXPECT_NEAR (k[(size_t) (c + d)], expected * w[c + d], 1.0e-6) << d;
        EXPECT_NEAR (k[(size_t) (c - d)], expected * w[c - d], 1.0e-6) << d;
    }
}

TEST (KernelBuilder, AfterAChangedPrepareTheKernelIsAUnitImpulseAtTheCentre)
{
    Harness h (44100.0);
    designColourful (h, 0);
    h.settle();
    h.prepare (96000.0);
    const auto k = kernelOf (h.eq, 0);
    // The old kernel has 769 taps centred at 384 and cannot serve the new length of 1537. Until
    // the first build at the new rate is complete the path runs on an exact, unwindowed impulse at
    // the new centre, so it passes the signal with the right delay.
    for (int m = 0; m < 1537; ++m)
        ASSERT_EQ (k[(size_t) m], m == 768 ? 1.0 : 0.0) << m;
    EXPECT_TRUE (h.eq.isKernelRebuildPending (0));
    EXPECT_EQ (h.eq.getKernelBuildPosition (0), 0);
}

TEST (KernelBuilder, NewKernelGoesLiveExactlyFirLengthSamplesAfterADesignAndIsUsedInThatSample)
{
    for (const auto& r : rates)
    {
        SCOPED_TRACE (r.fs);
        Harness h (r.fs);
        h.settle();
        const auto before = kernelOf (h.eq, 0);
        h.design (0, 2, false, 1.0f);
        h.jump();
        // The count of samples below starts here, so neither the design nor the jump may have
        // computed a tap already.
        ASSERT_EQ (h.eq.getKernelBuildPosition (0), 0);

        // A random input; the output is compared with a plain convolution of the aligned
        // input by the old and the new kernel.
        std::mt19937 rng (3);
        std::uniform_real_distribution<double> u (-1.0, 1.0);
        // The delay before the convolution. Together with the kernel's centre it makes 1537
        // samples at each rate: 1153 + 384, 769 + 768 and 1 + 1536.
        const int D = 1537 - h.eq.getFirCentre();
        std::vector<double> input;
        std::vector<double> expectedNew;
        for (int n = 1; n <= r.length; ++n)
        {
            const double in[2] { u (rng), 0.0 };
            input.push_back (in[0]);
            double out[2];
            h.step (in, out);
            const auto now = kernelOf (h.eq, 0);
            // The sample that computes the last tap must also be filtered with the new kernel, so
            // the build step has to come before the convolution within a sample. Were it the other
            // way round, the last output would still match the old kernel.
            const bool live = n == r.length;
            if (! live)
            {
                ASSERT_EQ (now, before) << n;
            }
            const auto& k = live ? now : before;
            double ref = 0.0;
            // For example at 96000, with D = 769, the first input reaches tap 0 at n = 770. At n =
            // 1537 the index is 767 - j, so the new kernel's taps 0 to 767 meet input.
            for (int j = 0; j < r.length; ++j)
            {
                const int idx = (int) input.size() - 1 - D - j;
                if (idx >= 0)
                    ref += k[(size_t) j] * input[(size_t) idx];
            }
            ASSERT_NEAR (out[0], ref, 1.0e-9) << n;
        }
        EXPECT_NE (kernelOf (h.eq, 0), before);
        EXPECT_FALSE (h.eq.isKernelRebuildPending (0));
    }
}

TEST (KernelBuilder, TwoDesignsDuringOneBuildEndInTheKernelOfTheFinalSettings)
{
    for (const auto& r : rates)
    {
        SCOPED_TRACE (r.fs);
        Harness moved (r.fs), direct (r.fs);
        moved.settle();
        direct.settle();

        moved.design (0, 2, false, 1.0f);
        // Stops the build part way, at tap 192. The two designs that follow arrive with the
        // position above zero, so they must not restart the build but ask for one more after it.
        run (moved, 3 * 64);
        moved.design (0, 2, false, 0.2f);
        moved.design (0, 4, false, 0.9f);

        // The build under way goes live with taps of both spectra, and another full build follows.
        run (moved, r.length - 3 * 64);
        // Pending again at position 0 means the first build finished on time and the extra one has
        // been scheduled but has not computed a tap.
        EXPECT_TRUE (moved.eq.isKernelRebuildPending (0));
        EXPECT_EQ (moved.eq.getKernelBuildPosition (0), 0);

        direct.design (0, 2, false, 0.2f);
        direct.design (0, 4, false, 0.9f);
        moved.settle();
        direct.settle();
        // Equality to the bit shows that the final kernel depends on the final settings alone: the
        // passing value 1.0 and the mixed kernel in between leave no trace. The second path had no
        // design and must be the same in both.
        EXPECT_EQ (kernelOf (moved.eq, 0), kernelOf (direct.eq, 0));
        EXPECT_EQ (kernelOf (moved.eq, 1), kernelOf (direct.eq, 1));
    }
}

TEST (KernelBuilder, HeldLockFreezesOnlyThatPathsBuildWithoutBlockingProcess)
{
    Harness h (44100.0);
    h.settle();
    h.design (0, 1, false, 1.0f);
    h.design (1, 1, false, 1.0f);
    run (h, 100);
    ASSERT_EQ (h.eq.getKernelBuildPosition (0), 100);

    std::mutex m;
    std::condition_variable cv;
    // Both flags are guarded by m and tested in the wait predicates, so a notification sent before
    // the other side waits is not lost.
    bool held = false, release = false;
    // The lock is taken and given back on the same separate thread, while this thread goes on
    // processing.
    std::thread holder ([&] {
        h.eq.getSpectrumLock (0).lock();
        {
            std::lock_guard<std::mutex> g (m);
            held = true;
        }
        cv.notify_all();
        {
            std::unique_lock<std::mutex> g (m);
            cv.wait (g, [&] { return release; });
        }
        h.eq.getSpectrumLock (0).unlock();
    });
    {
        // Without this wait the steps below could run before the lock is held, and the position
        // would move past 100.
        std::unique_lock<std::mutex> g (m);
        cv.wait (g, [&] { return held; });
    }

    // If a step waited for the lock, this call would not return, because the holder is released
    // only afterwards. The first path stays at tap 100 while the other goes from 100 to 400.
    run (h, 300);
    EXPECT_EQ (h.eq.getKernelBuildPosition (0), 100);
    EXPECT_EQ (h.eq.getKernelBuildPosition (1), 400);

    {
        std::lock_guard<std::mutex> g (m);
        release = true;
    }
    cv.notify_all();
    holder.join();

    // The frozen build resumes at tap 100, so 668 samples bring it to 768, one short of the full
    // 769. The single sample after that computes the last tap and makes the kernel live.
    run (h, 768 - 100);
    EXPECT_TRUE (h.eq.isKernelRebuildPending (0));
    run (h, 1);
    EXPECT_FALSE (h.eq.isKernelRebuildPending (0));

    Harness direct (44100.0);
    direct.design (0, 1, false, 1.0f);
    direct.settle();
    // The pause must not change a tap: the kernel equals one built without interruption from the
    // same setting.
    EXPECT_EQ (kernelOf (h.eq, 0), kernelOf (direct.eq, 0));
}

TEST (KernelBuilder, EachHeldLockFreezesItsOwnPathForExactlyTheSamplesItIsHeld)
{
    struct Case
    {
        bool hold0, hold1;
    };
    const Case cases[] { { true, false }, { false, true }, { true, true }, { false, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "held " << c.hold0 << c.hold1);
        SLV::KernelBuilder b;
        b.setSizes (769, 1024);
        // Setting the sizes leaves no build pending; it is the first setBand on a path that starts
        // one, here at tap 0.
        for (int path = 0; path < 2; ++path)
            b.setBand (path, 1, SLV::EqBandDesign::design (1, false, 0.9f, 44100.0));
        for (int n = 0; n < 50; ++n)
            b.advance();

        // The thread that holds the lock also calls advance, so a step must skip the path even
        // when its own thread is the holder.
        if (c.hold0)
            b.spectrumLock (0).lock();
        if (c.hold1)
            b.spectrumLock (1).lock();
        for (int n = 0; n < 70; ++n)
            b.advance();
        // A free path goes from 50 to 50 + 70 = 120, while a held one keeps the 50 taps it had.
        EXPECT_EQ (b.buildPosition (0), c.hold0 ? 50 : 120);
        EXPECT_EQ (b.buildPosition (1), c.hold1 ? 50 : 120);
        if (c.hold0)
            b.spectrumLock (0).unlock();
        if (c.hold1)
            b.spectrumLock (1).unlock();

        // Released, each path goes live its held samples later than it would have.
        const int live0 = 769 - (c.hold0 ? 50 : 120), live1 = 769 - (c.hold1 ? 50 : 120);
        // A held path still needs 769 - 50 = 719 samples and a free one 649. The loop runs to the
        // longer of the two, so it also checks that a path that finished early does not become
        // pending again.
        for (int n = 1; n <= 719; ++n)
        {
            b.advance();
            ASSERT_EQ (b.isRebuildPending (0), n < live0) << n;
            ASSERT_EQ (b.isRebuildPending (1), n < live1) << n;
        }
    }
}

TEST (KernelBuilder, DesignOnAnotherThreadWaitsForAHeldLockAndBuildsAlongsideTheSteps)
{
    const auto design = [] (int band, float value) { return SLV::EqBandDesign::design (band, false, value, 48000.0); };
    const auto settle = [] (SLV::KernelBuilder& b) {
        // The limit ends the loop if a build does not finish, so the test fails on a comparison
        // instead of hanging.
        for (int n = 0; n < 100000 && (b.isRebuildPending (0) || b.isRebuildPending (1)); ++n)
            b.advance();
    };
    SLV::KernelBuilder moved, direct;
    moved.setSizes (1537, 2048);
    direct.setSizes (1537, 2048);

    // A held lock keeps a design out until it is given back.
    moved.spectrumLock (0).lock();
    std::atomic<bool> designed { false };
    std::thread waiting ([&] {
        moved.setBand (0, 2, design (2, 0.9f));
        designed = true;
    });
    // Gives the other thread time to reach the held lock before its progress is examined.
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    EXPECT_FALSE (designed.load());
    // The build must not be marked as pending before the lock is obtained, or the steps could
    // start on a spectrum that has not been updated yet.
    EXPECT_FALSE (moved.isRebuildPending (0));
    moved.spectrumLock (0).unlock();
    waiting.join();
    EXPECT_TRUE (moved.isRebuildPending (0));

    // Designs on one thread while the steps run on another end in the kernel of the final
    // values, the same to the bit as those values designed at once in another order.
    float finalValue[2][SLV::EqBandDesign::numBands] {};
    // A negative value marks a band that has had no design; real values lie between 0 and 1. The
    // 0.9 set on the first path above is then entered by hand.
    for (auto& path : finalValue)
        for (auto& v : path)
            v = -1.0f;
    finalValue[0][2] = 0.9f;
    std::atomic<bool> done { false };
    std::thread designer ([&] {
        // The path follows i % 2 and the band 1 + i % 3, so the six combinations repeat every six
        // turns with changing values. The last turn, i = 200, sets band 3 of path 0 to (200 % 11)
        // / 10 = 0.2. Bands 0 and 4 are left alone.
        for (int i = 0; i <= 200; ++i)
        {
            const float v = (float) (i % 11) / 10.0f;
            moved.setBand (i % 2, 1 + i % 3, design (1 + i % 3, v));
            // Plain floats are enough here, since the main thread reads them only after the join
            // below.
            finalValue[i % 2][1 + i % 3] = v;
            std::this_thread::yield();
        }
        done = true;
    });
    // Steps overlap the designs, so a build may take taps from several spectra. Settling
    // afterwards runs the follow-up build that replaces such a kernel.
    while (! done)
        moved.advance();
    designer.join();
    settle (moved);

    // Paths and bands are set in descending order, unlike the designer's order, so an exact match
    // also shows that the order of the products does not affect the rounding.
    for (int path = 1; path >= 0; --path)
        for (int band = SLV::EqBandDesign::numBands - 1; band >= 0; --band)
            if (finalValue[path][band] >= 0.0f)
                direct.setBand (path, band, design (band, finalValue[path][band]));
    settle (direct);
    for (int path = 0; path < 2; ++path)
        for (int m = 0; m < 1537; ++m)
            ASSERT_EQ (moved.activeKernel (path)[m], direct.activeKernel (path)[m]) << path << ", tap " << m;
}

TEST (KernelBuilder, InstancesOnSeveralThreadsBuildTheSameKernels)
{
    // The transform tables are the only state the instances share.
    std::vector<std::vector<double>> results (6);
    std::vector<std::thread> threads;
    // Threads t and t + 3 use the same rate and so the same tables at the same time. The results
    // vector has its full size before the threads start and each thread writes its own element, so
    // no lock is needed.
    for (int t = 0; t < 6; ++t)
        threads.emplace_back ([t, &results] {
            Harness h (rates[t % 3].fs);
            designColourful (h, 0);
            h.settle();
            results[(size_t) t] = kernelOf (h.eq, 0);
        });
    for (auto& t : threads)
        t.join();
    // Compared after the joins. Exact equality is required because the same settings at the same
    // rate must give the same bits on whichever thread they run.
    for (int t = 3; t < 6; ++t)
        EXPECT_EQ (results[(size_t) t], results[(size_t) t - 3]);
}
