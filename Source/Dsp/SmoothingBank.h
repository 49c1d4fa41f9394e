#pragma once

#include "SmoothedValues.h"

#include <algorithm>

namespace SLV
{
/** The 73 smoothed values: targets written by the parameter mapping, current values that
    follow them with a one-pole step every sample.

    A step that leaves a current value unchanged would leave it unchanged for ever (the step
    is deterministic), so the slots are stepped in groups of groupSize, and a group whose last
    step changed none of its values rests until one of its targets is written again; the bank
    idles while every group rests. The results are identical to stepping every slot every
    sample. Audio thread only, apart from prepare.
*/
class SmoothingBank
{
public:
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
        idle = true;
    }

    /** One smoothing step over all slots, in slot order (resting groups stay as they are). */
    void step() noexcept
    {
        if (idle)
            return;

        bool allResting = true;
        for (int g = 0; g < numGroups; ++g)
        {
            if (resting[g])
                continue;
            bool moved = false;
            const int end = std::min ((g + 1) * groupSize, (int) numSmoothedValues);
            for (int i = g * groupSize; i < end; ++i)
            {
                const double next = (target[i] - current[i]) * coefficient + current[i];
                moved |= (next != current[i]);
                current[i] = next;
            }
            resting[g] = ! moved;
            allResting = allResting && ! moved;
        }
        idle = allResting;
    }

    /** The values one slot will hold after each of the next numSteps steps, written to values,
        without stepping: each slot follows its own recursion, so these are exactly the values
        step() will give it. */
    void trajectory (int slot, int numSteps, double* values) const noexcept
    {
        double c = current[slot];
        const double t = target[slot];

        // A settled slot, or one of a resting group, stays where it is.
        if (resting[slot / groupSize] || c == t)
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

    double getCurrent (int slot) const noexcept { return current[slot]; }
    double getTarget (int slot) const noexcept { return target[slot]; }

    const double* currentData() const noexcept { return current; }
    const double* targetData() const noexcept { return target; }
    double* targetData() noexcept { return target; }

private:
    /** Slots stepped together: the matrices, each path's bands and the dynamics settings
        then mostly fall into groups of their own. */
    static constexpr int groupSize = 8;
    static constexpr int numGroups = (numSmoothedValues + groupSize - 1) / groupSize;

    void wake (int firstSlot, int count) noexcept
    {
        for (int g = firstSlot / groupSize; g <= (firstSlot + count - 1) / groupSize; ++g)
            resting[g] = false;
        idle = false;
    }

    void wakeAll() noexcept { wake (0, numSmoothedValues); }

    bool resting[numGroups] {};
    double current[numSmoothedValues] {};
    double target[numSmoothedValues] {};
    double coefficient = 0.0;
    bool idle = false;
};
} // namespace SLV
