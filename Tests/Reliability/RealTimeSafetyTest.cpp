// The audio thread must never take memory or wait for a lock: a host runs it against a
// deadline, and a page fault or a lock held by the message thread makes the output drop out.
// Every check counts what the calling thread did (AudioThreadProbe) while it ran one
// operation of the audio thread's work, after preparation.

#include "AudioThreadProbe.h"
#include "ReliabilityRig.h"

#include "Equaliser.h"
#include "SmoothedValueSlots.h"
#include "VintaroDsp.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace SLV;
using namespace SLV::Reliability;

namespace
{
constexpr int blockSize = 512;
constexpr int numBlocks = 40;

::testing::AssertionResult touchesNothing (const ThreadActivity& a, bool locksAllowed = false)
{
    if (a.allocations == 0 && a.deallocations == 0 && (locksAllowed || a.waitingLocks == 0))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a.allocations << " allocation(s), " << a.deallocations
                                         << " deallocation(s), " << a.waitingLocks << " waiting lock(s)";
}

/** The process-wide tables that the first use of a transform size creates once (the
    kernel's transform factors) are made by a throwaway instance, so the instance under test
    meets the state every block after the first one in a host process meets. */
void warmProcessWideTables (double sampleRate)
{
    auto processor = createProcessor();
    prepare (*processor, sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < 16; ++i)
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
    }
}

/** The locks that the framework's own parameter notifications take when the push publishes
    the three gain-reduction values (beginChangeGesture, setValueNotifyingHost, endChangeGesture
    on each). The push may take these and nothing else. */
long frameworkNotificationLocks (juce::AudioProcessor& processor)
{
    ScopedActivity activity;
    for (auto* output : outputParameters (processor))
        automate (*output, output->getValue());
    return activity.finish().waitingLocks;
}

enum class Operation { processFloat, processDouble, bypassFloat, bypassDouble };

struct BlockCase
{
    const char* name;
    Operation operation;
    bool moveEveryParameter;
    double sampleRate;
    /** A host's change of "MGain" arrives on the audio thread ahead of each block, so the gain
        link moves "SGain" there and marks it for the message thread's notice. */
    bool moveLinkedGain = false;
};

void PrintTo (const BlockCase& c, std::ostream* os) { *os << c.name; }

class AudioThreadBlock : public ::testing::TestWithParam<BlockCase> {};
} // namespace

TEST (AudioThreadProbe, SeesHeapAndLocksOfTheCallingThreadOnly)
{
    ASSERT_TRUE (isHeapCountingActive());

    ScopedActivity activity;
    {
        auto vector = std::make_unique<std::vector<int>> (100);
        std::mutex mutex;
        std::lock_guard<std::mutex> lock (mutex);
        juce::CriticalSection section;
        const juce::ScopedLock scoped (section);
        // Stored through a volatile pointer: the optimiser may drop an allocation whose
        // pointer nobody sees.
        void* volatile raw = std::malloc (16);
        std::free (raw);
    }
    const auto mine = activity.finish();
    EXPECT_GE (mine.allocations, 3);
    EXPECT_GE (mine.deallocations, 3);
    EXPECT_GE (mine.waitingLocks, 2);

    ScopedActivity quiet;
    std::thread ([] { auto v = std::make_unique<std::vector<int>> (100); std::mutex m; m.lock(); m.unlock(); }).join();
    // Starting a thread allocates on this thread; what the other thread does is not counted here.
    EXPECT_EQ (quiet.finish().waitingLocks, 0);
}

TEST_P (AudioThreadBlock, TakesNoMemoryAndWaitsForNoLock)
{
    const auto& c = GetParam();
    warmProcessWideTables (c.sampleRate);

    auto processor = createProcessor();
    prepare (*processor, c.sampleRate, blockSize);

    juce::AudioBuffer<float> floats (2, blockSize);
    juce::AudioBuffer<double> doubles (2, blockSize);
    juce::MidiBuffer midi;
    std::mt19937 random (1234);
    std::uniform_real_distribution<float> value (0.0f, 1.0f);
    const auto parameters = settableParameters (*processor);
    const long allowedLocks = frameworkNotificationLocks (*processor);
    auto* linkedGain = findParameter (*processor, "MGain");
    ASSERT_NE (linkedGain, nullptr);

    for (int block = 0; block < numBlocks; ++block)
    {
        fillNoise (floats, random);
        fillNoise (doubles, random);
        if (c.moveEveryParameter)
            for (auto* parameter : parameters)
                parameter->setValueNotifyingHost (value (random)); // the host's move; the push takes it

        if (c.moveLinkedGain)
        {
            // The link moves the partner inside the framework's notifications (whose locks
            // are theirs) and marks it: nothing of its own may allocate.
            ScopedActivity moving;
            linkedGain->setValueNotifyingHost (value (random));
            const auto moved = moving.finish();
            ASSERT_EQ (moved.allocations + moved.deallocations, 0) << "link move, block " << block;
        }

        ScopedActivity activity;
        switch (c.operation)
        {
            case Operation::processFloat:  processor->processBlock (floats, midi); break;
            case Operation::processDouble: processor->processBlock (doubles, midi); break;
            case Operation::bypassFloat:   processor->processBlockBypassed (floats, midi); break;
            case Operation::bypassDouble:  processor->processBlockBypassed (doubles, midi); break;
        }
        const auto done = activity.finish();

        ASSERT_TRUE (touchesNothing (done, true)) << "block " << block;
        // A moving equaliser band redesigns its path under that path's spectrum lock, which the
        // kernel step only ever tries; everything else may wait only inside the framework's
        // notifications of the three gain-reduction values.
        if (! c.moveEveryParameter)
        {
            ASSERT_LE (done.waitingLocks, allowedLocks) << "block " << block;
        }
    }

    if (c.moveLinkedGain)
    {
        // The partners stayed marked through every block above; the message thread now tells
        // the host of the partner, which shows that they were.
        struct PartnerNotice : juce::AudioProcessorListener
        {
            int told = -1, partner = -1;
            void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
            {
                if (index == partner)
                    told = index;
            }
            void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        } host;
        host.partner = findParameter (*processor, "SGain")->getParameterIndex();
        processor->addListener (&host);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        processor->removeListener (&host);
        EXPECT_EQ (host.told, host.partner);
    }
}

INSTANTIATE_TEST_SUITE_P (
    RealTimeSafety, AudioThreadBlock,
    ::testing::Values (
        BlockCase { "FloatBlocks", Operation::processFloat, false, 48000.0 },
        BlockCase { "DoubleBlocks", Operation::processDouble, false, 48000.0 },
        BlockCase { "FloatBlocksAt384k", Operation::processFloat, false, 384000.0 },
        BlockCase { "BypassedFloatBlocks", Operation::bypassFloat, false, 48000.0 },
        BlockCase { "BypassedDoubleBlocks", Operation::bypassDouble, false, 48000.0 },
        BlockCase { "FloatBlocksWithMovedPartnersMarked", Operation::processFloat, false, 48000.0, true },
        BlockCase { "BypassedDoubleBlocksWithMovedPartnersMarked", Operation::bypassDouble, false, 48000.0, true },
        BlockCase { "FloatBlocksEveryParameterMoving", Operation::processFloat, true, 48000.0 },
        BlockCase { "DoubleBlocksEveryParameterMoving", Operation::processDouble, true, 44100.0 },
        BlockCase { "FloatBlocksEveryParameterMovingAt192k", Operation::processFloat, true, 192000.0 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// The editor's meter timer reads all 17 keys every 41 ms on the message thread; a read that
// allocated or waited would stall the user interface against the audio thread.
TEST (RealTimeSafety, MeterReadsTakeNoMemoryAndNoLock)
{
    auto processor = createProcessor();
    prepare (*processor, 48000.0, blockSize);

    // The processor's own signal processor where the editor can reach it, otherwise one driven
    // through the same interface.
    std::unique_ptr<VintaroDsp> own;
    const BaseDsp* dsp = findDsp (*processor);
    if (dsp == nullptr)
    {
        auto* base = dynamic_cast<BaseProcessor*> (processor.get());
        ASSERT_NE (base, nullptr);
        own = std::make_unique<VintaroDsp> (*base);
        own->prepare (48000.0, blockSize, 2, 2);
        dsp = own.get();
    }

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::mt19937 random (99);
    for (int block = 0; block < 20; ++block)
    {
        fillNoise (buffer, random);
        if (own != nullptr)
            own->process (blockSize, buffer.getArrayOfReadPointers(), buffer.getArrayOfWritePointers());
        else
            processor->processBlock (buffer, midi);

        ScopedActivity activity;
        double sum = 0.0;
        for (int key = 0; key < meterKeyCount; ++key)
            sum += dsp->getMeterValue (key);
        ASSERT_TRUE (touchesNothing (activity.finish())) << "block " << block;
        EXPECT_TRUE (std::isfinite (sum));
    }
}

// The signal processor's own calls, each on its own: the band design inside setParameter may
// wait for a path's spectrum lock; nothing else may wait, and nothing allocates.
TEST (RealTimeSafety, SignalProcessorCallsTakeNoMemory)
{
    auto processor = createProcessor();
    auto* base = dynamic_cast<BaseProcessor*> (processor.get());
    ASSERT_NE (base, nullptr);
    warmProcessWideTables (96000.0);

    VintaroDsp dsp (*base);
    dsp.prepare (96000.0, blockSize, 2, 2);

    juce::AudioBuffer<float> floats (2, blockSize);
    juce::AudioBuffer<double> doubles (2, blockSize);
    std::mt19937 random (7);
    std::uniform_real_distribution<float> value (0.0f, 1.0f);

    for (int block = 0; block < numBlocks; ++block)
    {
        fillNoise (floats, random);
        fillNoise (doubles, random);

        ScopedActivity pushing;
        for (const auto& info : Parameters::table)
        {
            const int choices = Parameters::numChoices (info);
            const float v = value (random);
            dsp.setParameter (info.index, choices > 0 ? (float) std::min ((int) (v * (float) choices), choices - 1) : v);
        }
        ASSERT_TRUE (touchesNothing (pushing.finish(), true)) << "setParameter, block " << block;

        ScopedActivity processing;
        dsp.process (blockSize, floats.getArrayOfReadPointers(), floats.getArrayOfWritePointers());
        dsp.process (blockSize, doubles.getArrayOfReadPointers(), doubles.getArrayOfWritePointers());
        dsp.processBypassed (blockSize, floats.getArrayOfReadPointers(), floats.getArrayOfWritePointers());
        dsp.processBypassed (blockSize, doubles.getArrayOfReadPointers(), doubles.getArrayOfWritePointers());
        double outputs = 0.0;
        for (int index = 0; index < Parameters::numOutputParameters; ++index)
            outputs += dsp.getOutputValue (index);
        ASSERT_TRUE (touchesNothing (processing.finish())) << "processing, block " << block;
        EXPECT_TRUE (std::isfinite (outputs));
    }
}

// While the band design on another thread holds a path's spectrum lock, the per-sample kernel
// step and the filter must carry on: they only try the lock.
TEST (RealTimeSafety, KernelStepDoesNotWaitForAHeldSpectrumLock)
{
    Equaliser equaliser;
    equaliser.prepareSizes (48000.0, 2);
    equaliser.clearState();

    std::array<double, numSmoothedValues> current {}, target {};
    for (int path = 0; path < 2; ++path)
        for (int band = 0; band < 5; ++band)
            equaliser.designBand (path, band, false, 0.8f, &target[(size_t) eqCoefficientSlot (path, band, 0)]);
    current = target;

    std::atomic<bool> held { false }, release { false };
    std::thread holder ([&] {
        std::scoped_lock both (equaliser.getSpectrumLock (0), equaliser.getSpectrumLock (1));
        held = true;
        while (! release)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    });
    while (! held)
        std::this_thread::yield();

    auto run = std::async (std::launch::async, [&] {
        ScopedActivity activity;
        double in[2] { 0.25, -0.25 }, out[2] {};
        for (int i = 0; i < 48000; ++i)
        {
            equaliser.advanceKernels();
            equaliser.process (in, out, current.data(), target.data());
        }
        return activity.finish();
    });

    const bool finished = run.wait_for (std::chrono::seconds (20)) == std::future_status::ready;
    release = true;
    holder.join();
    ASSERT_TRUE (finished) << "the kernel step waited for the spectrum lock";
    EXPECT_TRUE (touchesNothing (run.get()));
}
