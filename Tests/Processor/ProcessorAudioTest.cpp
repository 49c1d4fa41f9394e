// The product processor with its real signal processor: reported latency, the host bypass
// delaying by exactly that latency, no heap use on the audio thread, and extreme samples and
// ceiling moves as a host sends them.

#include "AllocationCounter.h"
#include "ProcessorTestSupport.h"
#include "VintaroDsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace SLV
{
namespace
{
// Feeds test signals into a processor that keeps its real signal processor and checks what comes
// out. Impulses show where audio reappears, through the bypass and through normal processing, and
// that position must agree with the reported latency. Preparation has to come first, because
// before it the reported latency is 0 and the bypass hands audio straight through. The allocation
// test runs warm-up blocks before it counts, and a separate test proves that the counter registers
// allocations at all.
constexpr int latency = 2689;

/** Runs an impulse through the bypass in blocks and returns where it comes out per channel. */
template <typename Sample>
std::vector<int> bypassedImpulsePosition (juce::AudioProcessor& processor, int blockSize, int total)
{
    // -1 stands for no output yet. A channel that stays silent returns it and so fails the
    // caller's comparison.
    std::vector<int> found (2, -1);
    juce::AudioBuffer<Sample> buffer (2, blockSize);
    juce::MidiBuffer midi;

    // Runs whole blocks, so the end may pass the total: 4096 samples in blocks of 300 take 14
    // blocks, which is 4200 samples.
    for (int start = 0; start < total; start += blockSize)
    {
        buffer.clear();
        if (start == 0)
        {
            // Only the first block carries input, so anything in later blocks comes out of the
            // delay. The channels differ in size and sign so that a swap would show.
            buffer.setSample (0, 0, (Sample) 1);
            buffer.setSample (1, 0, (Sample) -0.5);
        }

        processor.processBlockBypassed (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                if (buffer.getSample (c, i) != 0)
                {
                    EXPECT_EQ (found[(size_t) c], -1) << "more than one sample out";
                    EXPECT_EQ ((double) buffer.getSample (c, i), c == 0 ? 1.0 : -0.5);
                    // Position in the whole stream: sample 2689 is i = 129 of the block starting
                    // at 2560 with blocks of 512, and i = 289 of the one starting at 2400 with
                    // blocks of 300.
                    found[(size_t) c] = start + i;
                }
    }

    return found;
}

TEST (ProcessorAudio, ReportsTheSignalProcessorsLatencyAfterPreparation)
{
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        VintaroProcessor processor;
        EXPECT_EQ (processor.getLatencySamples(), 0);
        Testing::prepare (processor, rate, 512);
        EXPECT_EQ (processor.getLatencySamples(), latency) << rate;
        EXPECT_EQ (processor.dsp->latencySamples, latency);
    }
}

TEST (ProcessorAudio, HostBypassDelaysByExactlyTheLatency)
{
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        VintaroProcessor processor;
        Testing::prepare (processor, rate, 512);

        const std::vector<int> expected { latency, latency };
        EXPECT_EQ (bypassedImpulsePosition<float> (processor, 512, 4 * 1024), expected) << rate;

        // The run before sent 4096 samples through, more than the latency, so its impulse is
        // already out. This run covers the double overload and another block size.
        Testing::prepare (processor, rate, 300);
        EXPECT_EQ (bypassedImpulsePosition<double> (processor, 300, 4 * 1024), expected) << rate;
    }
}

TEST (ProcessorAudio, BypassBeforePreparationPassesAudioUnchanged)
{
    VintaroProcessor processor;
    juce::AudioBuffer<float> buffer (2, 64);
    for (int i = 0; i < 64; ++i)
    {
        buffer.setSample (0, i, std::sin (0.1f * (float) i));
        buffer.setSample (1, i, 0.25f);
    }
    // The bypass works in place, so the comparison needs its own copy of the input.
    const juce::AudioBuffer<float> original (buffer);
    juce::MidiBuffer midi;

    processor.processBlockBypassed (buffer, midi);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ (buffer.getSample (c, i), original.getSample (c, i));
}

TEST (ProcessorAudio, ProcessingAndPushTakeNoHeapMemory)
{
    VintaroProcessor processor;
    Testing::prepare (processor, 44100.0, 256);

    juce::AudioBuffer<float> floats (2, 256);
    juce::AudioBuffer<double> doubles (2, 256);
    floats.clear();
    doubles.clear();
    juce::MidiBuffer midi;

    // The first blocks may build tables that live for the rest of the process.
    for (int i = 0; i < 4; ++i)
    {
        processor.processBlock (floats, midi);
        processor.processBlock (doubles, midi);
    }

    // The counter exists only around the call, so the parameter moves and preparations made
    // outside it may allocate without being counted.
    auto countBlock = [&] (auto&& run)
    {
        const Testing::ScopedAllocationCounter counter;
        run();
        return counter.count();
    };

    // Moves of linked and unlinked parameters and a link switch, pushed in the next block.
    Testing::set (processor, "MHiShlf", 0.7f);
    Testing::set (processor, "CompThr", 0.3f);
    Testing::set (processor, "HgBndLnk", 0.0f);
    Testing::set (processor, "EQ Mode", 0.0f);
    EXPECT_EQ (countBlock ([&] { processor.processBlock (floats, midi); }), 0);

    Testing::set (processor, "L/R|M/S", 1.0f);
    EXPECT_EQ (countBlock ([&] { processor.processBlock (doubles, midi); }), 0);

    EXPECT_EQ (countBlock ([&] { processor.processBlockBypassed (floats, midi); }), 0);
    EXPECT_EQ (countBlock ([&] { processor.processBlockBypassed (doubles, midi); }), 0);

    // A forced push after a change of rate (same transform size at both rates).
    Testing::prepare (processor, 48000.0, 256);
    EXPECT_EQ (countBlock ([&] { processor.processBlock (floats, midi); }), 0);
}

TEST (ProcessorAudio, TheCounterSeesAllocations)
{
    // Control for the zero counts above: a counter that saw nothing would let them pass. The lower
    // bound leaves open how many allocations the string makes.
    const Testing::ScopedAllocationCounter counter;
    const auto text = juce::String::repeatedString ("ab", 1000);
    EXPECT_GE (counter.count(), 1);
    EXPECT_EQ (text.length(), 2000);
}
} // namespace
} // namespace SLV

namespace SLV
{
namespace
{
TEST (ProcessorAudio, ProcessedAudioPeaksExactlyOneLatencyLater)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        VintaroProcessor processor;
        Testing::prepare (processor, rate, 512);

        juce::AudioBuffer<double> buffer (2, 512);
        juce::MidiBuffer midi;
        int peakAt[2] { -1, -1 };
        double peak[2] { 0.0, 0.0 };

        for (int start = 0; start < 8 * 512; start += 512)
        {
            buffer.clear();
            if (start == 0)
            {
                buffer.setSample (0, 0, 0.5);
                buffer.setSample (1, 0, -0.25);
            }

            processor.processBlock (buffer, midi);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    if (std::abs (buffer.getSample (c, i)) > std::abs (peak[c]))
                    {
                        // Keeps the signed value, so an inverted output fails below. The strict
                        // comparison keeps the earliest of equal peaks.
                        peak[c] = buffer.getSample (c, i);
                        peakAt[c] = start + i;
                    }
        }

        EXPECT_EQ (peakAt[0], processor.getLatencySamples()) << rate;
        EXPECT_EQ (peakAt[1], processor.getLatencySamples()) << rate;
        // Normal processing gets a tolerance, while the bypass test demands exact samples.
        EXPECT_NEAR (peak[0], 0.5, 0.01) << rate;
        EXPECT_NEAR (peak[1], -0.25, 0.01) << rate;
    }
}
} // namespace
} // namespace SLV

// Extreme samples and ceiling moves as a host plays them: parameters set between blocks
// through the host's calls, audio through processBlock.
namespace SLV
{
namespace
{
/** A -18 dBFS sine, 4 s at 48 kHz in 512-sample blocks, with the left sample at 0.5 s set to
    spike (none when it is 0), played after the given normalised settings. Fails the test at
    the first output sample, output value or meter value that is not finite; returns the left
    and right output. */
template <typename Sample>
std::vector<double> playWithSpike (const std::vector<std::pair<const char*, float>>& settings, double spike)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    VintaroProcessor processor;
    Testing::prepare (processor, rate, blockSize);
    for (const auto& [id, normalised] : settings)
        Testing::set (processor, id, normalised);

    const int total = (int) (4.0 * rate), spikeAt = (int) (0.5 * rate);
    std::vector<double> out;
    out.reserve ((size_t) total * 2);
    juce::AudioBuffer<Sample> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < total; start += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto x = (Sample) (0.125 * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (start + i) / rate));
            buffer.setSample (0, i, start + i == spikeAt && spike != 0.0 ? (Sample) spike : x);
            buffer.setSample (1, i, x);
        }
        processor.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const double y = (double) buffer.getSample (c, i);
                if (! std::isfinite (y))
                {
                    ADD_FAILURE() << "output sample " << start + i << " is not finite";
                    return out;
                }
                out.push_back (y);
            }
        for (int index = 0; index < 3; ++index)
            if (! std::isfinite (processor.dsp->getOutputValue (index)))
            {
                ADD_FAILURE() << "gain reduction " << index << " is not finite after sample " << start;
                return out;
            }
        // What the editor's meters read: levels, reductions, correlation and balance.
        for (int key = 0; key < numMeterKeys; ++key)
            if (! std::isfinite (processor.dsp->getMeterValue (key)))
            {
                ADD_FAILURE() << "meter " << key << " is not finite after sample " << start;
                return out;
            }
    }
    return out;
}

TEST (ProcessorAudio, OneHugeFiniteSampleFromTheHostIsHeldAtTheBound)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> settings;
    };
    // Every release at its minimum, so that 3 s later the output is the clean run's again.
    const std::vector<std::pair<const char*, float>> fastReleases { { "LRel", 0.0f }, { "Release", 0.0f }, { "CompRel", 0.0f } };
    auto with = [&] (std::vector<std::pair<const char*, float>> more) {
        more.insert (more.begin(), fastReleases.begin(), fastReleases.end());
        return more;
    };
    const Case cases[] {
        { "FIR, power on", with ({ { "CompThr", 0.5f }, { "CompRtio", 0.4f } }) },
        { "IIR, power on", with ({ { "EQ Mode", 0.0f }, { "MMidBand", 0.7f } }) },
        { "FIR, power off", with ({ { "Power", 0.0f } }) },
        { "IIR, power off", with ({ { "EQ Mode", 0.0f }, { "Power", 0.0f } }) },
        { "limiter bypassed, path gain +30 dB", with ({ { "LByp", 1.0f }, { "MGain", 1.0f }, { "SGain", 1.0f } }) },
    };
    const double bound = VintaroDsp::inputBound;
    for (const auto& c : cases)
        for (int bits : { 32, 64 })
            for (double spike : { std::numeric_limits<double>::max(), -(double) std::numeric_limits<float>::max() })
            {
                if (bits == 32 && std::abs (spike) > std::numeric_limits<float>::max())
                    spike = std::numeric_limits<float>::max(); // the largest a 32-bit host can send
                SCOPED_TRACE (testing::Message() << c.name << ", " << bits << "-bit, " << spike);
                const auto play = [&] (double s) {
                    return bits == 32 ? playWithSpike<float> (c.settings, s) : playWithSpike<double> (c.settings, s);
                };
                const auto out = play (spike), held = play (spike > 0 ? bound : -bound), clean = play (0.0);
                ASSERT_EQ (out.size(), clean.size());
                EXPECT_TRUE (out == held) << "the sample is taken as the bound";

                // 3 s after the sample, within 0.1 dB of the clean run's level.
                double peak = 0.0, worst = 0.0;
                for (size_t i = (size_t) (3.5 * 48000.0) * 2; i < out.size(); ++i)
                {
                    peak = std::max (peak, std::abs (clean[i]));
                    worst = std::max (worst, std::abs (out[i] - clean[i]));
                }
                EXPECT_LE (worst, (std::pow (10.0, 0.1 / 20.0) - 1.0) * peak);
            }
}

/** The limiter's ceiling for a normalised "LCeil". */
double ceilingOf (float normalised) { return std::pow (10.0, (30.0 * (double) normalised - 30.0) / 20.0); }

TEST (ProcessorAudio, TheHostMovingTheCeilingNeitherDipsAQuietSineNorLetsPeaksOver)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    const int total = (int) (6.0 * rate);

    // The ceiling the host sets for the block starting at a sample: 0 dB and -30 dB in turn
    // from 1 s on, with -15 dB and -6 dB between them.
    const float steps[] { 0.0f, 1.0f, 0.5f, 0.0f, 0.8f, 1.0f, 0.0f };
    const auto ceilingFor = [&] (int start, bool moving) {
        const int step = start / (int) (0.7 * rate);
        return ! moving || start < (int) rate ? 1.0f : steps[(size_t) step % std::size (steps)];
    };

    for (bool loud : { false, true })
    {
        SCOPED_TRACE (loud ? "loud noise" : "-40 dBFS sine");
        std::vector<double> outputs[2], largest[2]; // moving, still: left, larger magnitude of both
        std::vector<double> ceilings;   // per sample, as the smoothing takes it there
        for (int run = 0; run < 2; ++run)
        {
            const bool moving = run == 0;
            VintaroProcessor processor;
            Testing::prepare (processor, rate, blockSize);
            juce::AudioBuffer<double> buffer (2, blockSize);
            juce::MidiBuffer midi;
            juce::Random random (7);
            const double k = 1.0 - std::exp (-1.0 / (0.05 * rate));
            double ceiling = 1.0;
            for (int start = 0; start < total; start += blockSize)
            {
                const float v = ceilingFor (start, moving);
                Testing::set (processor, "LCeil", v);
                for (int i = 0; i < blockSize; ++i)
                {
                    const double t = (double) (start + i) / rate;
                    const double x = loud ? 2.0 * (random.nextDouble() - 0.5) * (random.nextInt (50) == 0 ? 3.0 : 1.0)
                                          : 0.01 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * t);
                    buffer.setSample (0, i, x);
                    buffer.setSample (1, i, loud ? 2.0 * (random.nextDouble() - 0.5) : x);
                    if (moving)
                    {
                        ceiling += (ceilingOf (v) - ceiling) * k;
                        ceilings.push_back (ceiling);
                    }
                }
                processor.processBlock (buffer, midi);
                for (int i = 0; i < blockSize; ++i)
                {
                    outputs[run].push_back (buffer.getSample (0, i));
                    largest[run].push_back (std::max (std::abs (buffer.getSample (0, i)), std::abs (buffer.getSample (1, i))));
                }
            }
        }

        if (loud)
        {
            // Each sample leaves under the ceiling it entered the limiter with, 1152 samples
            // earlier (the make-up is 0 dB).
            double worst = 0.0;
            for (size_t i = 1152; i < outputs[0].size(); ++i)
                worst = std::max (worst, largest[0][i] / ceilings[i - 1152]);
            EXPECT_LE (worst, 1.0 + 1.0e-9);
            EXPECT_GT (worst, 0.9);
        }
        else
        {
            // Both ceilings are above the sine: every 50 ms of it within 0.2 dB of the still run.
            const size_t window = (size_t) (0.05 * rate);
            double worst = 0.0;
            for (size_t start = (size_t) (0.5 * rate); start + window <= outputs[0].size(); start += window)
            {
                double moved = 0.0, still = 0.0;
                for (size_t i = start; i < start + window; ++i)
                {
                    moved += outputs[0][i] * outputs[0][i];
                    still += outputs[1][i] * outputs[1][i];
                }
                worst = std::max (worst, std::abs (10.0 * std::log10 (moved / still)));
            }
            EXPECT_LE (worst, 0.2) << "dB";
        }
    }
}
} // namespace
} // namespace SLV
