// The VST3 bundle loaded through JUCE's own VST3 hosting: its parameters beside the bypass
// parameter that the wrapper adds, the latency it reports, a state round trip, and audio equal
// to that of the processor run in-process by vintaro-render.

#include "HostTestSupport.h"
#include "Vst3Hosting.h"

#include <gtest/gtest.h>

using namespace HostTest;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

std::unique_ptr<juce::AudioPluginInstance> loadVst3 (juce::String& error)
{
    return HostTest::loadVst3 (rate, block, error);
}

/** Prepares the plug-in and lets the message loop deliver the latency that the plug-in
    announces afterwards, as a host's message thread would. */
void prepareAndSettle (juce::AudioPluginInstance& plugin, int expectedLatency)
{
    plugin.prepareToPlay (rate, block);

    for (int i = 0; i < 150 && plugin.getLatencySamples() != expectedLatency; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

/** Settings for an audible render: normalised values by parameter ID. */
const std::vector<std::pair<juce::String, float>> audibleSettings {
    { "EQ Mode", 0.0f }, { "Thresh", 0.6f }, { "Ratio", 0.3f }, { "MHiShlf", 0.75f },
    { "CompThr", 0.35f }, { "CompRtio", 0.5f }, { "LGain", 0.25f }
};

struct Vst3Fixture : ::testing::Test
{
    void SetUp() override
    {
        description = describe();
        ASSERT_TRUE (description.ok) << "vintaro-render --describe failed";
        plugin = loadVst3 (error);
        ASSERT_NE (plugin, nullptr) << error;
        ASSERT_TRUE (writeWav (input, signal, rate));
    }

    bool hasAudibleParameters() const
    {
        for (const auto& [id, value] : audibleSettings)
            if (! description.hasParameter (id))
                return false;

        return true;
    }

    /** Renders the test signal through a loaded plug-in in blocks, as a host does. */
    template <typename Sample>
    juce::AudioBuffer<float> renderThroughPlugin() { return renderThrough<Sample> (*plugin); }

    template <typename Sample>
    juce::AudioBuffer<float> renderThrough (juce::AudioPluginInstance& instance)
    {
        instance.setProcessingPrecision (std::is_same_v<Sample, double> ? juce::AudioProcessor::doublePrecision
                                                                        : juce::AudioProcessor::singlePrecision);
        instance.prepareToPlay (rate, block);
        juce::AudioBuffer<float> output (2, signal.getNumSamples());
        juce::AudioBuffer<Sample> buffer (2, block);
        juce::MidiBuffer midi;

        for (int position = 0; position < signal.getNumSamples(); position += block)
        {
            const auto n = juce::jmin (block, signal.getNumSamples() - position);
            buffer.setSize (2, n, false, false, true);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (ch, i, (Sample) signal.getSample (ch, position + i));

            instance.processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    output.setSample (ch, position + i, (float) buffer.getSample (ch, i));
        }

        instance.releaseResources();
        return output;
    }

    juce::AudioBuffer<float> renderInProcess (const juce::StringArray& options)
    {
        const auto out = scratch / "render.wav";
        juce::StringArray command { renderPath(), input.getFullPathName(), out.getFullPathName(), "--block", juce::String (block) };
        command.addArray (options);
        const auto result = run (command);
        EXPECT_EQ (result.exitCode, 0) << result.output;
        return readWav (out);
    }

    Description description;
    juce::String error;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    ScratchFolder scratch;
    juce::File input = scratch / "in.wav";
    juce::AudioBuffer<float> signal = makeTestSignal (2, (int) rate, rate);
};
} // namespace

TEST_F (Vst3Fixture, ListsTheParametersInHostOrderBesideTheBypass)
{
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr) << "the wrapper adds a bypass parameter";

    // The processor's parameters in its host order, then the wrapper's bypass, then (with more
    // than one program) the wrapper's program-change parameter.
    auto expected = description.ids();
    expected.add (bypass->getName (1024));

    if (description.programs.size() > 1)
        expected.add ("Program");

    juce::StringArray names;

    for (auto* p : plugin->getParameters())
        names.add (p->getName (1024));

    EXPECT_EQ (names.joinIntoString (", "), expected.joinIntoString (", "));
    EXPECT_EQ (plugin->getParameters()[description.parameters.size()], bypass);
    EXPECT_EQ (productParameters (*plugin).size(), description.parameters.size());
    ASSERT_EQ (description.parameters.size(), productParameterCount);
    EXPECT_EQ (names[0], "Power");
    EXPECT_EQ (names[productParameterCount - 1], "GR Limiter");
}

TEST_F (Vst3Fixture, ReportsTheLatencyOfTheProcessor)
{
    prepareAndSettle (*plugin, description.latency);
    EXPECT_EQ (plugin->getLatencySamples(), description.latency);
    EXPECT_EQ (plugin->getLatencySamples(), productLatency);
}

TEST_F (Vst3Fixture, StateRoundTripsIntoAFreshInstance)
{
    ASSERT_TRUE (hasAudibleParameters());

    for (const auto& [id, value] : audibleSettings)
        findByName (*plugin, id)->setValueNotifyingHost (value);

    renderThroughPlugin<float>();   // the settings pass through the processor once
    juce::MemoryBlock state;
    plugin->getStateInformation (state);

    auto fresh = loadVst3 (error);
    ASSERT_NE (fresh, nullptr) << error;
    fresh->setStateInformation (state.getData(), (int) state.getSize());

    for (const auto& [id, value] : audibleSettings)
    {
        auto* restored = findByName (*fresh, id);
        ASSERT_NE (restored, nullptr) << id;
        EXPECT_NEAR (restored->getValue(), value, 1.0e-6) << id;
    }

    // The restored instance renders what the offline host renders with those settings.
    juce::StringArray options;

    for (const auto& [id, value] : audibleSettings)
        options.addArray ({ "--set", id + "=" + juce::String (value) });

    EXPECT_EQ (maxDifference (renderThrough<float> (*fresh), renderInProcess (options)), 0.0);
}

TEST_F (Vst3Fixture, AudioAtDefaultsEqualsTheInProcessProcessor)
{
    EXPECT_EQ (maxDifference (renderThroughPlugin<float>(), renderInProcess ({})), 0.0);
}

TEST_F (Vst3Fixture, AudioWithParametersEqualsTheInProcessProcessor)
{
    ASSERT_TRUE (hasAudibleParameters());

    juce::StringArray options;

    for (const auto& [id, value] : audibleSettings)
    {
        findByName (*plugin, id)->setValueNotifyingHost (value);
        options.addArray ({ "--set", id + "=" + juce::String (value) });
    }

    const auto hosted = renderThroughPlugin<float>();
    const auto inProcess = renderInProcess (options);
    EXPECT_EQ (maxDifference (hosted, inProcess), 0.0);
    EXPECT_GT (maxDifference (hosted, signal), 1.0e-3) << "the settings changed nothing";

    // The processor offers 64-bit processing, and the wrapper passes it on.
    ASSERT_TRUE (plugin->supportsDoublePrecisionProcessing());
    options.add ("--double");
    EXPECT_EQ (maxDifference (renderThroughPlugin<double>(), renderInProcess (options)), 0.0);
}

TEST_F (Vst3Fixture, WrapperBypassEqualsTheHostBypass)
{
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    bypass->setValueNotifyingHost (1.0f);
    EXPECT_EQ (maxDifference (renderThroughPlugin<float>(), renderInProcess ({ "--bypass" })), 0.0);
}
