// The per-block push of parameter changes into the signal processor, the output parameters,
// preparation and the host bypass, observed through a recording signal processor.

#include "ProcessorTestSupport.h"
#include "SampleRate.h"

#include <gtest/gtest.h>

#include <cmath>

namespace SLV
{
namespace
{
using Testing::Call;
using Testing::set;

// Each test gets a fresh processor with a recording signal processor, so value, hook and block
// calls land in one log in the order they happen. Tests clear that log to choose where their
// measurement starts.
class Push : public ::testing::Test
{
protected:
    Testing::ObservedProcessor processor;
    // Initialising this member is what installs the recorder, and it does so by calling into
    // processor, so processor must stay declared above it.
    Testing::RecordingDsp& dsp = processor.useRecordingDsp();

    /** Pushes seen since the log was last cleared, as (index, value) pairs. */
    std::vector<std::pair<int, float>> pushed() const
    {
        std::vector<std::pair<int, float>> result;
        for (const auto& c : processor.pushes())
            result.push_back ({ c.index, c.value });
        return result;
    }

    // Bypassed blocks are dropped first, so the last entry left has to be a processed block. For
    // index 3, the value is entry 6 and its hook entry 7.
    void expectFullPushInIndexOrder()
    {
        // set, hook, set, hook, ... for indices 0..55, then the block itself.
        std::vector<Call> relevant;
        for (const auto& c : processor.log)
            if (c.kind != Call::processBypassed)
                relevant.push_back (c);

        // That is 113 entries: 56 pairs and the block. A failed ASSERT leaves this helper before
        // the loop can read past the end, but the calling test carries on.
        ASSERT_EQ (relevant.size(), 2u * 56u + 1u);
        for (int i = 0; i < 56; ++i)
        {
            EXPECT_EQ (relevant[(size_t) (2 * i)].kind, Call::setParameter);
            EXPECT_EQ (relevant[(size_t) (2 * i)].index, i);
            EXPECT_EQ (relevant[(size_t) (2 * i + 1)].kind, Call::hook);
            EXPECT_EQ (relevant[(size_t) (2 * i + 1)].index, i);
            EXPECT_EQ (relevant[(size_t) (2 * i + 1)].value, relevant[(size_t) (2 * i)].value);
        }
        EXPECT_EQ (relevant.back().kind, Call::process);
    }
};

TEST_F (Push, FirstPreparationPushesOnlyValuesAwayFromTheirDefaults)
{
    set (processor, "Thresh", 0.5f);
    set (processor, "MetSwi", 0.5f);   // "K-14": position 1
    set (processor, "Ratio", 0.00005f); // closer to its default than the threshold

    Testing::prepare (processor);
    Testing::runBlock (processor);

    // The choice arrives as its position, 0.5 * 2 = 1.0, while the threshold value goes out as it
    // was set. Ratio is absent because 0.00005 is too small a distance from its default to count.
    const std::vector<std::pair<int, float>> expected { { 3, 0.5f }, { 55, 1.0f } };
    EXPECT_EQ (pushed(), expected);

    // Each push is followed by its hook, and the block comes last.
    ASSERT_EQ (processor.log.size(), 5u);
    // The five entries are value 3, hook 3, value 55, hook 55 and the block.
    EXPECT_EQ (processor.log[1].kind, Call::hook);
    EXPECT_EQ (processor.log[1].index, 3);
    EXPECT_EQ (processor.log[4].kind, Call::process);

    // Nothing moved since: the next block pushes nothing.
    processor.log.clear();
    Testing::runBlock (processor);
    EXPECT_TRUE (pushed().empty());
}

TEST_F (Push, ChangedPreparationPushesAll56InIndexOrder)
{
    struct Change
    {
        const char* what;
        double rate;
        int block;
    };

    // Each case differs from the 44100 Hz, 512 sample baseline in one setting only, so either one
    // alone must force the push. Not-a-number compares unequal to everything, itself included, and
    // has to count as a changed rate.
    const Change changes[] { { "rate", 48000.0, 512 }, { "block size", 44100.0, 256 }, { "rate not a number", std::nan (""), 512 } };

    for (const auto& change : changes)
    {
        // A new processor for each case keeps the previous case's preparation from becoming the
        // baseline of this one.
        Testing::ObservedProcessor p;
        p.useRecordingDsp();
        Testing::prepare (p, 44100.0, 512);
        Testing::runBlock (p);
        // Set after the baseline block, so this change is still waiting when the forced push comes
        // and must go out once as part of it, not as an extra entry.
        set (p, "CompThr", 0.25f);

        Testing::prepare (p, change.rate, change.block);
        p.log.clear();
        Testing::runBlock (p);

        SCOPED_TRACE (change.what);
        ASSERT_EQ (p.pushes().size(), 56u);
        for (int i = 0; i < 56; ++i)
        {
            EXPECT_EQ (p.pushes()[(size_t) i].index, i);
            // The other 55 parameters never moved, yet they are expected too, as raw values: a
            // choice is compared by position, not by its normalised value.
            const float expectedValue = i == Parameters::compThreshold ? 0.25f : Parameters::defaultRawValue (i);
            EXPECT_FLOAT_EQ (p.pushes()[(size_t) i].value, expectedValue);
        }

        // The force is spent on one block.
        p.log.clear();
        Testing::runBlock (p);
        EXPECT_TRUE (p.pushes().empty());
    }
}

TEST_F (Push, ForcedPushCallsTheHookAfterEachValue)
{
    // This preparation and block are the baseline. Without them the one at 96000 would be the
    // first, and with all values at their defaults it would push nothing.
    Testing::prepare (processor, 44100.0);
    Testing::runBlock (processor);
    Testing::prepare (processor, 96000.0);
    processor.log.clear();
    Testing::runBlock (processor);
    expectFullPushInIndexOrder();
}

TEST_F (Push, SamePreparationForcesNothingAndReportsTheLatencyOnce)
{
    // Counts only the notifications that are flagged as a latency change, since
    // audioProcessorChanged also reports other kinds of change.
    struct LatencyListener : juce::AudioProcessorListener
    {
        int latencyChanges = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            latencyChanges += details.latencyChanged ? 1 : 0;
        }
    } host;

    // Registered before the first preparation, so that the step from 0 to 2689 samples is the one
    // change counted.
    processor.addListener (&host);
    EXPECT_EQ (processor.getLatencySamples(), 0);

    Testing::prepare (processor);
    EXPECT_EQ (processor.getLatencySamples(), 2689);
    Testing::runBlock (processor);

    // The same settings again, and a rate that counts as the same for both sides.
    Testing::prepare (processor);
    // The next double above 44100 is only about 7e-12 away; the second argument just gives the
    // direction. An exact comparison would take it for a new rate and push all 56 values.
    Testing::prepare (processor, std::nextafter (44100.0, 1.0e6));
    // Checks the premise of the test: if the two rates stopped counting as the same, the empty
    // push below would be the wrong thing to expect.
    ASSERT_TRUE (isSameSampleRate (44100.0, std::nextafter (44100.0, 1.0e6)));
    processor.log.clear();
    Testing::runBlock (processor);

    EXPECT_TRUE (pushed().empty());
    EXPECT_EQ (host.latencyChanges, 1);
    // All three preparations still reach the signal processor. What an unchanged one leaves out is
    // the forced push and a second latency report.
    EXPECT_EQ (dsp.prepareCount, 3);
    // The listener is a local and the processor outlives it, so it has to be taken off before the
    // test body ends.
    processor.removeListener (&host);
}

// The distance is measured from the value last pushed, not from the one seen in the previous
// block. Otherwise a slow movement made of small steps would never reach the signal processor.
TEST_F (Push, SmallMovesAddUpUntilTheyReachTheThreshold)
{
    Testing::prepare (processor);
    set (processor, "CompGain", 0.6f);
    Testing::runBlock (processor);
    processor.log.clear();

    // This is 0.00006 away from the pushed 0.6 and stays below the threshold. The next step is
    // just as small, but 0.60012 is 0.00012 away from 0.6 and goes out.
    set (processor, "CompGain", 0.60006f);
    Testing::runBlock (processor);
    EXPECT_TRUE (pushed().empty());

    set (processor, "CompGain", 0.60012f);
    Testing::runBlock (processor);
    const std::vector<std::pair<int, float>> expected { { 45, 0.60012f } };
    EXPECT_EQ (pushed(), expected);
}

TEST_F (Push, OutputParametersCarryThePreviousBlocksValuesInsideGestures)
{
    struct GestureListener : juce::AudioProcessorListener
    {
        int begins = 0, ends = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        // The pushed parameters take indices 0 to 55, so 56 and above selects the output
        // parameters, and gestures on other parameters are not counted.
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { begins += index >= 56 ? 1 : 0; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ends += index >= 56 ? 1 : 0; }
    } host;

    Testing::prepare (processor);
    processor.addListener (&host);

    for (int block = 0; block < 4; ++block)
    {
        Testing::runBlock (processor);
        // When this block starts, as many blocks as the loop counter says have already finished,
        // so the fourth one is compared with outputAfter (3, j).
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR (Testing::value (processor, processor.outputParameterIDs[(size_t) j]),
                         Testing::RecordingDsp::outputAfter (block, j), 1e-6) << "block " << block << " output " << j;
    }

    // Four blocks times three outputs, each with its own begin and end.
    EXPECT_EQ (host.begins, 12);
    EXPECT_EQ (host.ends, 12);
    processor.removeListener (&host);
}

TEST_F (Push, BypassedBlocksPushButLeaveTheOutputParameters)
{
    Testing::prepare (processor);
    Testing::runBlock (processor);
    Testing::runBlock (processor);
    // Outputs lag by one block, so it takes two blocks before this holds a value that came from a
    // processed block.
    const float grAfterTwo = Testing::value (processor, "GR Limiter");

    processor.log.clear();

    // The change reaches the signal processor ahead of the bypassed block that follows it,
    // once, in either precision.
    set (processor, "LCeil", 0.5f);
    Testing::runBypassedBlock (processor);
    set (processor, "CompGain", 0.25f);
    Testing::runBypassedBlock<double> (processor);

    // Two groups of value, hook and bypassed block. A change sent again with the second block
    // would make the log longer.
    ASSERT_EQ (processor.log.size(), 6u);
    const Call::Kind kinds[] { Call::setParameter, Call::hook, Call::processBypassed,
                               Call::setParameter, Call::hook, Call::processBypassed };
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ (processor.log[i].kind, kinds[i]) << i;
    // The order follows the blocks, not the indices: 51 went out with the first bypassed block and
    // 45 with the second. Index order holds only within one push.
    const std::vector<std::pair<int, float>> expected { { 51, 0.5f }, { 45, 0.25f } };
    EXPECT_EQ (pushed(), expected);
    // Compared exactly, because a bypassed block must not write the output parameters at all.
    EXPECT_EQ (Testing::value (processor, "GR Limiter"), grAfterTwo);

    // Un-bypassing has nothing left to send.
    processor.log.clear();
    Testing::runBlock (processor);
    EXPECT_TRUE (pushed().empty());
}

TEST_F (Push, TheFirstBlockOfEitherKindPushesTheValuesSetBeforeIt)
{
    // After a preparation the signal processor starts on what the first block hands it; a
    // bypassed start must hand it the same as a processed one.
    for (bool bypassed : { false, true })
    {
        // A processor has only one first block after its first preparation, so each kind needs its
        // own.
        Testing::ObservedProcessor p;
        p.useRecordingDsp();
        Testing::prepare (p);
        set (p, "LCeil", 0.0f);
        bypassed ? Testing::runBypassedBlock (p) : Testing::runBlock (p);

        // A block's entry carries its number of samples as the index, here 64; the empty block
        // further down is logged with 0. Only index 51 is pushed, as the other values are at their
        // defaults.
        const std::vector<Call> expected { { Call::setParameter, 51, 0.0f }, { Call::hook, 51, 0.0f },
                                           { bypassed ? Call::processBypassed : Call::process, 64, 0.0f } };
        ASSERT_EQ (p.log.size(), expected.size()) << bypassed;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ (p.log[i].kind, expected[i].kind) << bypassed << " " << i;
            EXPECT_EQ (p.log[i].index, expected[i].index) << bypassed << " " << i;
            EXPECT_EQ (p.log[i].value, expected[i].value) << bypassed << " " << i;
        }
    }
}

TEST_F (Push, ABypassedBlockAfterAChangedPreparationPushesAll56)
{
    Testing::prepare (processor, 44100.0);
    Testing::runBlock (processor);
    Testing::prepare (processor, 96000.0);
    processor.log.clear();
    Testing::runBypassedBlock (processor);
    // The bypassed path honours the forced push as well, with all values still at their defaults.
    EXPECT_EQ (processor.pushes().size(), 56u);

    // The bypassed block has used up the force, so the processed block after it must not send the
    // values a second time.
    processor.log.clear();
    Testing::runBlock (processor);
    EXPECT_TRUE (processor.pushes().empty());
}

TEST_F (Push, BypassedBlocksLeaveTheProgramGuardAsItIs)
{
    // Serves only to produce a state block with a value that can be recognised after the restore.
    VintaroProcessor source;
    set (source, "Thresh", 0.5f);
    juce::MemoryBlock state;
    source.getStateInformation (state);

    // Armed by a restored state: bypassed blocks keep it armed.
    processor.setStateInformation (state.getData(), (int) state.getSize());
    Testing::prepare (processor);
    Testing::runBypassedBlock (processor);
    // The armed guard swallows this call: the program stays 0 and the restored 0.5 survives.
    // Swallowing it also disarms the guard, so the same call below takes effect.
    processor.setCurrentProgram (1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_FLOAT_EQ (Testing::value (processor, "Thresh"), 0.5f);
    processor.setCurrentProgram (1);
    EXPECT_EQ (processor.getCurrentProgram(), 1);

    // Not armed: a bypassed block does not arm it.
    Testing::ObservedProcessor fresh;
    fresh.useRecordingDsp();
    Testing::prepare (fresh);
    Testing::runBypassedBlock (fresh);
    // Nothing was restored here, so the very first program change must work. Had the bypassed
    // block armed the guard, the program would still read 0.
    fresh.setCurrentProgram (2);
    EXPECT_EQ (fresh.getCurrentProgram(), 2);
}

TEST_F (Push, BypassBeforeAnyPreparationDoesNotReachTheSignalProcessor)
{
    // Channel 0 holds 1 to 16 and channel 1 the same numbers negated, so silenced, scaled, shifted
    // or swapped samples would all show.
    juce::AudioBuffer<float> buffer (2, 16);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 16; ++i)
            buffer.setSample (c, i, (float) (i + 1) * (c == 0 ? 1.0f : -1.0f));
    const juce::AudioBuffer<float> original (buffer);

    juce::MidiBuffer midi;
    processor.processBlockBypassed (buffer, midi);

    // Not even a parameter push may arrive, because the signal processor has not been prepared
    // yet.
    EXPECT_TRUE (processor.log.empty());
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ (buffer.getSample (c, i), original.getSample (c, i));
}

TEST_F (Push, EmptyBlocksArePushedAndProcessed)
{
    Testing::prepare (processor);
    set (processor, "Power", 0.0f);
    // A block of zero samples must not be skipped early: the pending change goes out and the block
    // call follows with length 0.
    Testing::runBlock (processor, 0);

    const std::vector<std::pair<int, float>> expected { { 0, 0.0f } };
    EXPECT_EQ (pushed(), expected);
    ASSERT_EQ (processor.calls (Call::process).size(), 1u);
    EXPECT_EQ (processor.calls (Call::process)[0].index, 0);
}

TEST_F (Push, ABufferWithFewerChannelsThanPreparedIsLeftAlone)
{
    Testing::prepare (processor);
    // One channel, while the processor was prepared for two inputs and two outputs. Neither block
    // call may reach the signal processor, which would expect a second channel.
    juce::AudioBuffer<float> mono (1, 32);
    mono.clear();
    juce::MidiBuffer midi;

    processor.processBlock (mono, midi);
    processor.processBlockBypassed (mono, midi);

    EXPECT_TRUE (processor.calls (Call::process).empty());
    EXPECT_TRUE (processor.calls (Call::processBypassed).empty());
}

TEST_F (Push, PreparationStoresTheHostsSettings)
{
    Testing::prepare (processor, 96000.0, 128);
    // Compared exactly, since the rate is stored as the host gave it and not calculated.
    EXPECT_EQ (processor.lastSampleRate.load(), 96000.0);
    EXPECT_EQ (processor.lastBlockSize.load(), 128);
    EXPECT_EQ (processor.lastNumInputs.load(), 2);
    EXPECT_EQ (processor.lastNumOutputs.load(), 2);
}

TEST (PushFirstRate, APreparationAfterOneAtRateZeroStillForcesThePush)
{
    // A host that prepares at 0 Hz first must not make the next preparation look like the
    // first: the signal processor resets on it, so every value has to be sent again.
    Testing::ObservedProcessor processor;
    processor.useRecordingDsp();
    Testing::prepare (processor, 0.0);
    Testing::runBlock (processor);
    Testing::prepare (processor, 44100.0);
    processor.log.clear();
    Testing::runBlock (processor);
    // All values are at their defaults, so a preparation taken for the first would push none of
    // them. The count of 56 tells the two cases apart.
    EXPECT_EQ (processor.pushes().size(), 56u);
}
} // namespace
} // namespace SLV
