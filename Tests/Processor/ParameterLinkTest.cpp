// Parameter links: how partners follow, when they do not, and which switch drives which link.

#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace SLV
{
namespace
{
using Testing::set;
using Testing::value;

// Fixture with a processor whose signal processor is a recorder. Link switches are ordinary
// parameters and reach the links only through a processed block, so the tests call block() after
// changing one.
class Links : public ::testing::Test
{
protected:
    Testing::ObservedProcessor processor;
    Links() { processor.useRecordingDsp(); }

    /** Runs a processed block, so that link switches reach their links. */
    void block()
    {
        // A sample rate of 0 marks a processor that was not prepared yet, so only the first call
        // prepares it.
        if (processor.getSampleRate() <= 0)
            Testing::prepare (processor);
        Testing::runBlock (processor);
    }
};

TEST_F (Links, RelativeLinkMovesThePartnerByTheSameChange)
{
    // Set the offset with the link off, then switch it on.
    set (processor, "HgSlfLnk", 0.0f);
    // The link must be off before SHiShlf moves; otherwise MHiShlf would follow and no offset
    // would arise.
    block();
    set (processor, "SHiShlf", 0.6f);
    set (processor, "HgSlfLnk", 1.0f);
    block();

    // MHiShlf goes from its default 0.5 to 0.7, a change of 0.2, so the partner goes from 0.6 to
    // 0.8. The way back works alike: 0.8 to 0.5 is -0.3, which takes MHiShlf from 0.7 to 0.4.
    set (processor, "MHiShlf", 0.7f);
    EXPECT_NEAR (value (processor, "SHiShlf"), 0.8f, 1e-6f);

    set (processor, "SHiShlf", 0.5f);
    EXPECT_NEAR (value (processor, "MHiShlf"), 0.4f, 1e-6f);
}

TEST_F (Links, AnOffsetCutAtTheEndOfTheRangeIsLost)
{
    set (processor, "GainLnk", 0.0f);
    block();
    set (processor, "SGain", 0.9f);
    set (processor, "GainLnk", 1.0f);
    block();

    // MGain rises by 0.3 from 0.5, and 0.9 + 0.3 is cut to 1.0. The later fall of 0.3 starts from
    // that 1.0 and ends at 0.7, not at the earlier 0.9.
    set (processor, "MGain", 0.8f);
    EXPECT_FLOAT_EQ (value (processor, "SGain"), 1.0f);

    set (processor, "MGain", 0.5f);
    EXPECT_NEAR (value (processor, "SGain"), 0.7f, 1e-6f);
}

TEST_F (Links, AbsoluteLinkCopiesTheSwitchBothWays)
{
    set (processor, "MHiShByp", 1.0f);
    EXPECT_EQ (value (processor, "SHiShByp"), 1.0f);

    set (processor, "SHiShByp", 0.0f);
    EXPECT_EQ (value (processor, "MHiShByp"), 0.0f);

    // The last pair, too: every link starts enabled.
    set (processor, "MLwShByp", 1.0f);
    EXPECT_EQ (value (processor, "SLwShByp"), 1.0f);
}

// Each listener counts the notifications of one side. A partner that answered the move it was
// given would raise the first count above 1.
TEST_F (Links, PartnerIsMovedOnceAndDoesNotEchoBack)
{
    struct Counter : juce::AudioProcessorParameter::Listener
    {
        int changes = 0;
        void parameterValueChanged (int, float) override { ++changes; }
        void parameterGestureChanged (int, bool) override {}
    } first, second;

    auto& m = Testing::parameter (processor, "MMidBand");
    auto& s = Testing::parameter (processor, "SMidBand");
    m.addListener (&first);
    s.addListener (&second);

    set (processor, "MMidBand", 0.65f);

    EXPECT_EQ (first.changes, 1);
    EXPECT_EQ (second.changes, 1);
    EXPECT_NEAR (m.getValue(), 0.65f, 1e-6f);
    EXPECT_NEAR (s.getValue(), 0.65f, 1e-6f);

    // The listeners are locals, while the processor lives on in the fixture, so they have to be
    // taken off before the test returns.
    m.removeListener (&first);
    s.removeListener (&second);
}

// A disabled link still takes note of each value. Without that, the first move after enabling
// would be measured from an outdated value and the partner would jump.
TEST_F (Links, DisabledLinkRecordsValuesAndKeepsTheOffsetWhenEnabledAgain)
{
    set (processor, "HgSlfLnk", 0.0f);
    block();

    set (processor, "MHiShlf", 0.3f);
    set (processor, "SHiShlf", 0.8f);
    EXPECT_NEAR (value (processor, "SHiShlf"), 0.8f, 1e-6f);
    EXPECT_NEAR (value (processor, "MHiShlf"), 0.3f, 1e-6f);

    set (processor, "HgSlfLnk", 1.0f);

    // Until the next processed block the link stays off.
    set (processor, "MHiShlf", 0.35f);
    EXPECT_NEAR (value (processor, "SHiShlf"), 0.8f, 1e-6f);

    block();
    set (processor, "MHiShlf", 0.45f);
    // The change is measured from 0.35, recorded while the link was off: 0.45 - 0.35 = 0.1, and
    // 0.8 + 0.1 = 0.9. Measured from 0.3 it would have been 0.95.
    EXPECT_NEAR (value (processor, "SHiShlf"), 0.9f, 1e-6f);
}

TEST_F (Links, EachSwitchDrivesExactlyItsOwnTwoLinks)
{
    for (auto& link : processor.parameterLinks)
        ASSERT_TRUE (link->enabled.load());

    set (processor, "LwSlfLnk", 0.0f);
    block();

    // LwSlfLnk is the fifth switch, number 4 counted from 0, and so drives links 2 * 4 and 2 * 4 +
    // 1.
    for (int i = 0; i < VintaroProcessor::numLinks; ++i)
        EXPECT_EQ (processor.parameterLinks[(size_t) i]->enabled.load(), i != 8 && i != 9) << i;

    // Entries pair up with the switches: gain link even, bypass link odd.
    const char* expectedFirst[] { "MHiShlf", "MHiShByp", "MHiBand", "MHiBdByp", "MMidBand", "MMdBdByp",
                                  "MLoBand", "MLwBdByp", "MLowShlf", "MLwShByp", "MGain", "MGainByp" };
    for (int i = 0; i < VintaroProcessor::numLinks; ++i)
    {
        auto& link = *processor.parameterLinks[(size_t) i];
        EXPECT_EQ (link.getFirstID(), juce::String (expectedFirst[i]));
        // Partner IDs differ only in the first letter: MHiShlf pairs with SHiShlf.
        EXPECT_EQ (link.getSecondID(), "S" + link.getFirstID().substring (1));
        EXPECT_EQ (link.getMode(), i % 2 == 0 ? ParameterLink::relative : ParameterLink::absolute);
    }
}

TEST_F (Links, TheHookSwitchesOnlyLinkSwitchIndicesAtHalf)
{
    // The link switches have the indices 36 to 41. These two are the neighbours on either side,
    // and 0 would turn a link off if the hook took them for switches.
    processor.callPushHook (35, 0.0f);
    processor.callPushHook (42, 0.0f);
    for (auto& link : processor.parameterLinks)
        EXPECT_TRUE (link->enabled.load());

    // Switch index i drives links 2 * (i - 36) and the one after it, so 36 reaches links 0 and 1
    // and leaves 2 alone. A value of exactly 0.5 counts as on.
    processor.callPushHook (36, 0.49f);
    EXPECT_FALSE (processor.parameterLinks[0]->enabled.load());
    EXPECT_FALSE (processor.parameterLinks[1]->enabled.load());
    EXPECT_TRUE (processor.parameterLinks[2]->enabled.load());

    processor.callPushHook (36, 0.5f);
    EXPECT_TRUE (processor.parameterLinks[0]->enabled.load());

    // NaN fails every ordered comparison, so it has to end up as off, like a value below one half.
    processor.callPushHook (41, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE (processor.parameterLinks[10]->enabled.load());
    EXPECT_FALSE (processor.parameterLinks[11]->enabled.load());
}

TEST_F (Links, AProgramMovesNoPartnerAndTheOffsetHoldsAfterwards)
{
    block(); // clears the program-change guard
    processor.setCurrentProgram (2); // "BergPanorama": MGain 0.45, SGain 0.6

    // Both values arrive exactly as the program holds them. If the relative link had followed
    // while they were loaded, setting one would have shifted the other.
    EXPECT_NEAR (value (processor, "MGain"), 0.45f, 1e-6f);
    EXPECT_NEAR (value (processor, "SGain"), 0.6f, 1e-6f);

    set (processor, "MGain", 0.55f);
    // The link starts from the program's values: MGain moved by 0.1, so SGain goes from 0.6 to
    // 0.7.
    EXPECT_NEAR (value (processor, "SGain"), 0.7f, 1e-6f);
}

TEST_F (Links, AProgramTurningALinkOffTakesEffectAtTheNextBlock)
{
    block();
    processor.setCurrentProgram (5); // "Almenrausch": MHiShlf 0.76666, SHiShlf 0.5, HgSlfLnk off

    EXPECT_NEAR (value (processor, "MHiShlf"), 0.76666f, 1e-6f);
    EXPECT_NEAR (value (processor, "SHiShlf"), 0.5f, 1e-6f);
    // The program has changed the switch parameter, but the link is still on, because only a
    // processed block passes the switch on.
    EXPECT_TRUE (processor.parameterLinks[0]->enabled.load());

    block();
    EXPECT_FALSE (processor.parameterLinks[0]->enabled.load());
    // Link 2 belongs to the second switch, HgBndLnk, which this program turns off as well.
    EXPECT_FALSE (processor.parameterLinks[2]->enabled.load());

    set (processor, "MHiShlf", 0.2f);
    EXPECT_NEAR (value (processor, "SHiShlf"), 0.5f, 1e-6f);
}

TEST_F (Links, ARestoredStateMovesNoPartner)
{
    VintaroProcessor source;
    set (source, "GainLnk", 0.0f);
    // Without this the source's own link would move MGain when SGain is set, and the saved pair
    // would not be 0.3 and 0.7.
    source.parameterLinks[10]->enabled = false; // as a processed block would have done
    set (source, "MGain", 0.3f);
    set (source, "SGain", 0.7f);

    // This local hides the fixture's block(), which is why the call further down is written with
    // this.
    juce::MemoryBlock block;
    source.getStateInformation (block);

    // The fresh processor's gain link is on.
    processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_NEAR (value (processor, "MGain"), 0.3f, 1e-6f);
    EXPECT_NEAR (value (processor, "SGain"), 0.7f, 1e-6f);
    EXPECT_TRUE (processor.parameterLinks[10]->enabled.load());

    // Its switch, restored Off, acts from the next block.
    this->block();
    EXPECT_FALSE (processor.parameterLinks[10]->enabled.load());
}

TEST_F (Links, ARestoredStateLeavesTheLinkRememberingTheRestoredValues)
{
    VintaroProcessor source;
    // Only the link is turned off here, not its switch parameter, so the saved state still says
    // On.
    source.parameterLinks[10]->enabled = false;
    set (source, "MGain", 0.3f);
    set (source, "SGain", 0.7f);
    juce::MemoryBlock block;
    source.getStateInformation (block);

    processor.setStateInformation (block.getData(), (int) block.getSize());

    // GainLnk was restored On (the source's switch stayed On), so the link follows moves.
    set (processor, "MGain", 0.4f);
    // MGain moved from the restored 0.3 to 0.4, so SGain goes from the restored 0.7 to 0.8. A link
    // that still remembered the default would have measured the move from 0.5.
    EXPECT_NEAR (value (processor, "SGain"), 0.8f, 1e-6f);
}

TEST_F (Links, TheHostIsToldAgainOfAMovedPartnerFromTheMessageThread)
{
    // A plug-in wrapper may drop the notice that a link sends from inside the host's own
    // change callback; the processor repeats it from its timer, once, inside a gesture.
    struct HostListener : juce::AudioProcessorListener
    {
        std::vector<std::pair<char, int>> events;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { events.push_back ({ 'v', index }); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.push_back ({ 'b', index }); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events.push_back ({ 'e', index }); }
    } host;

    const int mGain = Testing::parameter (processor, "MGain").getParameterIndex();
    const int sGain = Testing::parameter (processor, "SGain").getParameterIndex();

    // The host's change as it arrives during playback: off the message thread.
    std::thread ([this] { Testing::parameter (processor, "MGain").setValueNotifyingHost (0.7f); }).join();
    EXPECT_NEAR (value (processor, "SGain"), 0.7f, 1e-6f);

    processor.addListener (&host);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5 * BaseProcessor::partnerNoticeInterval);
    processor.removeListener (&host);

    const std::vector<std::pair<char, int>> told { { 'b', sGain }, { 'v', sGain }, { 'e', sGain } };
    EXPECT_EQ (host.events, told) << "MGain is " << mGain;
    EXPECT_NEAR (value (processor, "SGain"), 0.7f, 1e-6f);
    EXPECT_NEAR (value (processor, "MGain"), 0.7f, 1e-6f);

    // Telling the host again moved nothing, so nothing is told a second time; a move the link
    // does not make (link off, or a program) is not told again either.
    set (processor, "GainLnk", 0.0f);
    block();
    set (processor, "MGain", 0.2f);
    processor.setCurrentProgram (2);
    host.events.clear();
    processor.addListener (&host);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5 * BaseProcessor::partnerNoticeInterval);
    processor.removeListener (&host);
    EXPECT_TRUE (host.events.empty());
}

TEST (LinkModes, InvertedMovesThePartnerTheOtherWay)
{
    VintaroProcessor processor;
    // The link keeps referring to this flag, as the changes below show, so it is declared first
    // and outlives the link.
    std::atomic<bool> applying { false };
    ParameterLink link (processor.valueTreeState, "CompGain", "LGain", ParameterLink::inverted, applying);

    set (processor, "LGain", 0.5f); // recorded only: the link starts disabled
    EXPECT_EQ (value (processor, "CompGain"), 0.0f);
    link.enabled = true;

    set (processor, "CompGain", 0.2f);
    // CompGain rose by 0.2 from 0, so LGain falls by the same amount from 0.5.
    EXPECT_NEAR (value (processor, "LGain"), 0.3f, 1e-6f);

    // While the flag is set the link moves no partner, but it still records the new value.
    applying = true;
    set (processor, "CompGain", 0.6f);
    EXPECT_NEAR (value (processor, "LGain"), 0.3f, 1e-6f);

    applying = false;
    set (processor, "CompGain", 0.7f);
    // Measured from the recorded 0.6, the rise is 0.1 and LGain falls from 0.3 to 0.2. Measured
    // from 0.2 it would have fallen by 0.5 and hit the bottom.
    EXPECT_NEAR (value (processor, "LGain"), 0.2f, 1e-6f);
}
} // namespace
} // namespace SLV
