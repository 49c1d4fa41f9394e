// What the host sees of the parameters: order, IDs, names, flags, categories, defaults, and
// the index tables the push and the editor read.

#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace SLV
{
namespace
{
using Category = juce::AudioProcessorParameter::Category;

// The host's list as the host shows it: position 1 first.
const char* const hostOrder[] {
    "Power", "Thresh", "Ratio", "Attack", "Release", "ExpByp",
    "MHiShlf", "MHiShByp", "MHiBand", "MHiBdByp", "MMidBand", "MMdBdByp", "MLoBand", "MLwBdByp", "MLowShlf", "MLwShByp", "MGain", "MGainByp",
    "GainInvr", "MidByp", "MidSolo",
    "SHiShlf", "SHiShByp", "SHiBand", "SHiBdByp", "SMidBand", "SMdBdByp", "SLoBand", "SLwBdByp", "SLowShlf", "SLwShByp", "SGain", "SGainByp",
    "SideByp", "SideSolo", "L/R|M/S", "EQ Mode",
    "HgSlfLnk", "HgBndLnk", "MdBndLnk", "LwBndLnk", "LwSlfLnk", "GainLnk",
    "CompThr", "CompRtio", "CompGain", "CompAtt", "CompRel", "CAG", "CByp",
    "LGain", "LCeil", "LRel", "MakeUp", "LByp", "MetSwi",
    "GR Expander", "GR Compressor", "GR Limiter",
};

// The parameters that must report themselves as meta: both sides of the twelve links and four
// single ones. The link switches themselves are not among them, nor are MidByp and MidSolo. The
// flag test compares every parameter with this set, so a missing flag fails as well as an extra
// one.
const std::set<juce::String> metaIDs {
    "L/R|M/S", "EQ Mode",
    "MHiShlf", "MHiBand", "MMidBand", "MLoBand", "MLowShlf", "MGain",
    "MHiShByp", "MHiBdByp", "MMdBdByp", "MLwBdByp", "MLwShByp", "MGainByp",
    "SHiShlf", "SHiBand", "SMidBand", "SLoBand", "SLowShlf", "SGain",
    "SHiShByp", "SHiBdByp", "SMdBdByp", "SLwBdByp", "SLwShByp", "SGainByp",
    "SideByp", "SideSolo",
};

// Fixture with a default-constructed processor and its parameter list as a host would read it.
class ParameterList : public ::testing::Test
{
protected:
    VintaroProcessor processor;
    // Refers to the list inside processor, so it must stay declared after it: members are
    // initialised in the order of their declaration.
    const juce::Array<juce::AudioProcessorParameter*>& list = processor.getParameters();

    // Counts from 0, unlike the host positions in the tables. The index must lie within the list,
    // because juce::Array returns null beyond its end and the result is dereferenced.
    juce::RangedAudioParameter& at (int i) { return *dynamic_cast<juce::RangedAudioParameter*> (list[i]); }
};

TEST_F (ParameterList, HostSeesAll59InCreationOrder)
{
    // Fatal on purpose: the loop below reads 59 entries and needs them to exist.
    ASSERT_EQ (list.size(), 59);

    for (int i = 0; i < 59; ++i)
    {
        auto& p = at (i);
        // Position and index differ by one; the message gives the position counted from 1, as a
        // host shows it.
        EXPECT_EQ (p.paramID, juce::String (hostOrder[i])) << "position " << i + 1;
        EXPECT_EQ (p.getParameterIndex(), i);
    }

    // The seven-character ID with slash and bar, and the one with a space.
    EXPECT_EQ (at (35).paramID.length(), 7);
    EXPECT_EQ (at (36).paramID, "EQ Mode");
}

// The tables run in the order of the internal index, which is not the host's order. HgSlfLnk has
// the index 36 in the push but is number 38 in the host's list, so the two numbers must not be
// exchanged.
TEST_F (ParameterList, HostPositionsMatchTheTable)
{
    for (const auto& info : Parameters::table)
        EXPECT_EQ (at (info.hostPosition - 1).paramID, juce::String (info.id)) << info.index;

    for (const auto& output : Parameters::outputTable)
        EXPECT_EQ (at (output.hostPosition - 1).paramID, juce::String (output.id));
}

TEST_F (ParameterList, NamesEqualIDsWithVersionHintOneEmptyLabelsAndAutomation)
{
    for (int i = 0; i < list.size(); ++i)
    {
        auto& p = at (i);
        // getName() may shorten to the given length; 100 is longer than every ID, so the full name
        // is compared.
        EXPECT_EQ (p.getName (100), p.paramID);
        EXPECT_EQ (p.getLabel(), juce::String());
        EXPECT_EQ (p.getVersionHint(), 1) << p.paramID;
        EXPECT_TRUE (p.isAutomatable());
        EXPECT_FALSE (p.isOrientationInverted());
    }
}

TEST_F (ParameterList, MetaFlagsAndCategories)
{
    for (int i = 0; i < list.size(); ++i)
    {
        auto& p = at (i);
        EXPECT_EQ (p.isMetaParameter(), metaIDs.count (p.paramID) == 1) << p.paramID;

        // The first 56 entries are the inputs; the three gain reduction outputs come last and have
        // meter categories.
        if (i < 56)
        {
            EXPECT_EQ (p.getCategory(), Category::genericParameter) << p.paramID;
        }
    }

    EXPECT_EQ (at (56).getCategory(), Category::expanderGateGainReductionMeter);
    EXPECT_EQ (at (57).getCategory(), Category::compressorLimiterGainReductionMeter);
    EXPECT_EQ (at (58).getCategory(), Category::compressorLimiterGainReductionMeter);
    // JUCE keeps the group of a category in the upper 16 bits, and group 2 holds the meters: (2 <<
    // 16) | 3 is 0x20003.
    EXPECT_EQ ((int) Category::expanderGateGainReductionMeter, 0x20003);
    EXPECT_EQ ((int) Category::compressorLimiterGainReductionMeter, 0x20002);
}

TEST_F (ParameterList, KindsRangesAndDefaultsFollowTheTable)
{
    // The number of choices decides the kind: with none the parameter must be a float, otherwise a
    // choice with that many entries.
    for (const auto& info : Parameters::table)
    {
        auto& p = Testing::parameter (processor, info.id);
        const int n = Parameters::numChoices (info);

        if (n > 0)
        {
            auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&p);
            // Stops the test here, because the next lines dereference the pointer.
            ASSERT_NE (choice, nullptr) << info.id;
            EXPECT_EQ (choice->choices.size(), n);
            // For a choice the table's default is an entry index, while for a float it is a value
            // from 0 to 1.
            EXPECT_EQ (choice->getIndex(), (int) info.defaultValue) << info.id;
        }
        else
        {
            auto* f = dynamic_cast<juce::AudioParameterFloat*> (&p);
            ASSERT_NE (f, nullptr) << info.id;
            // Every float runs linearly from 0 to 1 without steps. Decibels, ratios and times
            // exist only in the text functions, so the raw value equals the host's value.
            EXPECT_EQ (f->range.start, 0.0f);
            EXPECT_EQ (f->range.end, 1.0f);
            EXPECT_EQ (f->range.interval, 0.0f);
            EXPECT_EQ (f->range.skew, 1.0f);
            EXPECT_FLOAT_EQ (p.getDefaultValue(), info.defaultValue) << info.id;
        }

        // One comparison serves both kinds, because the raw value of a choice is its index: EQ
        // Mode starts at FIR, which is 1.
        EXPECT_FLOAT_EQ (processor.valueTreeState.getRawParameterValue (info.id)->load(), info.defaultValue) << info.id;
    }

    // Outputs are not in the main table, so their starting value is checked separately.
    for (const auto& output : Parameters::outputTable)
        EXPECT_EQ (Testing::value (processor, output.id), 0.0f);
}

TEST_F (ParameterList, IndexTablesAreDenseAndOutputsStayOutOfThem)
{
    // Both counts are fatal because the loops below depend on them. The outputs are counted apart
    // from the 56 and must not take up indices of their own in the first table.
    ASSERT_EQ (processor.numParameters, 56);
    ASSERT_EQ (processor.numOutputParameters, 3);

    for (int i = 0; i < 56; ++i)
        EXPECT_EQ (processor.parameterIDs[(size_t) i], juce::String (Parameters::table[(size_t) i].id));

    // The array has a fixed capacity, and an empty ID marks each slot that no parameter uses.
    for (int i = 56; i < BaseProcessor::parameterCapacity; ++i)
        EXPECT_TRUE (processor.parameterIDs[(size_t) i].isEmpty());

    // The index in this array is the output's own number from 0, not its position 56 to 58 in the
    // host's list.
    EXPECT_EQ (processor.outputParameterIDs[0], "GR Expander");
    EXPECT_EQ (processor.outputParameterIDs[1], "GR Compressor");
    EXPECT_EQ (processor.outputParameterIDs[2], "GR Limiter");
}

TEST (ProcessorIdentity, NameBusesAndFlags)
{
    // Goes through the factory and the base class, as a host does, and owns the processor it gets.
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    ASSERT_NE (processor, nullptr);

    EXPECT_EQ (processor->getName(), "Vintaro");
    EXPECT_EQ (processor->getBusCount (true), 1);
    EXPECT_EQ (processor->getBusCount (false), 1);
    EXPECT_EQ (processor->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor->getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor->getTotalNumOutputChannels(), 2);
    EXPECT_FALSE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_TRUE (processor->supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor->getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_EQ (processor->getLatencySamples(), 0);
    // The reference form of dynamic_cast throws if the factory made another type. The type name of
    // the state tree is what a saved state begins with, so changing it affects sessions already
    // stored.
    EXPECT_EQ (dynamic_cast<VintaroProcessor&> (*processor).valueTreeState.state.getType().toString(), "OK");
}

// The base class also accepts mono in and out, as its own test shows; this product narrows that to
// stereo on both sides.
TEST (ProcessorIdentity, OnlyStereoInAndStereoOutIsAccepted)
{
    VintaroProcessor processor;
    using Set = juce::AudioChannelSet;

    auto layout = [] (Set in, Set out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };

    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::mono(), Set::mono())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::stereo(), Set::mono())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::mono(), Set::stereo())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::create5point1(), Set::create5point1())));
    // A disabled bus has no channels, and neither side may be switched off while the other stays
    // stereo.
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::disabled(), Set::stereo())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::stereo(), Set::disabled())));

    // A host asking for mono is refused and the buses stay stereo.
    EXPECT_FALSE (processor.setBusesLayout (layout (Set::mono(), Set::mono())));
    // The refusal must leave the earlier layout in place, not a half-applied one.
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
}

TEST (ProcessorIdentity, EditorsOpenOnTheProcessor)
{
    VintaroProcessor processor;
    // The editor is declared after the processor, so it is deleted while the processor still
    // exists.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
}
} // namespace
} // namespace SLV
