// Factory programs: the guard against the host's first program change, clamping, and every
// program landing all 56 parameters on its values.

#include "FactoryPrograms.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace SLV
{
namespace
{
using Testing::value;

// Switches programs through setCurrentProgram and compares the normalised parameter values with
// the factory table, within 1e-6. A guard shapes the order of calls: after construction, and again
// after the first preparation, one program change is swallowed unless a block has been processed.
// Tests therefore either ask twice, so that the first call spends the guard, or run a block before
// asking. Program 0 equals the parameter defaults, which lets it also serve as the expected state
// of an untouched processor.
void expectProgramValues (BaseProcessor& processor, int program)
{
    for (int i = 0; i < Parameters::numParameters; ++i)
        EXPECT_NEAR (value (processor, Testing::idOf (i)), FactoryPrograms::value (program, i), 1e-6f)
            << processor.getProgramName (program) << " " << Testing::idOf (i);
}

TEST (Programs, NamesAndCount)
{
    VintaroProcessor processor;
    const char* names[] { "Default", "Alpenfrisch", "BergPanorama", "Eisbock", "Pfundig", "Almenrausch" };

    // Stops the test on a wrong count, since the loop below indexes the program list directly.
    ASSERT_EQ (processor.getNumPrograms(), 6);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (processor.getProgramName (i), juce::String (names[i]));
        EXPECT_EQ (processor.programs[(size_t) i].index, i);
        EXPECT_EQ (processor.programs[(size_t) i].numValues, 56);
    }

    // Names clamp like program changes do: -1 gives the first program and 10 the last.
    EXPECT_EQ (processor.getProgramName (-1), "Default");
    EXPECT_EQ (processor.getProgramName (10), "Almenrausch");
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    processor.changeProgramName (1, "Renamed");
    // Factory names are fixed, so the rename above has no effect.
    EXPECT_EQ (processor.getProgramName (1), "Alpenfrisch");
}

TEST (Programs, DefaultHoldsExactlyTheParameterDefaults)
{
    for (const auto& info : Parameters::table)
    {
        const int n = Parameters::numChoices (info);
        // Choice defaults are stored as positions and have to be scaled: position 1 of 3 choices
        // becomes 1 / 2 = 0.5. Other defaults are already normalised, and the test for n > 1 also
        // avoids a division by zero.
        const float normalisedDefault = n > 1 ? info.defaultValue / (float) (n - 1) : info.defaultValue;
        EXPECT_EQ (FactoryPrograms::value (0, info.index), normalisedDefault) << info.id;
    }
}

TEST (Programs, FirstChangeAfterConstructionIsSkippedTheSecondApplies)
{
    VintaroProcessor processor;

    processor.setCurrentProgram (2);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    expectProgramValues (processor, 0);

    processor.setCurrentProgram (2);
    EXPECT_EQ (processor.getCurrentProgram(), 2);
    expectProgramValues (processor, 2);
}

TEST (Programs, FirstPreparationArmsTheGuardAgainAndABlockClearsIt)
{
    Testing::ObservedProcessor processor;
    processor.useRecordingDsp();

    // Construction and the first preparation: the change after each is ignored while no
    // block has run.
    processor.setCurrentProgram (3);
    // The call above used up the guard from construction, so only a guard armed by this
    // preparation can explain why the next change is ignored.
    Testing::prepare (processor);
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 3);

    // A later preparation does not arm it; after a block nothing is skipped.
    Testing::prepare (processor, 48000.0);
    processor.setCurrentProgram (4);
    EXPECT_EQ (processor.getCurrentProgram(), 4);

    VintaroProcessor other;
    Testing::prepare (other);
    Testing::runBlock (other);
    // One call is enough here, because the processed block has cleared the guard.
    other.setCurrentProgram (1);
    EXPECT_EQ (other.getCurrentProgram(), 1);
    expectProgramValues (other, 1);
}

TEST (Programs, IndicesAreClamped)
{
    // Pairs of requested and applied index; the valid range is 0 to 5.
    const std::pair<int, int> cases[] { { -3, 0 }, { 6, 5 }, { 99, 5 }, { 3, 3 } };

    for (const auto& [asked, applied] : cases)
    {
        VintaroProcessor processor;
        processor.setCurrentProgram (1); // spends the guard
        // Starting from program 1 makes the clamp of -3 to 0 a real change instead of a call that
        // might have done nothing.
        processor.setCurrentProgram (1);
        processor.setCurrentProgram (asked);
        EXPECT_EQ (processor.getCurrentProgram(), applied) << asked;
        expectProgramValues (processor, applied);
    }
}

TEST (Programs, EveryProgramFromEveryProgramWithLinksOnOrOffLandsOnItsValues)
{
    for (bool linksOn : { true, false })
    {
        for (int from = 0; from < 6; ++from)
        {
            for (int to = 0; to < 6; ++to)
            {
                // A new processor for each of the 2 * 6 * 6 = 72 combinations, so no values or
                // link states carry over.
                Testing::ObservedProcessor processor;
                processor.useRecordingDsp();
                Testing::prepare (processor);
                // Clears the guard; otherwise the change to the starting program would be
                // swallowed.
                Testing::runBlock (processor);

                processor.setCurrentProgram (from);
                Testing::runBlock (processor); // switches links as the program says
                for (auto& link : processor.parameterLinks)
                    link->enabled = linksOn;

                // No block runs between forcing the links and this change, as a block could switch
                // them again. A linked partner that dragged a value along would show up as a
                // mismatch.
                processor.setCurrentProgram (to);
                SCOPED_TRACE (juce::String (from) + " -> " + juce::String (to) + (linksOn ? " links on" : " links off"));
                expectProgramValues (processor, to);
            }
        }
    }
}

TEST (Programs, ApplyingSendsValuesWithoutGestures)
{
    struct HostListener : juce::AudioProcessorListener
    {
        int values = 0, gestures = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++values; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestures; }
    } host;

    VintaroProcessor processor;
    // Spends the guard before the listener is attached, so the next call is the one observed.
    processor.setCurrentProgram (0);
    processor.addListener (&host);
    processor.setCurrentProgram (4); // "Pfundig"
    processor.removeListener (&host);

    EXPECT_EQ (host.gestures, 0);
    // Shows that values really were sent; without it, a swallowed change would also give zero
    // gestures.
    EXPECT_GT (host.values, 0);
}

TEST (Programs, RestoringAStateKeepsTheCurrentProgram)
{
    VintaroProcessor processor;
    processor.setCurrentProgram (3);
    processor.setCurrentProgram (3);

    VintaroProcessor fresh;
    juce::MemoryBlock block;
    fresh.getStateInformation (block);
    processor.setStateInformation (block.getData(), (int) block.getSize());

    // The index and the values part ways here: the program stays 3 while the parameters take the
    // defaults stored by the fresh processor.
    EXPECT_EQ (processor.getCurrentProgram(), 3);
    expectProgramValues (processor, 0);
}
} // namespace
} // namespace SLV
