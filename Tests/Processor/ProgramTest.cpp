// Factory programs: the guard against the host's program call after a restored state, clamping,
// and every program landing all 56 parameters on its values.

#include "FactoryPrograms.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace SLV
{
namespace
{
using Testing::value;

// Compares each parameter's normalised value with the factory table, within 1e-6 to allow for
// float rounding. The checks are EXPECTs, so one run lists each parameter that is off, and the
// caller's test carries on. Callers pass an index from 0 to 5, already clamped.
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

    // Stops here on a wrong count, because the loop below indexes the programs array directly up
    // to 5.
    ASSERT_EQ (processor.getNumPrograms(), 6);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (processor.getProgramName (i), juce::String (names[i]));
        EXPECT_EQ (processor.programs[(size_t) i].index, i);
        EXPECT_EQ (processor.programs[(size_t) i].numValues, 56);
    }

    // Names follow the same clamping as selection: -1 gives the first program and 10 the last.
    EXPECT_EQ (processor.getProgramName (-1), "Default");
    EXPECT_EQ (processor.getProgramName (10), "Almenrausch");
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // A rename by the host is accepted but has no effect, so the factory name must still come
    // back.
    processor.changeProgramName (1, "Renamed");
    EXPECT_EQ (processor.getProgramName (1), "Alpenfrisch");
}

TEST (Programs, DefaultHoldsExactlyTheParameterDefaults)
{
    for (const auto& info : Parameters::table)
    {
        // A default with several choices is stored as a choice index and has to be scaled: index 1
        // of 3 choices becomes 1 / 2 = 0.5. Other defaults are compared as they stand, and the n >
        // 1 test also keeps the divisor from being zero.
        const int n = Parameters::numChoices (info);
        const float normalisedDefault = n > 1 ? info.defaultValue / (float) (n - 1) : info.defaultValue;
        EXPECT_EQ (FactoryPrograms::value (0, info.index), normalisedDefault) << info.id;
    }
}

/** One step of a host's sequence around the program-change guard. */
enum class Step { restore, refusedRestore, program, prepare, block, bypassedBlock };

struct GuardCase
{
    const char* what;
    std::vector<Step> steps;
    bool programApplies; ///< whether the last program step took effect
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// GuardCase. Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo (const GuardCase& c, std::ostream* os) { *os << c.what; }

class ProgramGuard : public ::testing::TestWithParam<GuardCase> {};

// A host may select a program right after creating the plug-in ("create with preset") or
// after preparing it, and that program has to apply. Only the program call with which a host
// follows a state it has just restored is skipped, so that it cannot overwrite the state.
TEST_P (ProgramGuard, OnlyTheHostsProgramCallAfterARestoreIsSkipped)
{
    constexpr int chosen = 5; // "Almenrausch": far from both the defaults and the restored state

    VintaroProcessor source;
    // Three values moved before saving make the restored state distinguishable from an untouched
    // processor. The source stays alive because the skipped cases compare against it at the end.
    Testing::set (source, "Thresh", 0.25f);
    Testing::set (source, "CompGain", 0.75f);
    Testing::set (source, "LCeil", 0.4f);
    juce::MemoryBlock state;
    source.getStateInformation (state);

    Testing::ObservedProcessor processor;
    processor.useRecordingDsp();
    // Lets the skipped branch check that its case really contained a restore, since there would be
    // no restored state to compare with otherwise.
    bool restored = false;

    for (auto step : GetParam().steps)
    {
        switch (step)
        {
            case Step::restore:
                processor.setStateInformation (state.getData(), (int) state.getSize());
                restored = true;
                break;
            case Step::refusedRestore:
                // The 11 characters of the text without its terminator. A restore that is refused
                // must leave the guard unarmed, so a following program call applies.
                processor.setStateInformation ("not a state", 11);
                break;
            case Step::program:       processor.setCurrentProgram (chosen); break;
            case Step::prepare:       Testing::prepare (processor); break;
            case Step::block:         Testing::runBlock (processor); break;
            case Step::bypassedBlock: Testing::runBypassedBlock (processor); break;
        }
    }

    // Only the outcome after the whole sequence is checked. In "RestoreThenTwoPrograms" the first
    // call is skipped and the second applies, so the case expects the chosen program.
    if (GetParam().programApplies)
    {
        EXPECT_EQ (processor.getCurrentProgram(), chosen);
        expectProgramValues (processor, chosen);
    }
    else
    {
        // A skipped call must leave the index alone as well as the values; it is still the 0 the
        // processor was created with.
        EXPECT_EQ (processor.getCurrentProgram(), 0);
        ASSERT_TRUE (restored);
        for (int i = 0; i < Parameters::numParameters; ++i)
            EXPECT_NEAR (value (processor, Testing::idOf (i)), value (source, Testing::idOf (i)), 1e-6f) << Testing::idOf (i);
    }
}

using S = Step;

// Together the cases fix the guard's rules. A restore arms it, and one program call or one
// processed block uses it up, while bypassed blocks do not. The first preparation arms it again if
// a restore came before it with no processed block in between, so "RestoreProgramPrepareProgram"
// skips both calls; later preparations do not. The lambda turns each name into part of the test
// name, so names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (
    Programs, ProgramGuard,
    ::testing::Values (
        GuardCase { "ChosenAtCreation", { S::program }, true },
        GuardCase { "ChosenAtCreationThenPrepared", { S::program, S::prepare, S::block }, true },
        GuardCase { "ChosenBetweenPreparationAndTheFirstBlock", { S::prepare, S::program }, true },
        GuardCase { "ChosenAfterABypassedBlock", { S::prepare, S::bypassedBlock, S::program }, true },
        GuardCase { "ChosenAfterARefusedRestore", { S::refusedRestore, S::program }, true },
        GuardCase { "RestoreThenProgram", { S::restore, S::program }, false },
        GuardCase { "RestoreProgramThenPrepare", { S::restore, S::program, S::prepare }, false },
        GuardCase { "RestoreProgramPrepareProgram", { S::restore, S::program, S::prepare, S::program }, false },
        GuardCase { "RestorePrepareProgram", { S::restore, S::prepare, S::program }, false },
        GuardCase { "RestoreWhilePlayingThenProgram", { S::prepare, S::block, S::restore, S::program }, false },
        GuardCase { "RestoreThenBypassedBlocksThenProgram", { S::restore, S::prepare, S::bypassedBlock, S::bypassedBlock, S::program }, false },
        GuardCase { "RestoreThenTwoPrograms", { S::restore, S::program, S::program }, true },
        GuardCase { "RestorePrepareBlockProgram", { S::restore, S::prepare, S::block, S::program }, true },
        GuardCase { "RestoreWhilePlayingThenBlockThenProgram", { S::prepare, S::block, S::restore, S::block, S::program }, true },
        GuardCase { "RestoreBlockThenFirstPreparationDoesNotArm", { S::restore, S::block, S::prepare, S::program }, true },
        GuardCase { "APreparationAfterTheFirstDoesNotArm", { S::prepare, S::restore, S::program, S::prepare, S::program }, true }),
    [] (const auto& testInfo) { return std::string (testInfo.param.what); });

TEST (Programs, IndicesAreClamped)
{
    const std::pair<int, int> cases[] { { -3, 0 }, { 6, 5 }, { 99, 5 }, { 3, 3 } };

    for (const auto& [asked, applied] : cases)
    {
        VintaroProcessor processor;
        // Starts away from 0, so that -3 landing on program 0 shows a clamped call and not an
        // ignored one.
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
                // A new processor for each of the 2 * 6 * 6 = 72 combinations keeps one transition
                // from influencing the next.
                Testing::ObservedProcessor processor;
                processor.useRecordingDsp();
                Testing::prepare (processor);
                Testing::runBlock (processor);

                processor.setCurrentProgram (from);
                Testing::runBlock (processor); // switches links as the program says
                // Overrides the link states the starting program left, so each transition is tried
                // with all links on and with all off. An active link must not leave a partner away
                // from its own program value.
                for (auto& link : processor.parameterLinks)
                    link->enabled = linksOn;

                // No block runs between this call and the check, so the values must be in place as
                // soon as the call returns.
                processor.setCurrentProgram (to);
                SCOPED_TRACE (juce::String (from) + " -> " + juce::String (to) + (linksOn ? " links on" : " links off"));
                expectProgramValues (processor, to);
            }
        }
    }
}

TEST (Programs, ApplyingSendsValuesWithoutGestures)
{
    // Begin and end share one counter, so a zero rules out both. The listener is declared before
    // the processor and therefore outlives it.
    struct HostListener : juce::AudioProcessorListener
    {
        int values = 0, gestures = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++values; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestures; }
    } host;

    VintaroProcessor processor;
    processor.setCurrentProgram (0);
    // Added after program 0 is selected, so that only the change to program 4 is counted.
    processor.addListener (&host);
    processor.setCurrentProgram (4); // "Pfundig"
    processor.removeListener (&host);

    EXPECT_EQ (host.gestures, 0);
    // Without this the gesture check would also pass if the program call had done nothing.
    EXPECT_GT (host.values, 0);
}

TEST (Programs, RestoringAStateKeepsTheCurrentProgram)
{
    VintaroProcessor processor;
    processor.setCurrentProgram (3);
    processor.setCurrentProgram (3);

    VintaroProcessor fresh;
    juce::MemoryBlock block;
    // An untouched processor saves the defaults, which are also the values of program 0. After the
    // restore the parameters therefore match program 0 while the index still says 3.
    fresh.getStateInformation (block);
    processor.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_EQ (processor.getCurrentProgram(), 3);
    expectProgramValues (processor, 0);
}
} // namespace
} // namespace SLV
