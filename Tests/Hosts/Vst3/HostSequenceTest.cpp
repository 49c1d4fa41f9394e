// The built VST3 driven through JUCE's VST3 hosting the way hosts drive it: created, restored,
// given programs, prepared, fed blocks with the host bypass on or off, its parameters changed
// between blocks, in 32 and 64 bits. Each row is one such sequence and the property its output
// or its parameters must show afterwards.
//
// A row is built from the steps below (restore, program, prepare, setValue, setText, process,
// processBypassed, inject, settle); its property reads the Run: the output of each process step
// as a section, and the host's parameter objects. A property that needs a reference run, such
// as the same sequence with one sample replaced, plays it with playFresh.

#include "HostTestSupport.h"
#include "Vst3Hosting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

using namespace HostTest;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

/** A sine of this peak on both channels. 937.5 Hz puts ten whole periods into every block, so
    a block's RMS is the sine's own. */
struct Signal
{
    double peak = 0.0;
    double frequency = 937.5;

    double at (juce::int64 position) const
    {
        return peak * std::sin (juce::MathConstants<double>::twoPi * frequency * (double) position / rate);
    }
};

double decibelsToGain (double db) { return std::pow (10.0, db / 20.0); }

/** One thing a host does. Make steps with the functions below. */
struct Step
{
    enum class Kind { restore, program, prepare, setValue, setText, process, inject, settle };

    Kind kind;
    juce::String name;                                 ///< parameter ID, or program name
    float value = 0.0f;                                ///< setValue: normalised value
    juce::String text;                                 ///< setText: the parameter's display text
    int blocks = 0;                                    ///< process: number of blocks
    bool bypassed = false;                             ///< process: with the host bypass on
    Signal signal;                                     ///< process: the input
    double sample = 0.0;                               ///< inject: first input sample of the next block
    std::vector<std::pair<juce::String, float>> state; ///< restore: the saved state's settings
};

/** Restores a state saved by another instance with these settings (normalised values). */
Step restore (std::vector<std::pair<juce::String, float>> settings)
{
    Step s { Step::Kind::restore };
    s.state = std::move (settings);
    return s;
}

/** Selects a program by name, as a host's preset menu does. */
Step program (const juce::String& name) { Step s { Step::Kind::program }; s.name = name; return s; }

/** Sets the precision of the row and prepares at 48 kHz, blocks of 512. */
Step prepare() { return { Step::Kind::prepare }; }

/** A host's change of a parameter to a normalised value. */
Step setValue (const juce::String& id, float normalised) { Step s { Step::Kind::setValue }; s.name = id; s.value = normalised; return s; }

/** A host's change of a parameter to the value of a display text, read by the plug-in. */
Step setText (const juce::String& id, const juce::String& text) { Step s { Step::Kind::setText }; s.name = id; s.text = text; return s; }

/** Processes blocks of a signal; the output is recorded as one section of the run. */
Step process (int blocks, Signal signal, bool bypassed = false)
{
    Step s { Step::Kind::process };
    s.blocks = blocks;
    s.signal = signal;
    s.bypassed = bypassed;
    return s;
}

Step processBypassed (int blocks, Signal signal) { return process (blocks, signal, true); }

/** Replaces the first input sample of the next processed block, on both channels (narrowed to
    float in 32 bits). */
Step inject (double sample) { Step s { Step::Kind::inject }; s.sample = sample; return s; }

/** Runs the host's message loop for a while, as a host's message thread would between calls. */
Step settle() { return { Step::Kind::settle }; }

/** What a sequence left: the instance and the output of every process step. */
struct Run
{
    struct Section
    {
        int start = 0, length = 0;
        bool bypassed = false;
    };

    juce::AudioPluginInstance& plugin;
    bool doublePrecision = false;
    std::vector<Section> sections;     ///< one per process step, in order
    std::vector<double> output[2];     ///< every processed output sample, per channel

    /** A section's samples [from, to) counted from its start; to = -1 means its end. */
    double peak (int section, int from = 0, int to = -1) const
    {
        double result = 0.0;
        forEach (section, from, to, [&] (double s) { result = std::isnan (s) ? s : juce::jmax (result, std::abs (s)); });
        return result;
    }

    double rmsDecibels (int section, int from = 0, int to = -1) const
    {
        double sum = 0.0;
        int count = 0;
        forEach (section, from, to, [&] (double s) { sum += s * s; ++count; });
        return count > 0 ? 10.0 * std::log10 (sum / count + 1.0e-30) : -300.0;
    }

    /** The normalised value that the host's parameter object shows. */
    float hostValue (const juce::String& id) const
    {
        auto* p = findByName (plugin, id);
        EXPECT_NE (p, nullptr) << id;
        return p != nullptr ? p->getValue() : std::nanf ("");
    }

private:
    template <typename Visit>
    void forEach (int section, int from, int to, Visit&& visit) const
    {
        const auto& s = sections.at ((size_t) section);
        const int end = s.start + (to < 0 ? s.length : juce::jmin (to, s.length));

        for (const auto& channel : output)
            for (int i = s.start + from; i < end; ++i)
                visit (channel[(size_t) i]);
    }
};

/** Plays a sequence through a fresh instance. */
class Player
{
public:
    Player (juce::AudioPluginInstance& instance, bool useDouble) : run { instance, useDouble } {}

    void play (const std::vector<Step>& steps)
    {
        for (const auto& step : steps)
        {
            switch (step.kind)
            {
                case Step::Kind::restore:  restoreState (step.state); break;
                case Step::Kind::program:  selectProgram (step.name); break;
                case Step::Kind::prepare:
                    run.plugin.setProcessingPrecision (run.doublePrecision ? juce::AudioProcessor::doublePrecision
                                                                           : juce::AudioProcessor::singlePrecision);
                    run.plugin.prepareToPlay (rate, blockSize);
                    break;
                case Step::Kind::setValue: parameter (step.name).setValueNotifyingHost (step.value); break;
                case Step::Kind::setText:
                {
                    auto& p = parameter (step.name);
                    p.setValueNotifyingHost (p.getValueForText (step.text));
                    break;
                }
                case Step::Kind::process:
                    run.doublePrecision ? processBlocks<double> (step) : processBlocks<float> (step);
                    break;
                case Step::Kind::inject:   pendingSample = step.sample; hasPendingSample = true; break;
                case Step::Kind::settle:   juce::MessageManager::getInstance()->runDispatchLoopUntil (400); break;
            }
        }
    }

    Run run;

private:
    juce::AudioProcessorParameter& parameter (const juce::String& id)
    {
        auto* p = findByName (run.plugin, id);
        EXPECT_NE (p, nullptr) << id;
        static juce::AudioParameterFloat missing ("missing", "missing", 0.0f, 1.0f, 0.0f);
        return p != nullptr ? *p : missing;
    }

    void restoreState (const std::vector<std::pair<juce::String, float>>& settings)
    {
        juce::String error;
        auto source = loadVst3 (rate, blockSize, error);
        ASSERT_NE (source, nullptr) << error;

        for (const auto& [id, value] : settings)
            if (auto* p = findByName (*source, id))
                p->setValueNotifyingHost (value);

        juce::MemoryBlock state;
        source->getStateInformation (state);
        run.plugin.setStateInformation (state.getData(), (int) state.getSize());
    }

    void selectProgram (const juce::String& name)
    {
        for (int i = 0; i < run.plugin.getNumPrograms(); ++i)
            if (run.plugin.getProgramName (i) == name)
                return run.plugin.setCurrentProgram (i);

        ADD_FAILURE() << "no program " << name;
    }

    template <typename Sample>
    void processBlocks (const Step& step)
    {
        auto* bypass = run.plugin.getBypassParameter();
        ASSERT_NE (bypass, nullptr);

        if ((bypass->getValue() >= 0.5f) != step.bypassed)
            bypass->setValueNotifyingHost (step.bypassed ? 1.0f : 0.0f);

        run.sections.push_back ({ (int) run.output[0].size(), step.blocks * blockSize, step.bypassed });
        juce::AudioBuffer<Sample> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int b = 0; b < step.blocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, (Sample) step.signal.at (position + i));

            if (hasPendingSample)
            {
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, 0, (Sample) pendingSample);
                hasPendingSample = false;
            }

            run.plugin.processBlock (buffer, midi);
            position += blockSize;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    run.output[ch].push_back ((double) buffer.getSample (ch, i));
        }
    }

    juce::int64 position = 0;
    double pendingSample = 0.0;
    bool hasPendingSample = false;
};

/** A fresh instance that has played a sequence. A property that compares with a reference
    (the same sequence with one step changed, say) plays that reference this way. */
struct Played
{
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<Player> player;

    const Run& run() const { return player->run; }
};

Played playFresh (const std::vector<Step>& steps, bool doublePrecision)
{
    Played played;
    juce::String error;
    played.plugin = loadVst3 (rate, blockSize, error);

    if (played.plugin == nullptr)
    {
        ADD_FAILURE() << error;
        return played;
    }

    played.player = std::make_unique<Player> (*played.plugin, doublePrecision);
    played.player->play (steps);
    return played;
}

/** One host sequence and the property that its run must show. */
struct Sequence
{
    const char* name;
    std::vector<Step> steps;
    std::function<void (const Run&)> property;
};

void PrintTo (const Sequence& s, std::ostream* os) { *os << s.name; }

//==============================================================================
const Signal halfScale { 0.5 };
const Signal minus18 { decibelsToGain (-18.0) };   // RMS -21 dB
constexpr double sineRmsBelowPeak = 3.0103;        // 20 log10 (sqrt 2)

/** The output of a section never exceeds a limiter ceiling given in dB (make-up at 0 dB). */
std::function<void (const Run&)> staysUnder (int section, double ceilingDb)
{
    return [=] (const Run& r)
    {
        const double ceiling = decibelsToGain (ceilingDb);
        EXPECT_LE (r.peak (section), ceiling * (1.0 + 1.0e-6)) << "over the " << ceilingDb << " dB ceiling";
        EXPECT_GE (r.peak (section), 0.9 * ceiling) << "the limiter should be working at the ceiling";
    };
}

/** The program "Almenrausch" took effect: its expander pushes a -18 dBFS sine down by
    about 50 dB once it has settled. */
void almenrauschApplied (const Run& r)
{
    EXPECT_LT (r.rmsDecibels (0, 80 * blockSize), -50.0) << "the program was ignored";
    EXPECT_EQ (r.plugin.getCurrentProgram(), 5);
}

/** The restored state stands and the program was ignored: the sine passes at its own level. */
void restoredStateKept (const Run& r)
{
    EXPECT_NEAR (r.hostValue ("LCeil"), 0.9f, 1.0e-6f);
    EXPECT_NEAR (r.hostValue ("CompGain"), 0.25f, 1.0e-6f);
    EXPECT_NEAR (r.hostValue ("Thresh"), 0.0f, 1.0e-6f) << "the program's expander threshold arrived";
    EXPECT_NEAR (r.rmsDecibels (0, 80 * blockSize), -21.0 + 48.0 * 0.25, 0.2) << "the restored sound is gone";
}

const std::vector<std::pair<juce::String, float>> restoredSettings { { "LCeil", 0.9f }, { "CompGain", 0.25f } };

const Signal minus40 { decibelsToGain (-40.0) };

/** The largest input magnitude the plug-in takes; larger finite samples are held at it. */
constexpr double inputBound = 0x1p100;

/** One huge input sample after the given settings, with every release at its minimum:
    sections 0 (before), 1 (the sample's block and the next), 2 (the 3 s after it) and 3 (the
    measured stretch). */
std::vector<Step> hugeSampleSteps (std::vector<Step> settings, bool withSample, double sample)
{
    std::vector<Step> steps { prepare(), setValue ("LRel", 0.0f), setValue ("Release", 0.0f), setValue ("CompRel", 0.0f) };
    steps.insert (steps.end(), settings.begin(), settings.end());
    steps.push_back (process (20, minus18));
    if (withSample)
        steps.push_back (inject (sample));
    for (auto&& s : { process (10, minus18), process (282, minus18), process (20, minus18) })
        steps.push_back (s);
    return steps;
}

/** The row of one huge sample: later output finite (as every row checks), the output that of
    the same sequence with the sample the plug-in takes (held at the bound, or silence for the
    infinity that a largest double becomes in 32 bits), and 3 s later the clean run's within
    0.1 dB. */
Sequence hugeSample (const char* name, std::vector<Step> settings, double sample)
{
    return { name, hugeSampleSteps (settings, true, sample), [=] (const Run& r)
             {
                 const bool representable = r.doublePrecision || std::isfinite ((float) sample);
                 const double taken = representable ? (sample > 0 ? inputBound : -inputBound) : 0.0;
                 const auto held = playFresh (hugeSampleSteps (settings, true, taken), r.doublePrecision);
                 const auto clean = playFresh (hugeSampleSteps (settings, false, 0.0), r.doublePrecision);
                 ASSERT_NE (held.plugin, nullptr);
                 ASSERT_NE (clean.plugin, nullptr);
                 for (int ch = 0; ch < 2; ++ch)
                     EXPECT_TRUE (r.output[ch] == held.run().output[ch]) << "channel " << ch << " differs from the held sample's run";

                 const auto& measured = r.sections.at (3);
                 double peak = 0.0, worst = 0.0;
                 for (int ch = 0; ch < 2; ++ch)
                     for (int i = measured.start; i < measured.start + measured.length; ++i)
                     {
                         peak = std::max (peak, std::abs (clean.run().output[ch][(size_t) i]));
                         worst = std::max (worst, std::abs (r.output[ch][(size_t) i] - clean.run().output[ch][(size_t) i]));
                     }
                 EXPECT_GT (peak, 0.01);
                 EXPECT_LE (worst, (decibelsToGain (0.1) - 1.0) * peak) << "not back 3 s after the sample";
             } };
}

/** Every 50 ms of the given sections within 0.2 dB of the level that section 0 settled on. */
std::function<void (const Run&)> levelHolds (std::vector<int> sections)
{
    return [=] (const Run& r)
    {
        const double settled = r.rmsDecibels (0, 10 * blockSize);
        const int window = (int) (0.05 * rate);
        double worst = 0.0;
        for (int section : sections)
            for (int from = 0; from + window <= r.sections.at ((size_t) section).length; from += blockSize)
                worst = std::max (worst, std::abs (r.rmsDecibels (section, from, from + window) - settled));
        EXPECT_LE (worst, 0.2) << "dB";
    };
}

/** The host's parameter object of the gain link's partner follows the link's move. */
void partnerShownAtItsNewValue (const Run& r)
{
    EXPECT_NEAR (r.hostValue ("MGain"), 0.7f, 1.0e-6f);
    EXPECT_NEAR (r.hostValue ("SGain"), 0.7f, 1.0e-6f) << "the host was not told of the partner's move";
}

const std::vector<Sequence> sequences {
    // A bypassed start runs the chain on the settings made before it, so the first processed
    // block is already limited to the ceiling and already at the gain.
    { "CeilingSetBeforeABypassedStartHoldsAtUnbypass",
      { prepare(), setText ("LCeil", "-30"), processBypassed (40, halfScale), process (20, halfScale) },
      staysUnder (1, -30.0) },
    { "GainSetBeforeABypassedStartHoldsAtUnbypass",
      { prepare(), setText ("MGain", "-30"), processBypassed (40, halfScale), process (4, halfScale) },
      [] (const Run& r)
      {
          const double expected = 20.0 * std::log10 (halfScale.peak) - sineRmsBelowPeak - 30.0;
          EXPECT_NEAR (r.rmsDecibels (1, 0, blockSize), expected, 0.05) << "the first un-bypassed block";
          EXPECT_NEAR (r.rmsDecibels (1), expected, 0.05);
      } },
    // A change made while bypassed has reached the chain and settled by the time it returns.
    // The limiter holds each sample to the ceiling it entered with, so the bypass lasts until
    // the ceiling's 50 ms glide has come to within a millionth of the new value.
    { "CeilingChangedWhileBypassedHoldsAtUnbypass",
      { prepare(), process (10, halfScale), setText ("LCeil", "-20"), processBypassed (80, halfScale),
        process (20, halfScale) },
      staysUnder (2, -20.0) },

    // A program chosen when the plug-in is created, or right after preparing it, applies.
    { "ProgramChosenBeforePreparationApplies",
      { program ("Almenrausch"), prepare(), process (100, minus18) },
      almenrauschApplied },
    { "ProgramChosenBetweenPreparationAndTheFirstBlockApplies",
      { prepare(), program ("Almenrausch"), process (100, minus18) },
      almenrauschApplied },
    // The program call with which a host follows its restore leaves the restored state alone.
    { "RestoreProgramPrepareKeepsTheState",
      { restore (restoredSettings), program ("Almenrausch"), prepare(), process (100, minus18) },
      restoredStateKept },
    { "RestoreProgramPrepareProgramKeepsTheState",
      { restore (restoredSettings), program ("Almenrausch"), prepare(), program ("Almenrausch"), process (100, minus18) },
      restoredStateKept },

    // A link moves its partner inside the wrapper's own change callback; the host still learns
    // of the move, during playback (the change arrives with a block) and without it.
    { "LinkedPartnerMovedDuringPlaybackReachesTheHost",
      { prepare(), process (2, minus18), setValue ("MGain", 0.7f), process (2, minus18), settle() },
      partnerShownAtItsNewValue },
    { "LinkedPartnerMovedBeforePlaybackReachesTheHost",
      { setValue ("MGain", 0.7f), settle() },
      partnerShownAtItsNewValue },

    // One huge finite sample no longer poisons the chain, with "Power" on or off, and the
    // largest float through the largest gains comes out finite.
    hugeSample ("LargestDoubleIsHeldAndTheSineComesBack", {}, std::numeric_limits<double>::max()),
    hugeSample ("LargestFloatWithPowerOffIsHeld", { setValue ("Power", 0.0f) }, -(double) std::numeric_limits<float>::max()),
    hugeSample ("LargestFloatThroughTheLargestGainsInIirIsHeld",
                { setValue ("EQ Mode", 0.0f), setValue ("LByp", 1.0f), setValue ("MGain", 1.0f), setValue ("SGain", 1.0f) },
                (double) std::numeric_limits<float>::max()),

    // The limiter measures each sample against the ceiling it arrives with: a -40 dBFS sine,
    // under every ceiling from 0 to -30 dB, passes untouched while the host moves it.
    { "CeilingMovesLeaveAQuietSineAlone",
      { prepare(), process (20, minus40), setText ("LCeil", "-30"), process (140, minus40), setText ("LCeil", "0"),
        process (40, minus40), setText ("LCeil", "-30"), process (40, minus40) },
      levelHolds ({ 1, 2, 3 }) },
    // Loud peaks waiting in the look-ahead while the host raises the ceiling leave under the
    // ceiling they came in with (the first 1152 samples out), the rest under the new one,
    // which the limiter reaches as it releases its reduction.
    { "CeilingRaisedKeepsPeaksThatEnteredUnderTheOldOne",
      { prepare(), setText ("LCeil", "-30"), process (40, halfScale), setText ("LCeil", "-10"), process (150, halfScale) },
      [] (const Run& r)
      {
          EXPECT_LE (r.peak (1, 0, 1152), decibelsToGain (-30.0) * (1.0 + 1.0e-6)) << "over the ceiling it entered with";
          staysUnder (1, -10.0) (r);
      } },
};

class HostSequence : public ::testing::TestWithParam<std::tuple<Sequence, bool>> {};
} // namespace

TEST_P (HostSequence, ShowsItsProperty)
{
    const auto& [sequence, doublePrecision] = GetParam();

    const auto played = playFresh (sequence.steps, doublePrecision);
    ASSERT_NE (played.plugin, nullptr);
    ASSERT_TRUE (! doublePrecision || played.plugin->supportsDoublePrecisionProcessing());

    sequence.property (played.run());

    for (const auto& channel : played.run().output)
        for (auto s : channel)
            ASSERT_TRUE (std::isfinite (s)) << "a sample that is not finite";

    played.plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Vst3, HostSequence, ::testing::Combine (::testing::ValuesIn (sequences), ::testing::Bool()),
                          [] (const auto& info)
                          {
                              return std::string (std::get<0> (info.param).name) + (std::get<1> (info.param) ? "_64" : "_32");
                          });
