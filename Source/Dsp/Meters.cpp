#include "Meters.h"

namespace SLV
{
void Meters::prepare (double sampleRate) noexcept
{
    // The 0.3 s and 0.9 s times are single-precision constants.
    const double peakTime = (double) 0.3f;
    const double recoveryTime = (double) 0.9f;
    peakDecay = std::exp (-1.0 / (peakTime * sampleRate));
    gainRecovery = (1.0 - std::exp (-1.0 / (recoveryTime * sampleRate))) + 1.0;
    rmsCoefficient = 1.0 - std::exp (-1.0 / (peakTime * sampleRate));
    correlationCoefficient = rmsCoefficient;
    balanceCoefficient = 1.0 - std::exp (-1.0 / (0.5 * sampleRate));
}

void Meters::clear() noexcept
{
    for (auto& pair : peaks)
        pair[0] = pair[1] = 0.0;
    meanSquare[0] = meanSquare[1] = 0.0;
    values[expGain] = values[compGain] = values[compGainHeld] = 1.0;
    values[limGain] = values[limGainHeld] = 1.0;
    values[corr] = values[bal] = 0.0;
    publish();
}

void Meters::publish() noexcept
{
    for (int s = 0; s <= numStages; ++s)
        for (int c = 0; c < 2; ++c)
            publishedPeaks[s][c].store (peaks[s][c], std::memory_order_relaxed);
    for (int c = 0; c < 2; ++c)
        publishedMeanSquare[c].store (meanSquare[c], std::memory_order_relaxed);
    for (int i = 0; i < numValues; ++i)
        publishedValues[i].store (values[i], std::memory_order_relaxed);
}

namespace
{
    double narrowed (double x) noexcept { return (double) (float) x; }

    double levelDisplay (double level) noexcept { return narrowed ((20.0 * std::log10 (level) + 48.0) / 48.0); }

    // 0 dB of reduction reads 0, 16 dB reads 1; the final + 1 in single precision.
    double smallReductionDisplay (double gain) noexcept
    {
        return (double) (1.0f + (float) ((20.0 * std::log10 (gain) + 16.0) * -0.0625));
    }
} // namespace

double Meters::getDisplayValue (int key) const noexcept
{
    const auto load = [] (const std::atomic<double>& a) { return a.load (std::memory_order_relaxed); };

    switch (key)
    {
        case expanderLeft:   return levelDisplay (load (publishedPeaks[afterExpander][0]));
        case expanderRight:  return levelDisplay (load (publishedPeaks[afterExpander][1]));
        case expanderGainReduction:
            return (double) (1.0f - (float) ((20.0 * std::log10 (load (publishedValues[expGain])) + 48.0) / 48.0));
        case equaliserLeft:  return levelDisplay (load (publishedPeaks[afterEqualiser][0]));
        case equaliserRight: return levelDisplay (load (publishedPeaks[afterEqualiser][1]));
        case compressorLeft: return levelDisplay (load (publishedPeaks[afterCompressor][0]));
        case compressorRight: return levelDisplay (load (publishedPeaks[afterCompressor][1]));
        case compressorGainReduction: return smallReductionDisplay (load (publishedValues[compGainHeld]));
        case limiterLeft:    return levelDisplay (load (publishedPeaks[afterLimiter][0]));
        case limiterRight:   return levelDisplay (load (publishedPeaks[afterLimiter][1]));
        case limiterGainReduction: return smallReductionDisplay (load (publishedValues[limGainHeld]));
        case outputPeakLeft:  return levelDisplay (load (publishedPeaks[numStages][0]));
        case outputPeakRight: return levelDisplay (load (publishedPeaks[numStages][1]));
        case outputRmsLeft:  return narrowed ((10.0 * std::log10 (load (publishedMeanSquare[0])) + 48.0) / 48.0);
        case outputRmsRight: return narrowed ((10.0 * std::log10 (load (publishedMeanSquare[1])) + 48.0) / 48.0);
        case correlation:    return narrowed ((load (publishedValues[corr]) + 1.0) * 0.5);
        case balance:        return narrowed ((load (publishedValues[bal]) + 1.0) * 0.5);
        default:             return 0.0;
    }
}

double Meters::getGainReduction (int index) const noexcept
{
    switch (index)
    {
        case 0: return 1.0 - publishedValues[expGain].load (std::memory_order_relaxed);
        case 1: return 1.0 - publishedValues[compGain].load (std::memory_order_relaxed);
        case 2: return 1.0 - publishedValues[limGain].load (std::memory_order_relaxed);
        default: return 0.0;
    }
}
} // namespace SLV
