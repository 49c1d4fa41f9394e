#pragma once

namespace SLV
{
/** Slots of the signal processor's smoothed values, each following its target with a 50 ms
    one-pole step every sample. */
enum SmoothedValue : int
{
    wetMix = 0,
    firAmount = 1,
    inputMatrix00 = 2,
    inputMatrix01 = 3,
    inputMatrix10 = 4,
    inputMatrix11 = 5,
    outputMatrix00 = 6,
    outputMatrix01 = 7,
    outputMatrix10 = 8,
    outputMatrix11 = 9,
    eqCoefficients = 10, ///< path p, band k, coefficient j (b0, b1, a1, b2, a2) at 10 + 25p + 5k + j
    pathGain0 = 60,
    pathGain1 = 61,
    expanderRatio = 62,
    expanderThreshold = 63,
    expanderBypass = 64,
    compressorThreshold = 65,
    compressorSlope = 66,
    compressorMakeUp = 67,
    compressorBypass = 68,
    limiterInputGain = 69,
    limiterCeiling = 70,
    outputMakeUp = 71,
    limiterBypass = 72,
    numSmoothedValues = 73
};

/** Slot of coefficient j (0 b0, 1 b1, 2 a1, 3 b2, 4 a2) of band k of path p. */
constexpr int eqCoefficientSlot (int path, int band, int j) noexcept
{
    return eqCoefficients + 25 * path + 5 * band + j;
}
} // namespace SLV
