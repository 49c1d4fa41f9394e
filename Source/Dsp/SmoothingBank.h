#pragma once

#include "SmoothedValues.h"

namespace SLV
{
/** The 73 smoothed values: targets written by the parameter mapping, current values that
    follow them with a one-pole step every sample.

    A step that leaves every current value unchanged would leave them unchanged for ever (the
    step is deterministic), so the bank then idles until a target is written again; the
    results are identical to stepping every sample. Audio thread only, apart from prepare.
*/
class SmoothingBank
{
public:
    /** Sets the one-pole coefficient, 1 - exp(-1 / (time x rate)). */
    void setCoefficient (double newCoefficient) noexcept
    {
        coefficient = newCoefficient;
        idle = false;
    }

    double getCoefficient() const noexcept { return coefficient; }

    /** Writes one target; the current value glides towards it. */
    void setTarget (int slot, double value) noexcept
    {
        target[slot] = value;
        idle = false;
    }

    /** Targets written from outside through targetData() must be announced with this. */
    void targetsChanged() noexcept { idle = false; }

    /** Makes every current value jump to its target (no glide). */
    void jumpToTargets() noexcept
    {
        for (int i = 0; i < numSmoothedValues; ++i)
            current[i] = target[i];
        idle = true;
    }

    /** One smoothing step over all slots, in slot order. */
    void step() noexcept
    {
        if (idle)
            return;

        bool moved = false;
        for (int i = 0; i < numSmoothedValues; ++i)
        {
            const double next = (target[i] - current[i]) * coefficient + current[i];
            moved |= (next != current[i]);
            current[i] = next;
        }
        idle = ! moved;
    }

    /** The values one slot will hold after each of the next numSteps steps, written to values,
        without stepping: each slot follows its own recursion, so these are exactly the values
        step() will give it. */
    void trajectory (int slot, int numSteps, double* values) const noexcept
    {
        double c = current[slot];
        const double t = target[slot];

        // A settled slot, or an idle bank, stays where it is.
        if (idle || c == t)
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
    double current[numSmoothedValues] {};
    double target[numSmoothedValues] {};
    double coefficient = 0.0;
    bool idle = false;
};
} // namespace SLV
