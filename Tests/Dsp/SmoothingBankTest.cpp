/*
 * Checks a bank of smoothed values against the plain one-pole step, (target - current) * k +
 * current, worked out beside it for each slot. A bank gets its coefficient first, then targets,
 * either one at a time or written into its target array and announced as a range, and then moves
 * by single steps or by a jump. Three of the four tests compare with exact equality, so any
 * shortcut for slots that have landed must give the same bits as stepping them. The random
 * generators have fixed seeds, so a failure comes back on the next run.
 */
#include "SmoothingBank.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace SLV;

TEST (SmoothingBank, IdlingGivesExactlyThePlainOnePoleSteps)
{
    const double k = 1.0 - std::exp (-1.0 / (0.05 * 48000.0));
    SmoothingBank bank;
    bank.setCoefficient (k);
    double current[numSmoothedValues] {}, target[numSmoothedValues] {};

    std::mt19937 generator (5);
    std::uniform_int_distribution<int> slot (0, numSmoothedValues - 1);
    std::uniform_real_distribution<double> value (-2.0, 2.0);
    // A change comes with a chance of 1 in 20001 per sample, which makes about 30 over the 600000
    // samples.
    std::uniform_int_distribution<int> change (0, 20000);

    // Long enough that glides converge and the bank idles between changes.
    for (int n = 0; n < 600000; ++n)
    {
        if (change (generator) == 0)
        {
            const int s = slot (generator);
            target[s] = value (generator);
            bank.setTarget (s, target[s]);
        }
        // The order of the operations matters. A form that is equal in algebra, such as target * k
        // + current * (1 - k), rounds differently and would fail the exact comparison.
        for (int i = 0; i < numSmoothedValues; ++i)
            current[i] = (target[i] - current[i]) * k + current[i];
        bank.step();
        for (int i = 0; i < numSmoothedValues; ++i)
            ASSERT_EQ (bank.getCurrent (i), current[i]) << "sample " << n << " slot " << i;
    }
}

TEST (SmoothingBank, FiftyMillisecondTimeConstantAndJump)
{
    const double rate = 48000.0;
    SmoothingBank bank;
    bank.setCoefficient (1.0 - std::exp (-1.0 / (0.05 * rate)));
    bank.setTarget (wetMix, 1.0);
    // 2400 steps are one time constant, which takes the value from 0 to 1 - 1/e, about 0.632.
    for (int n = 0; n < (int) (0.05 * rate); ++n)
        bank.step();
    EXPECT_NEAR (bank.getCurrent (wetMix), 1.0 - std::exp (-1.0), 1.0e-4);
    // Some 8880 steps more make 235 ms or 4.7 time constants. What is left is e^-4.7, about 0.009,
    // just inside the 1 %.
    for (int n = 0; n < (int) (0.185 * rate); ++n)
        bank.step();
    EXPECT_GT (bank.getCurrent (wetMix), 0.99) << "within 1 % after about 230 ms";

    bank.setTarget (limiterCeiling, 0.25);
    // The jump acts on the whole bank: wetMix, still about 0.009 short of its target, must land on
    // exactly 1.0 as well.
    bank.jumpToTargets();
    EXPECT_EQ (bank.getCurrent (limiterCeiling), 0.25);
    EXPECT_EQ (bank.getCurrent (wetMix), 1.0);
}

TEST (SmoothingBank, TrajectoryIsExactlyTheStepsToCome)
{
    SmoothingBank bank;
    bank.setCoefficient (1.0 - std::exp (-1.0 / (0.05 * 44100.0)));
    std::mt19937 generator (8);
    std::uniform_int_distribution<int> slot (0, numSmoothedValues - 1);
    std::uniform_real_distribution<double> value (-2.0, 2.0);

    // Rounds with fresh glides, with glides under way, and long enough to settle and idle.
    for (int round = 0; round < 40; ++round)
    {
        // The same slot can be drawn twice in a round, in which case the later target holds.
        if (round % 3 == 0)
            for (int k = 0; k < 5; ++k)
                bank.setTarget (slot (generator), value (generator));
        // Round 20 sets no target of its own, as 20 is not a multiple of 3, so its trajectories
        // start from a bank at rest. Round 21 then wakes it again.
        if (round == 20)
            for (int i = 0; i < 300000; ++i) // every glide lands and the bank idles
                bank.step();
        const int steps = 64;
        std::vector<double> expected ((size_t) (numSmoothedValues * steps));
        // The paths of all slots are taken before the first step. A trajectory call that moved the
        // bank would spoil the paths read after it and the steps below.
        for (int s = 0; s < numSmoothedValues; ++s)
            bank.trajectory (s, steps, expected.data() + s * steps);
        for (int i = 0; i < steps; ++i)
        {
            bank.step();
            for (int s = 0; s < numSmoothedValues; ++s)
                ASSERT_EQ (bank.getCurrent (s), expected[(size_t) (s * steps + i)]) << "round " << round << " step " << i << " slot " << s;
        }
    }
}

TEST (SmoothingBank, TargetsWrittenInRangesAndGroupsThatRestMatchThePlainSteps)
{
    // Whole bands written through the target array and announced as a range, as a band design
    // does, single slots of every kind, and jumps; between them glides land and groups rest.
    const double k = 1.0 - std::exp (-1.0 / (0.05 * 8000.0));
    SmoothingBank bank;
    bank.setCoefficient (k);
    double current[numSmoothedValues] {}, target[numSmoothedValues] {};

    std::mt19937 generator (17);
    std::uniform_int_distribution<int> path (0, 1), band (0, 4), slot (0, numSmoothedValues - 1), kind (0, 9);
    std::uniform_real_distribution<double> value (-2.0, 2.0);
    std::uniform_int_distribution<int> wait (0, 6000);

    for (int change = 0; change < 400; ++change)
    {
        // Of the ten kinds, 0 to 4 rewrite a band, 5 to 8 set a single slot and 9 jumps.
        const int what = kind (generator);
        if (what < 5)
        {
            const int first = eqCoefficientSlot (path (generator), band (generator), 0);
            for (int j = 0; j < 5; ++j)
                bank.targetData()[first + j] = target[first + j] = value (generator);
            // The writes above go straight into the array, so this call is what tells the bank of
            // them. It has to follow the writes and come before the next step.
            bank.targetsChanged (first, 5);
        }
        else if (what < 9)
        {
            const int s = slot (generator);
            bank.setTarget (s, target[s] = value (generator));
        }
        else
        {
            bank.jumpToTargets();
            std::copy (target, target + numSmoothedValues, current);
        }
        // The wait can be 0, so two changes may follow each other with no step between them.
        for (int n = wait (generator); n > 0; --n)
        {
            for (int i = 0; i < numSmoothedValues; ++i)
                current[i] = (target[i] - current[i]) * k + current[i];
            bank.step();
            for (int i = 0; i < numSmoothedValues; ++i)
                ASSERT_EQ (bank.getCurrent (i), current[i]) << "change " << change << " slot " << i;
        }
        // Resting as reported means exactly that no step would move the slots.
        for (int i = 0; i < numSmoothedValues; ++i)
            if (bank.isResting (i, 1))
            {
                ASSERT_EQ ((target[i] - current[i]) * k + current[i], current[i]) << "change " << change << " slot " << i;
            }
    }
}
