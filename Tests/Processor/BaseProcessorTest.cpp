// The product-neutral processor on its own: a tiny product with two parameters, one output
// and no programs, to show what the base does where the product narrows it.

#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace SLV
{
namespace
{
using Testing::Call;

class TinyProcessor : public BaseProcessor
{
public:
    // Virtual calls in a constructor reach the overrides of the class under construction, so
    // createParameters() has to be called here, not in the base constructor, to run the version
    // below.
    TinyProcessor()
    {
        dsp = std::make_unique<Testing::RecordingDsp> (*this, log, 10);
        createParameters();
        createStateTree();
        createPrograms();
    }

    // dsp belongs to the base and would outlive log, which was handed to the recorder. Resetting
    // it here ends the recorder while log still exists.
    ~TinyProcessor() override { dsp.reset(); }

    std::vector<Call> log;

    // Counts only the parameter pushes in the log; the other kinds of call the recorder notes are
    // skipped.
    int pushes() const
    {
        int n = 0;
        for (const auto& c : log)
            n += c.kind == Call::setParameter ? 1 : 0;
        return n;
    }

protected:
    void createParameters() override
    {
        // The default is a position within the range: 0.5 of -10 to 10 is 0 dB. The last argument
        // is the meta flag, which the factory test reads back.
        createFloatParameter (0, "Level", 0.5f, -10.0f, 10.0f, " dB", true);
        createChoiceParameter (1, "Mode", { "Off", "On" }, 1, false);
        createOutputParameter (0, "Reduction", juce::AudioProcessorParameter::compressorLimiterGainReductionMeter);
    }
};

juce::AudioProcessor::BusesLayout layout (juce::AudioChannelSet in, juce::AudioChannelSet out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}

TEST (BaseProcessor, AcceptsEqualSetsOfOneOrTwoChannels)
{
    TinyProcessor processor;
    using Set = juce::AudioChannelSet;

    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (Set::mono(), Set::mono())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::stereo(), Set::mono())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::createLCR(), Set::createLCR())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::disabled(), Set::disabled())));
}

// Two pushes mean both input parameters were sent although neither had changed; the output
// parameter is not pushed.
TEST (BaseProcessor, AChangeOfChannelCountForcesAFullPush)
{
    TinyProcessor processor;
    Testing::prepare (processor);
    Testing::runBlock (processor);
    EXPECT_EQ (processor.pushes(), 0);

    ASSERT_TRUE (processor.setBusesLayout (layout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono())));
    Testing::prepare (processor);
    // Drops what was logged so far, so that the count below belongs to the one block that follows.
    processor.log.clear();
    Testing::runBlock (processor);

    EXPECT_EQ (processor.pushes(), 2);
    EXPECT_EQ (processor.lastNumInputs.load(), 1);
    EXPECT_EQ (processor.lastNumOutputs.load(), 1);
}

TEST (BaseProcessor, FactoryRecordsParametersAndOutputs)
{
    TinyProcessor processor;

    EXPECT_EQ (processor.numParameters, 2);
    EXPECT_EQ (processor.numOutputParameters, 1);
    EXPECT_EQ (processor.parameterIDs[0], "Level");
    EXPECT_EQ (processor.parameterIDs[1], "Mode");
    EXPECT_TRUE (processor.parameterIDs[2].isEmpty());
    EXPECT_EQ (processor.outputParameterIDs[0], "Reduction");

    auto& level = Testing::parameter (processor, "Level");
    EXPECT_TRUE (level.isMetaParameter());
    // -10 + 0.5 * 20 gives 0, shown with two decimals and the unit passed at creation.
    EXPECT_EQ (level.getCurrentValueAsText(), "0.00 dB");

    // A choice created at its second entry shows it and holds the raw value 1.
    auto& mode = Testing::parameter (processor, "Mode");
    EXPECT_EQ (mode.getCurrentValueAsText(), "On");
    EXPECT_FALSE (mode.isMetaParameter());
    // The raw value of a choice is its entry index, not its position between 0 and 1.
    EXPECT_EQ (processor.valueTreeState.getRawParameterValue ("Mode")->load(), 1.0f);
    EXPECT_FLOAT_EQ (mode.getValueForText ("on"), 0.0f); // exact, case-sensitive match or the first entry

    auto& reduction = Testing::parameter (processor, "Reduction");
    EXPECT_EQ (reduction.getValue(), 0.0f);
    EXPECT_EQ (reduction.getCategory(), juce::AudioProcessorParameter::compressorLimiterGainReductionMeter);
    EXPECT_FALSE (reduction.isMetaParameter());

    // A fresh tree child for every parameter, outputs included.
    EXPECT_EQ (processor.valueTreeState.state.getNumChildren(), 3);
}

TEST (BaseProcessor, WithoutProgramsProgramCallsChangeNothing)
{
    TinyProcessor processor;
    // Moves Level off its default of 0.5, so that a program call which reset or loaded values
    // would show at the end of the test.
    Testing::set (processor, "Level", 0.75f);

    EXPECT_EQ (processor.getNumPrograms(), 0);
    processor.setCurrentProgram (0);
    // Neither index exists with zero programs; both calls have to leave the current program at 0.
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), juce::String());
    EXPECT_FLOAT_EQ (Testing::value (processor, "Level"), 0.75f);
}

TEST (BaseProcessor, GenericEditorOpens)
{
    TinyProcessor processor;
    // The caller owns the editor. It is declared after the processor and is therefore deleted
    // before it.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_NE (dynamic_cast<juce::GenericAudioProcessorEditor*> (editor.get()), nullptr);
}
} // namespace
} // namespace SLV
