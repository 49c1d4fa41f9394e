#pragma once

#include "SmoothedValueSlots.h"

#include <algorithm>

#include "WideVectors.h"

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif
#if SLV_HAS_WIDE_VARIANT
 #include <immintrin.h>
#endif

namespace SLV
{
/** The 73 smoothed values: targets written by the parameter mapping, current values that
    follow them with a one-pole step every sample.

    A step that leaves a current value unchanged would leave it unchanged for ever (the step
    is deterministic), so the slots are stepped in groups of the values that move together (a
    band of a path, a matrix, a stage's settings), and a group whose last step changed none of
    its values rests until one of its targets is written again; the bank idles while every
    group rests. The results are identical to stepping every slot every sample. Audio thread
    only, apart from prepare.
*/
class SmoothingBank
{
public:
    SmoothingBank() noexcept
    {
        for (int g = 0; g < numGroups; ++g)
            awake[g] = g;
        numAwake = numGroups;
    }

    /** Sets the one-pole coefficient, 1 - exp(-1 / (time x rate)). */
    void setCoefficient (double newCoefficient) noexcept
    {
        coefficient = newCoefficient;
        wakeAll();
    }

    double getCoefficient() const noexcept { return coefficient; }

    /** Writes one target; the current value glides towards it. */
    void setTarget (int slot, double value) noexcept
    {
        target[slot] = value;
        wake (slot, 1);
    }

    /** Targets written from outside through targetData() must be announced with this: the
        count slots from firstSlot on. */
    void targetsChanged (int firstSlot, int count) noexcept { wake (firstSlot, count); }

    /** Makes every current value jump to its target (no glide). */
    void jumpToTargets() noexcept
    {
        for (int i = 0; i < numSmoothedValues; ++i)
            current[i] = target[i];
        for (auto& r : resting)
            r = true;
        numAwake = 0;
        idle = true;
    }

    /** One smoothing step over all slots (resting groups stay as they are). Each slot follows
        its own recursion, so the order of the groups does not matter. */
    void step() noexcept
    {
        if (idle)
            return;

        // Only the groups still gliding are visited; one that moved none of its values rests
        // and leaves the list, the last one taking its place (the order does not matter).
        for (int k = 0; k < numAwake;)
        {
            const int g = awake[k];
            if (stepGroup (g))
                ++k;
            else
                leave (k, g);
        }
        idle = numAwake == 0;
    }

#if SLV_HAS_WIDE_VARIANT
    /** The same as step(), four slots in one vector, for the wide variant. */
    SLV_WIDE_TARGET void stepWide() noexcept
    {
        if (idle)
            return;

        for (int k = 0; k < numAwake;)
        {
            const int g = awake[k];
            if (stepGroupWide (g))
                ++k;
            else
                leave (k, g);
        }
        idle = numAwake == 0;
    }
#else
    void stepWide() noexcept { step(); }
#endif

    /** The values one slot will hold after each of the next numSteps steps, written to values,
        without stepping: each slot follows its own recursion, so these are exactly the values
        step() will give it. */
    void trajectory (int slot, int numSteps, double* values) const noexcept
    {
        double c = current[slot];
        const double t = target[slot];

        // A settled slot, or one of a resting group, stays where it is.
        if (resting[groupOf (slot)] || c == t)
        {
            for (int i = 0; i < numSteps; ++i)
                values[i] = c;
            return;
        }

        for (int i = 0; i < numSteps; ++i)
        {
            c = (t - c) * coefficient + c;
            values[i] = c;
        }
    }

    /** True while a step would change nothing: the current values stay as they are until a
        target is written. */
    bool isIdle() const noexcept { return idle; }

    /** True while a step would change none of the count slots from firstSlot on. */
    bool isResting (int firstSlot, int count) const noexcept
    {
        for (int g = groupOf (firstSlot); g <= groupOf (firstSlot + count - 1); ++g)
            if (! resting[g])
                return false;
        return true;
    }

    double getCurrent (int slot) const noexcept { return current[slot]; }
    double getTarget (int slot) const noexcept { return target[slot]; }

    const double* currentData() const noexcept { return current; }
    const double* targetData() const noexcept { return target; }
    double* targetData() noexcept { return target; }

private:
    /** The first slot of each group of slots stepped together, and the end: the mix and
        equaliser mode, each matrix, each band of each path (a moving band knob then steps its
        own five coefficients only), the path gains, and each dynamics stage's settings. */
    static constexpr int groupStarts[] {
        wetMix,              inputMatrix00,       outputMatrix00,      eqCoefficientSlot (0, 0, 0),
        eqCoefficientSlot (0, 1, 0), eqCoefficientSlot (0, 2, 0), eqCoefficientSlot (0, 3, 0),
        eqCoefficientSlot (0, 4, 0), eqCoefficientSlot (1, 0, 0), eqCoefficientSlot (1, 1, 0),
        eqCoefficientSlot (1, 2, 0), eqCoefficientSlot (1, 3, 0), eqCoefficientSlot (1, 4, 0),
        pathGain0,           expanderRatio,       compressorThreshold, limiterInputGain,
        numSmoothedValues
    };
    static constexpr int numGroups = (int) (sizeof (groupStarts) / sizeof (groupStarts[0])) - 1;

    /** True when every group can be stepped as described at stepGroup: two to eight slots,
        and four slots from its start inside the arrays. */
    static constexpr bool groupsFitFourLanes() noexcept
    {
        for (int g = 0; g < numGroups; ++g)
            if (groupStarts[g + 1] - groupStarts[g] < 2 || groupStarts[g + 1] - groupStarts[g] > 8
                || groupStarts[g] + 4 > numSmoothedValues)
                return false;
        return true;
    }

    static constexpr int groupOf (int slot) noexcept
    {
        int g = 0;
        while (groupStarts[g + 1] <= slot)
            ++g;
        return g;
    }

#if defined(__SSE2__)
    /** One step of a group's slots; true when it changed any of them. The slots go four at a
        time: a group's first four, and for a longer group also its last four, all formed from
        the values before the step, so the slots both runs share get the same value twice.
        Lanes past the end of a shorter group keep the values they hold (the slots after it). */
    bool stepGroup (int g) noexcept
    {
        static_assert (groupsFitFourLanes(), "a group is stepped four slots at a time");
        const int first = groupStarts[g];
        const int size = groupStarts[g + 1] - first;
        const __m128d k = _mm_set1_pd (coefficient);
        const auto next = [k] (__m128d c, const double* t) noexcept
        {
            return _mm_add_pd (_mm_mul_pd (_mm_sub_pd (_mm_loadu_pd (t), c), k), c);
        };
        double* const c = current + first;
        const double* const t = target + first;
        const __m128d c0 = _mm_loadu_pd (c), c1 = _mm_loadu_pd (c + 2);
        const __m128d n0 = next (c0, t);
        __m128d n1 = next (c1, t + 2);
        if (size < 4)
            n1 = size == 3 ? _mm_move_sd (c1, n1) : c1;
        __m128d changed = _mm_or_pd (_mm_cmpneq_pd (n0, c0), _mm_cmpneq_pd (n1, c1));
        if (size > 4)
        {
            const int last = size - 4;
            const __m128d c2 = _mm_loadu_pd (c + last), c3 = _mm_loadu_pd (c + last + 2);
            const __m128d n2 = next (c2, t + last), n3 = next (c3, t + last + 2);
            changed = _mm_or_pd (changed, _mm_or_pd (_mm_cmpneq_pd (n2, c2), _mm_cmpneq_pd (n3, c3)));
            _mm_storeu_pd (c, n0);
            _mm_storeu_pd (c + 2, n1);
            _mm_storeu_pd (c + last, n2);
            _mm_storeu_pd (c + last + 2, n3);
        }
        else
        {
            _mm_storeu_pd (c, n0);
            _mm_storeu_pd (c + 2, n1);
        }
        return _mm_movemask_pd (changed) != 0;
    }
#else
    bool stepGroup (int g) noexcept
    {
        bool moved = false;
        const int end = groupStarts[g + 1];
        for (int i = groupStarts[g]; i < end; ++i)
        {
            const double next = (target[i] - current[i]) * coefficient + current[i];
            moved |= (next != current[i]);
            current[i] = next;
        }
        return moved;
    }
#endif

#if SLV_HAS_WIDE_VARIANT
    /** stepGroup in one vector of four slots (two for a group of more than four). */
    SLV_WIDE_TARGET bool stepGroupWide (int g) noexcept
    {
        static_assert (groupsFitFourLanes(), "a group is stepped four slots at a time");
        const int first = groupStarts[g];
        const int size = groupStarts[g + 1] - first;
        const __m256d k = _mm256_set1_pd (coefficient);
        double* const c = current + first;
        const double* const t = target + first;
        const __m256d c0 = _mm256_loadu_pd (c);
        __m256d n0 = _mm256_add_pd (_mm256_mul_pd (_mm256_sub_pd (_mm256_loadu_pd (t), c0), k), c0);
        if (size < 4)
            n0 = _mm256_blendv_pd (c0, n0, _mm256_castsi256_pd (_mm256_cmpgt_epi64 (_mm256_set1_epi64x (size),
                                                                                  _mm256_setr_epi64x (0, 1, 2, 3))));
        __m256d changed = _mm256_cmp_pd (n0, c0, _CMP_NEQ_UQ);
        if (size > 4)
        {
            const int last = size - 4;
            const __m256d c1 = _mm256_loadu_pd (c + last);
            const __m256d n1 = _mm256_add_pd (_mm256_mul_pd (_mm256_sub_pd (_mm256_loadu_pd (t + last), c1), k), c1);
            changed = _mm256_or_pd (changed, _mm256_cmp_pd (n1, c1, _CMP_NEQ_UQ));
            _mm256_storeu_pd (c, n0);
            _mm256_storeu_pd (c + last, n1);
        }
        else
        {
            _mm256_storeu_pd (c, n0);
        }
        return _mm256_movemask_pd (changed) != 0;
    }
#endif

    /** Group g, at place k of the awake list, rests: the last group of the list moves to k. */
    void leave (int k, int g) noexcept
    {
        resting[g] = true;
        awake[k] = awake[--numAwake];
    }

    void wake (int firstSlot, int count) noexcept
    {
        for (int g = groupOf (firstSlot); g <= groupOf (firstSlot + count - 1); ++g)
        {
            if (resting[g])
                awake[numAwake++] = g;
            resting[g] = false;
        }
        idle = false;
    }

    void wakeAll() noexcept { wake (0, numSmoothedValues); }

    // A group is either resting or in the awake list, never both, so the list never holds
    // more than every group once. At construction every group is awake.
    bool resting[numGroups] {};
    int awake[numGroups] {};
    int numAwake = 0;
    double current[numSmoothedValues] {};
    double target[numSmoothedValues] {};
    double coefficient = 0.0;
    bool idle = false;
};
} // namespace SLV
