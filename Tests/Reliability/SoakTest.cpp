// A long run the way a busy session treats the plug-in: minutes of audio at random block
// sizes (0, 1, odd sizes up to 8192), with random automation, program changes, state restores,
// host bypass and sample-rate changes between 44.1 and 384 kHz, rendered as fast as possible.
// Every output sample must be finite; while "Power" is on, the limiter is in and its settings
// have been steady for long enough, no sample may exceed the ceiling times the make-up; the
// latency never changes; and the state saved at the end restores into a fresh instance.
//
// The seed is fixed and printed. VINTARO_SOAK_AUDIO_SECONDS shortens or lengthens the run
// (the sanitizer build uses a shorter one); VINTARO_SOAK_SEED replays another seed.

#include "ReliabilityRig.h"

#include <gtest/gtest.h>
#include <type_traits>

#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace SLV;
using namespace SLV::Reliability;

namespace
{
constexpr double defaultAudioSeconds = 300.0;
constexpr unsigned defaultSeed = 20261227u;
constexpr int maximumBlock = 8192;

double environmentNumber (const char* name, double fallback)
{
    if (const char* text = std::getenv (name))
        if (*text != 0)
            return std::atof (text);
    return fallback;
}

/** The values the ceiling check depends on, in decibels and as switches. */
struct LimiterSettings
{
    float power = 1, bypass = 0, ceiling = 1, makeUp = 0;

    bool operator== (const LimiterSettings& o) const
    {
        return power == o.power && bypass == o.bypass && ceiling == o.ceiling && makeUp == o.makeUp;
    }

    bool limiterActive() const { return power > 0.5f && bypass < 0.5f; }

    /** Ceiling times make-up as a linear gain; "LCeil" spans -30..0 dB, "MakeUp" 0..30 dB. */
    double bound() const
    {
        const double ceilingDb = -30.0 + 30.0 * (double) ceiling;
        const double makeUpDb = 30.0 * (double) makeUp;
        return std::pow (10.0, (ceilingDb + makeUpDb) / 20.0);
    }
};

struct Sizes
{
    std::mt19937& random;

    int blockSize()
    {
        const int kind = std::uniform_int_distribution<int> (0, 19) (random);
        if (kind == 0)
            return 0;
        if (kind == 1)
            return 1;
        if (kind == 2)
            return maximumBlock;
        return 2 * std::uniform_int_distribution<int> (0, maximumBlock / 2 - 1) (random) + 1;
    }

    double sampleRate()
    {
        static constexpr double common[] { 44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000 };
        if (std::uniform_int_distribution<int> (0, 4) (random) == 0)
            return std::uniform_real_distribution<double> (44100.0, 384000.0) (random);
        return common[std::uniform_int_distribution<int> (0, 7) (random)];
    }
};
} // namespace

TEST (Soak, MinutesOfAudioAtRandomSizesRatesAndSettings)
{
    const double audioSeconds = environmentNumber ("VINTARO_SOAK_AUDIO_SECONDS", defaultAudioSeconds);
    const auto seed = (unsigned) environmentNumber ("VINTARO_SOAK_SEED", defaultSeed);
    std::printf ("soak: seed %u, %.1f s of audio\n", seed, audioSeconds);
    std::mt19937 random (seed);
    Sizes sizes { random };
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    auto processor = createProcessor();
    ASSERT_TRUE (hasProductParameters (*processor));
    const auto parameters = settableParameters (*processor);
    auto* power = findParameter (*processor, "Power");
    auto* limiterBypass = findParameter (*processor, "LByp");
    auto* ceiling = findParameter (*processor, "LCeil");
    auto* makeUp = findParameter (*processor, "MakeUp");
    ASSERT_TRUE (power && limiterBypass && ceiling && makeUp);
    const auto isLimiterSetting = [&] (const juce::AudioProcessorParameter* p) {
        return p == power || p == limiterBypass || p == ceiling || p == makeUp;
    };
    const auto readLimiter = [&] {
        return LimiterSettings { power->getValue(), limiterBypass->getValue(), ceiling->getValue(), makeUp->getValue() };
    };

    std::vector<juce::MemoryBlock> savedStates { saveState (*processor) };
    juce::AudioBuffer<float> floats (2, maximumBlock);
    juce::AudioBuffer<double> doubles (2, maximumBlock);
    juce::MidiBuffer midi;

    double renderedSeconds = 0.0;
    long long checkedSamples = 0, renderedSamples = 0, blocks = 0;
    int latency = -1, segments = 0;
    double worstRatio = 0.0;

    while (renderedSeconds < audioSeconds)
    {
        // A new session segment: the host re-prepares at another rate.
        const double rate = sizes.sampleRate();
        const double segmentSeconds = std::uniform_real_distribution<double> (3.0, 10.0) (random);
        prepare (*processor, rate, maximumBlock);
        if (latency < 0)
            latency = processor->getLatencySamples();
        ASSERT_EQ (processor->getLatencySamples(), latency) << "after preparing at " << rate << " Hz";
        ++segments;

        // Samples since the limiter's settings last changed (or the chain was cleared); the
        // bound holds once the 50 ms smoothing has settled and the settled signal has come
        // through the latency.
        const long long settle = (long long) (1.5 * rate) + latency;
        long long steadyFor = 0;
        LimiterSettings limiter = readLimiter();
        double segmentRendered = 0.0;

        while (segmentRendered < segmentSeconds)
        {
            // Events between blocks. The limiter's own four settings move less often than the
            // rest, so that the ceiling is checked over long steady stretches too.
            const int event = std::uniform_int_distribution<int> (0, 999) (random);
            if (event < 200)
            {
                auto* parameter = parameters[random() % parameters.size()];
                if (parameter == power || parameter == limiterBypass)
                {
                    // Mostly back to the limiting state, so that it is not lost for good.
                    const bool limiting = unit (random) < 0.8f;
                    if (random() % 4 == 0)
                        automate (*parameter, (parameter == power) == limiting ? 1.0f : 0.0f);
                }
                else if (! isLimiterSetting (parameter) || random() % 4 == 0)
                {
                    automate (*parameter, unit (random));
                }
            }
            else if (event < 203)
                processor->setCurrentProgram ((int) (random() % (unsigned) processor->getNumPrograms()));
            else if (event < 206)
                restoreState (*processor, savedStates[random() % savedStates.size()]);
            else if (event < 211 && savedStates.size() < 16)
                savedStates.push_back (saveState (*processor));

            const auto now = readLimiter();
            if (! (now == limiter))
                steadyFor = 0;
            limiter = now;

            const int n = sizes.blockSize();
            const bool bypassed = std::uniform_int_distribution<int> (0, 49) (random) == 0;
            const bool useDoubles = (random() & 1) != 0;
            double peak = 0.0;
            long long firstChecked = settle - steadyFor; // index in this block where checking starts

            // One block in either sample type; every sample must be finite, and the peak counts
            // from where the settings have been steady long enough.
            const auto render = [&] (auto& storage) {
                using Sample = std::remove_pointer_t<decltype (storage.getWritePointer (0))>;
                juce::AudioBuffer<Sample> block (storage.getArrayOfWritePointers(), 2, n);
                fillNoise (block, random);
                bypassed ? processor->processBlockBypassed (block, midi) : processor->processBlock (block, midi);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < n; ++i)
                    {
                        const double s = block.getSample (c, i);
                        ASSERT_TRUE (std::isfinite (s)) << "block " << blocks << ", channel " << c << ", sample " << i;
                        if (i >= firstChecked)
                            peak = std::max (peak, std::abs (s));
                    }
            };

            if (useDoubles)
                render (doubles);
            else
                render (floats);
            if (::testing::Test::HasFatalFailure())
                return;

            ASSERT_EQ (processor->getLatencySamples(), latency);

            // A bypassed block passes the delayed input, which the limiter never saw; it is not
            // checked and not counted as settling time, but it does not disturb the settled
            // chain, whose own output is limited again from the next block on.
            if (bypassed)
            {
            }
            else if (! limiter.limiterActive())
            {
                steadyFor = 0;
            }
            else
            {
                if (firstChecked < n)
                {
                    checkedSamples += n - std::max (0LL, firstChecked);
                    const double ratio = peak / limiter.bound();
                    worstRatio = std::max (worstRatio, ratio);
                    ASSERT_LE (peak, limiter.bound() * (1.0 + 1.0e-5))
                        << "block " << blocks << " at " << rate << " Hz: ceiling " << (-30.0 + 30.0 * limiter.ceiling)
                        << " dB, make-up " << 30.0 * limiter.makeUp << " dB";
                }
                steadyFor += n;
            }

            segmentRendered += n / rate;
            renderedSamples += n;
            ++blocks;
        }
        renderedSeconds += segmentRendered;
    }

    std::printf ("soak: %d segments, %lld blocks, %lld samples, %.1f s of audio; %lld samples checked "
                 "against the ceiling, highest peak %.6f of the bound\n",
                 segments, blocks, renderedSamples, renderedSeconds, checkedSamples, worstRatio);
    EXPECT_GT (checkedSamples, renderedSamples / 10) << "too little steady limiting to check";

    // The state at the end restores into a fresh instance to the same values.
    const auto finalValues = parameterValues (*processor);
    const auto finalState = saveState (*processor);
    auto fresh = createProcessor();
    restoreState (*fresh, finalState);
    const auto restored = parameterValues (*fresh);
    for (const auto& [id, value] : finalValues)
    {
        if (isOutputParameterId (id))
            continue;
        ASSERT_EQ (restored.count (id), 1u) << id;
        EXPECT_NEAR (restored.at (id), value, 1.0e-6f) << id;
    }
}
