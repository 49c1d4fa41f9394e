#include "FilterStage.h"

#include "DirectHead.h"
#include "SmoothedValueSlots.h"
#include "Variants.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>

namespace SLV
{
void FilterStage::prepare (int newFirLength, int newNumPaths)
{
    firLength = newFirLength;
    firCentre = (firLength - 1) / 2;
    numPaths = std::clamp (newNumPaths, 0, 2);
    alignDelay = stageDelay - firCentre;
    // A run pushes up to a chunk of samples before it reads the cascades' input at the centre
    // for the first of them, which every kernel here leaves within firLength samples anyway.
    lineLength = alignDelay + std::max (firLength, firCentre + chunkLength);
    lineStorage.assign ((size_t) numPaths * (size_t) (2 * lineLength), 0.0);

    const Variant variant = VariantChoice::chosen();
    using Process = Variants<&FilterStage::processBody<Variant::portable>, &FilterStage::processBody<Variant::wide>>;
    using ProcessRun = Variants<&FilterStage::processRunBody<Variant::portable>, &FilterStage::processRunBody<Variant::wide>>;
    processEntry = Process::entry (variant);
    processRunEntry = ProcessRun::entry (variant);

    tail.prepare (firLength, numPaths);
    B = tail.partitionSize();
    clear();
}

void FilterStage::clear() noexcept
{
    std::fill (lineStorage.begin(), lineStorage.end(), 0.0);
    lineNewest = lineLength - 1; // the first push writes position 0
    biquads.clear();
    tail.clear();
}

template <int P>
SLV_ALWAYS_INLINE void FilterStage::pushPaths (const double in[2], const double* newest[2]) noexcept
{
    const int np = pathCount<P>();
    const int L = lineLength;
    const int w = lineNewest + 1 == L ? 0 : lineNewest + 1;
    lineNewest = w;
    double* const low = lineStorage.data() + w;
    // Both paths without a loop: the compiler does not know that there are at most two.
    newest[0] = newest[1] = nullptr;
    if (np > 0)
    {
        low[0] = low[L] = in[0];
        newest[0] = low + (L - alignDelay);
    }
    if (np > 1)
    {
        low[2 * L] = low[3 * L] = in[1];
        newest[1] = low + (3 * L - alignDelay);
    }
}

SLV_ALWAYS_INLINE void FilterStage::pushPathRun (int n, const double* const in[2]) noexcept
{
    const auto stride = (size_t) (2 * lineLength);
    for (int done = 0; done < n;)
    {
        // Up to the end of the lines, then on from their start.
        const int w = lineNewest + 1 == lineLength ? 0 : lineNewest + 1;
        const int m = std::min (n - done, lineLength - w);
        for (int c = 0; c < numPaths; ++c)
        {
            double* const low = lineStorage.data() + (size_t) c * stride + w;
            double* const high = low + lineLength;
            const double* const x = in[c] + done;
            for (int i = 0; i < m; ++i)
            {
                low[i] = x[i];
                high[i] = x[i];
            }
        }
        lineNewest = w + m - 1;
        done += m;
    }
}

template <int P>
SLV_ALWAYS_INLINE bool FilterStage::enterSample (const double in[2], const double* newest[2], const double* current,
                                                 const double* target, const FirKernelView kernels[2]) noexcept
{
    const int np = pathCount<P>();
    // Past a negligible FIR share the convolution is skipped; the history is kept so the FIR
    // can come back without a warm-up.
    const double amount = current[firAmount];
    const bool convolving = target[firAmount] == 1.0 || amount > 0.000001;

    if (tail.phase() == 0)
    {
        const double* before[2] { np > 0 ? historyNewest (0) : nullptr, np > 1 ? historyNewest (1) : nullptr };
        tail.startSample (convolving, before);
    }
    pushPaths<P> (in, newest);
    if (convolving)
        tail.update (newest, kernels, np);
    return convolving;
}

template <Variant v, int P, int Bc>
SLV_ALWAYS_INLINE void FilterStage::stepFir (const double in[2], double fir[2], double iirIn[2], const double* current,
                                             const double* target, const FirKernelView kernels[2]) noexcept
{
    const int np = pathCount<P>();
    const int Bn = Bc > 0 ? Bc : B;
    const double* newest[2];
    const bool convolving = enterSample<P> (in, newest, current, target, kernels);

    fir[0] = fir[1] = 0.0;
    if (! convolving)
        for (int c = 0; c < np; ++c)
            fir[c] = *newest[c];
    else
    {
        // Taps 0..phase reach the samples of the current partition; the tail holds the rest.
        const int t = tail.phase();
        if (np == 2)
        {
            const double* r[2] { kernels[0].reversedHead, kernels[1].reversedHead };
            const double* x[2] { newest[0] - (Bn - 1), newest[1] - (Bn - 1) };
            double sums[2];
            DirectHead::headSums<v, 2> (r, x, Bn, t, sums);
            fir[0] = sums[0] + tail.tail (0)[t];
            fir[1] = sums[1] + tail.tail (1)[t];
        }
        else if (np == 1)
        {
            const double* x = newest[0] - (Bn - 1);
            DirectHead::headSums<v, 1> (&kernels[0].reversedHead, &x, Bn, t, fir);
            fir[0] += tail.tail (0)[t];
        }
    }
    tail.advance (1);

    // The IIR reads the history at the kernel's centre, so both ways share one delay.
    iirIn[0] = np > 0 ? *(newest[0] - firCentre) : 0.0;
    iirIn[1] = np > 1 ? *(newest[1] - firCentre) : 0.0;
}

template <Variant v>
SLV_ALWAYS_INLINE void FilterStage::runFirs (int n, const double* const in[2], double (*fir)[chunkLength],
                                             double (*iirIn)[chunkLength], const double* current,
                                             const double* target, const FirKernelView kernels[2]) noexcept
{
    assert (n >= 0 && n <= chunkLength);
    // In pieces that end where a partition ends, since a partition's first sample takes the
    // line's new spectrum and the tails. Only a piece's first sample can have such work (the
    // settings and kernels stay the same for all n), so the rest of the piece goes into the
    // history at once, and the head's sums are taken several outputs at a time from there; the
    // head reads at most B - 1 samples behind the piece's newest, as a piece ends within its
    // partition.
    for (int i = 0; i < n;)
    {
        const int first = tail.phase();
        const int m = std::min (n - i, B - first);
        const double* newest[2];
        const double first2[2] { in[0][i], in[1][i] };
        const bool convolving = enterSample<pathsAtRunTime> (first2, newest, current, target, kernels);
        const double* const rest[2] { in[0] + i + 1, in[1] + i + 1 };
        pushPathRun (m - 1, rest);
        tail.advance (m);

        for (int c = 0; c < 2; ++c)
        {
            if (c >= numPaths)
            {
                for (int s = 0; s < m; ++s)
                    fir[c][i + s] = iirIn[c][i + s] = 0.0;
                continue;
            }
            // The newest sample as the piece's first output sees it.
            const double* x0 = historyNewest (c) - (m - 1);
            for (int s = 0; s < m; ++s)
                iirIn[c][i + s] = x0[s - firCentre];
            if (! convolving)
            {
                for (int s = 0; s < m; ++s)
                    fir[c][i + s] = x0[s];
                continue;
            }

            const double* r = kernels[c].reversedHead;
            const double* const t = tail.tail (c) + first;
            const auto one = [&] (int s) SLV_LAMBDA_INLINE
            {
                const double* x = x0 + s - (B - 1);
                double sum;
                DirectHead::headSums<v, 1> (&r, &x, B, first + s, &sum);
                fir[c][i + s] = sum + t[s];
            };
            // Whole fours start at phases that are multiples of 4.
            int s = 0;
            for (const int lead = std::min (m, (-first) & 3); s < lead; ++s)
                one (s);
            for (; s + 4 <= m; s += 4)
            {
                double four[4];
                DirectHead::headSumsOfFour<v> (r, x0 + s - (B - 1), B, first + s, t + s, four);
                for (int l = 0; l < 4; ++l)
                    fir[c][i + s + l] = four[l];
            }
            for (; s < m; ++s)
                one (s);
        }
        i += m;
    }
}

template <Variant v, int P, int Bc>
SLV_ALWAYS_INLINE void FilterStage::step (const double in[2], double out[2], const double* current, const double* target,
                                          const FirKernelView kernels[2]) noexcept
{
    double fir[2], iirIn[2];
    stepFir<v, P, Bc> (in, fir, iirIn, current, target, kernels);

    double iir[2];
    biquads.process<v> (iirIn, iir, current);
    mixPaths<v, P> (fir, iir, current, out);
}

template <Variant v, int P>
SLV_ALWAYS_INLINE void FilterStage::mixPaths (const double fir[2], const double iir[2], const double* current,
                                              double out[2]) const noexcept
{
    const double amount = current[firAmount];
    const double gain[2] { current[pathGain0], current[pathGain1] };
    for (int c = 0; c < pathCount<P>(); ++c)
        out[c] = multiplyAdd<v> (fir[c] - iir[c], amount, iir[c]) * gain[c];
}

template <Variant v>
SLV_ALWAYS_INLINE void FilterStage::runBody (int n, const double* const in[2], double* const out[2],
                                             const double* current, const double* target,
                                             const FirKernelView kernels[2]) noexcept
{
    // The FIR and the history first; then the cascades over the whole run with their
    // coefficients and states held in registers rather than fetched every sample; then the
    // crossfade and the path gains, a path at a time.
    // iirIn is the IIR path's signal, taken from the history at the kernel's centre.
    alignas (32) double firPath[2][chunkLength], iirIn[2][chunkLength], iirPath[2][chunkLength];
    runFirs<v> (n, in, firPath, iirIn, current, target, kernels);

    const double* const cascadesIn[2] { iirIn[0], iirIn[1] };
    double* const cascadesOut[2] { iirPath[0], iirPath[1] };
    biquads.processRun<v> (n, cascadesIn, cascadesOut, current);

    const double amount = current[firAmount];
    const double gain[2] { current[pathGain0], current[pathGain1] };
    for (int c = 0; c < numPaths; ++c)
        for (int i = 0; i < n; ++i)
            out[c][i] = multiplyAdd<v> (firPath[c][i] - iirPath[c][i], amount, iirPath[c][i]) * gain[c];
}

template <Variant v>
SLV_ALWAYS_INLINE void FilterStage::processBody (const double in[2], double out[2], const double* current,
                                                 const double* target, const FirKernelView kernels[2]) noexcept
{
    // Two paths and partitions of 128, the usual case, with both known to the compiler.
    if (numPaths == 2 && B == 128)
        step<v, 2, 128> (in, out, current, target, kernels);
    else
        step<v, pathsAtRunTime, 0> (in, out, current, target, kernels);
}

template <Variant v>
SLV_ALWAYS_INLINE void FilterStage::processRunBody (int n, const double* const in[2], double* const out[2],
                                                    const double* current, const double* target,
                                                    const FirKernelView kernels[2]) noexcept
{
    for (int start = 0; start < n; start += chunkLength)
    {
        const double* const inPiece[2] { in[0] + start, in[1] + start };
        double* const outPiece[2] { out[0] + start, out[1] + start };
        runBody<v> (std::min (chunkLength, n - start), inPiece, outPiece, current, target, kernels);
    }
}
} // namespace SLV
