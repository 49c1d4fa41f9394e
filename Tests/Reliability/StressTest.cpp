// Everything a host does at once, for a few seconds: one thread processes audio blocks (as the
// wrapper does, under the processor's callback lock), one automates parameters, one applies
// programs, one saves and restores states, and the message thread's timer reads every meter.
// Built to run under ThreadSanitizer, which reports any unsynchronised access; in other builds
// it still checks that nothing crashes and the output stays finite.

#include "ReliabilityRig.h"

#include <gtest/gtest.h>
#include <limits>

#include <atomic>
#include <cmath>
#include <thread>

using namespace SLV;
using namespace SLV::Reliability;

namespace
{
constexpr int stressMilliseconds = 3000;
constexpr int blockSize = 256;

/** The editor's meter timer, on the message thread. */
class MeterReader : public juce::Timer
{
public:
    MeterReader (juce::AudioProcessor& p, const BaseDsp* d) : processor (p), dsp (d) {}

    void timerCallback() override
    {
        // A level meter read after a prepare and before the first processed sample gives minus
        // infinity (a level of exactly 0), which the meters show as empty; anything else must be
        // a finite number.
        if (dsp != nullptr)
            for (int key = 0; key < meterKeyCount; ++key)
            {
                const double value = dsp->getMeterValue (key);
                finite = finite && (std::isfinite (value) || value == -std::numeric_limits<double>::infinity());
            }
        for (auto* output : outputParameters (processor))
            finite = finite && std::isfinite (output->getValue());
        latencySeen = processor.getLatencySamples();
        ++reads;
    }

    juce::AudioProcessor& processor;
    const BaseDsp* dsp;
    bool finite = true;
    int latencySeen = 0;
    long reads = 0;
};
} // namespace

TEST (ThreadStress, AudioAutomationProgramsStatesAndMetersAtOnce)
{
    auto processor = createProcessor();
    prepare (*processor, 48000.0, blockSize);
    const int latency = processor->getLatencySamples();
    const auto parameters = settableParameters (*processor);
    const auto firstState = saveState (*processor);

    std::atomic<bool> stop { false }, outputFinite { true };
    std::atomic<long> blocks { 0 }, moves { 0 }, programChanges { 0 }, stateRounds { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> floats (2, blockSize);
        juce::AudioBuffer<double> doubles (2, blockSize);
        juce::MidiBuffer midi;
        std::mt19937 random (1);
        for (long n = 0; ! stop; ++n)
        {
            const juce::ScopedLock lock (processor->getCallbackLock());
            if (n % 4 == 1)
            {
                fillNoise (doubles, random);
                processor->processBlock (doubles, midi);
                outputFinite = outputFinite && std::isfinite (doubles.getMagnitude (0, blockSize));
            }
            else
            {
                fillNoise (floats, random);
                if (n % 16 == 7)
                    processor->processBlockBypassed (floats, midi);
                else
                    processor->processBlock (floats, midi);
                outputFinite = outputFinite && std::isfinite (floats.getMagnitude (0, blockSize));
            }
            ++blocks;
        }
    });

    std::thread automation ([&] {
        std::mt19937 random (2);
        std::uniform_real_distribution<float> value (0.0f, 1.0f);
        while (! stop && ! parameters.empty())
        {
            automate (*parameters[random() % parameters.size()], value (random));
            ++moves;
        }
    });

    std::thread programs ([&] {
        std::mt19937 random (3);
        while (! stop)
        {
            const int count = juce::jmax (1, processor->getNumPrograms());
            processor->setCurrentProgram ((int) (random() % (unsigned) count));
            (void) processor->getProgramName (processor->getCurrentProgram());
            ++programChanges;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    std::thread states ([&] {
        juce::MemoryBlock saved = firstState;
        while (! stop)
        {
            auto now = saveState (*processor);
            restoreState (*processor, stateRounds % 3 == 0 ? firstState : saved);
            saved = std::move (now);
            ++stateRounds;
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
        }
    });

    MeterReader meters (*processor, findDsp (*processor));
    meters.startTimer (10);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (stressMilliseconds);
    meters.stopTimer();

    stop = true;
    for (auto* t : { &audio, &automation, &programs, &states })
        t->join();

    std::printf ("stress: %ld blocks, %ld automation moves, %ld program changes, %ld state rounds, %ld meter reads\n",
                 blocks.load(), moves.load(), programChanges.load(), stateRounds.load(), meters.reads);

    EXPECT_TRUE (outputFinite);
    EXPECT_TRUE (meters.finite);
    EXPECT_EQ (meters.latencySeen, latency);
    EXPECT_GT (blocks.load(), 20);
    EXPECT_GT (programChanges.load(), 20);
    EXPECT_GT (stateRounds.load(), 20);
    EXPECT_GT (meters.reads, 20);
}

// A link moves its partner from inside the first parameter's change notification, which the
// framework sends under that parameter's listener lock; the partner's notification takes the
// partner's lock. Two threads moving the two parameters of one link at the same time (the
// editor on the message thread, automation on the host's thread) then take the two locks in
// opposite orders. Neither may wait for the other for good.
TEST (ThreadStress, BothParametersOfALinkMovedFromTwoThreads)
{
    auto processor = createProcessor();
    prepare (*processor, 48000.0, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi); // the push switches the links to their defaults

    auto* mid = findParameter (*processor, "MGain");
    auto* side = findParameter (*processor, "SGain");
    ASSERT_TRUE (mid != nullptr && side != nullptr);

    std::atomic<bool> stop { false };
    std::atomic<int> finished { 0 };
    const auto mover = [&] (juce::AudioProcessorParameter* parameter, unsigned seed) {
        return std::thread ([&, parameter, seed] {
            std::mt19937 random (seed);
            std::uniform_real_distribution<float> value (0.0f, 1.0f);
            while (! stop)
                automate (*parameter, value (random));
            ++finished;
        });
    };
    auto first = mover (mid, 11);
    auto second = mover (side, 12);

    std::this_thread::sleep_for (std::chrono::seconds (2));
    stop = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (finished < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    if (finished < 2)
    {
        // The two threads wait for each other's lock and can never be joined.
        std::fprintf (stderr, "deadlock: moving \"MGain\" and \"SGain\" from two threads at once\n");
        std::fflush (stderr);
        std::_Exit (1);
    }
    first.join();
    second.join();
}
