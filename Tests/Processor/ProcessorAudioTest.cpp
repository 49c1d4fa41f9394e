// The product processor with its real signal processor: reported latency, the host bypass
// delaying by exactly that latency, and no heap use on the audio thread.

#include "AllocationCounter.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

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
