// The LV2 bundle in Debian's lilv tools: lv2info lists it with its ports and latency, and a
// test host on liblilv renders with it the samples that vintaro-render gives.

#include "HostTestSupport.h"

#include <gtest/gtest.h>
#include <cstdlib>

using namespace HostTest;

namespace
{
// Each test starts from a fixture that points LV2_PATH at the built bundle and writes a test
// signal to a scratch folder. One test reads the text that lv2info prints; the others pass the
// same signal and options through the LV2 test host and through vintaro-render and compare the two
// files sample by sample. The numbers the host prints are checked against the plug-in description
// from describe().
constexpr const char* pluginUri = "https://solvane.example/plugins/vintaro";
constexpr double rate = 48000.0;

/** The folder that holds Vintaro.lv2, and nothing else the hosts should find. */
juce::File lv2Folder()
{
    // LV2_PATH lists folders that contain bundles, not the bundles themselves, hence the parent.
    return juce::File (VINTARO_LV2_BUNDLE).getParentDirectory();
}

struct Lv2Fixture : ::testing::Test
{
    void SetUp() override
    {
        ::setenv ("LV2_PATH", lv2Folder().getFullPathName().toRawUTF8(), 1);
        // Two channels, because the test host reads stereo only, and 48000 samples, the length
        // renderBoth expects back.
        ASSERT_TRUE (writeWav (input, makeTestSignal (2, (int) rate, rate), rate));
    }

    /** Renders in.wav with the test host and with vintaro-render; the host's report in `report`. */
    void renderBoth (const juce::StringArray& options, int block, juce::String& report,
                     juce::AudioBuffer<float>& fromLv2, juce::AudioBuffer<float>& fromRender) const
    {
        // Both command lines get the same input, block size and options, so each option passed in
        // must be one that both programs understand.
        juce::StringArray lv2 { VINTARO_LV2_HOST_PATH, input.getFullPathName(), (scratch / "lv2.wav").getFullPathName(),
                                "--block", juce::String (block) };
        juce::StringArray render { renderPath(), input.getFullPathName(), (scratch / "render.wav").getFullPathName(),
                                   "--block", juce::String (block) };
        lv2.addArray (options);
        render.addArray (options);

        const auto hosted = run (lv2);
        // ASSERT macros leave a function with a plain return, so this one must be void and hands
        // its results back through references.
        ASSERT_EQ (hosted.exitCode, 0) << hosted.output;
        report = hosted.output;

        const auto rendered = run (render);
        ASSERT_EQ (rendered.exitCode, 0) << rendered.output;

        fromLv2 = readWav (scratch / "lv2.wav");
        fromRender = readWav (scratch / "render.wav");
        // The test host neither trims nor pads for latency: one output sample for each input
        // sample.
        ASSERT_EQ (fromLv2.getNumSamples(), (int) rate);
    }

    // Finds the line "key: number" in the host's report: for the key "latency", the line "latency:
    // 64" would give 64. -1 means that no such line exists, but it is also what the host prints
    // for a plug-in without a latency port.
    static int reported (const juce::String& report, const juce::String& key)
    {
        for (const auto& line : juce::StringArray::fromLines (report))
            if (line.startsWith (key + ": "))
                return line.fromFirstOccurrenceOf (": ", false, false).getIntValue();

        return -1;
    }

    // Must stay ahead of input, whose initialiser uses it: members are built in the order of their
    // declaration.
    ScratchFolder scratch;
    juce::File input = scratch / "in.wav";
};

/** One "Port N:" block of lv2info. */
struct Lv2InfoPort
{
    juce::StringArray types, properties;
    juce::String symbol;
};
} // namespace

TEST_F (Lv2Fixture, Lv2InfoListsThePortsAndTheLatency)
{
    const auto result = run ({ "lv2info", pluginUri });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    juce::Array<Lv2InfoPort> ports;
    // The field that further lines belong to, or null outside a multi-line field. lv2info prints
    // the first value after "Type:" or "Properties:" and each further one as a bare URI on its own
    // line.
    juce::StringArray* list = nullptr;
    juce::String latencyLine;

    for (const auto& raw : juce::StringArray::fromLines (result.output))
    {
        const auto line = raw.trim();

        if (line.startsWith ("Port ") && line.endsWith (":"))
        {
            ports.add ({});
            // The pointer leads into an element of ports, which may move when the array grows, so
            // it is dropped with every new port.
            list = nullptr;
        }
        else if (line.startsWith ("Has latency:"))
            latencyLine = line;
        else if (ports.isEmpty())
            continue;
        else if (line.startsWith ("Type:"))
            (list = &ports.getReference (ports.size() - 1).types)->add (line.fromFirstOccurrenceOf (":", false, false).trim());
        else if (line.startsWith ("Properties:"))
            (list = &ports.getReference (ports.size() - 1).properties)->add (line.fromFirstOccurrenceOf (":", false, false).trim());
        else if (line.startsWith ("Symbol:"))
            ports.getReference (ports.size() - 1).symbol = line.fromFirstOccurrenceOf (":", false, false).trim();
        else if (line.contains (":") && ! line.startsWith ("http"))
            list = nullptr;
        else if (list != nullptr && line.startsWith ("http"))
            list->add (line);   // further values of a multi-line field
    }

    EXPECT_TRUE (result.output.contains ("Name:              Vintaro")) << result.output;
    EXPECT_TRUE (result.output.contains ("Author:            Solvane")) << result.output;

    const juce::StringArray expectedSymbols { "audio_in_1", "audio_in_2", "audio_out_1", "audio_out_2",
                                              "in", "out", "latency", "freeWheeling", "enabled" };
    // Has to be fatal: the loop indexes the expected symbols by port number, and ports[6] is read
    // after it.
    ASSERT_EQ (ports.size(), expectedSymbols.size()) << result.output;

    const auto lv2 = juce::String ("http://lv2plug.in/ns/lv2core#");

    for (int i = 0; i < ports.size(); ++i)
    {
        const auto& port = ports.getReference (i);
        EXPECT_EQ (port.symbol, expectedSymbols[i]);
        // Ports 0 to 3 carry audio; the atom and control ports after them must not have the audio
        // type.
        const auto isAudio = i < 4;
        EXPECT_EQ (port.types.contains (lv2 + "AudioPort"), isAudio) << port.symbol;
        // Inputs are ports 0, 1, 4, 7 and 8; outputs are 2, 3, 5 and 6.
        EXPECT_TRUE (port.types.contains (lv2 + (i < 2 || i == 4 || i > 6 ? "InputPort" : "OutputPort"))) << port.symbol;
    }

    // The latency arrives through an output control port marked as reporting it.
    EXPECT_EQ (latencyLine, "Has latency:       yes, reported by port 6");
    EXPECT_TRUE (ports[6].types.contains (lv2 + "ControlPort"));
    EXPECT_TRUE (ports[6].properties.contains (lv2 + "reportsLatency"));

    // The factory programs are the bundle's presets.
    for (const auto& program : describe().programs)
        if (program.isNotEmpty())
            EXPECT_TRUE (result.output.contains (program)) << "preset " << program << " missing";
}

TEST_F (Lv2Fixture, TestHostAtDefaultsRendersLikeTheOfflineHost)
{
    juce::String report;
    juce::AudioBuffer<float> lv2, render;
    // Without options each side keeps its own defaults, so this also shows that the bundle's
    // defaults agree with the processor's.
    renderBoth ({}, 512, report, lv2, render);

    const auto d = describe();
    // A small tolerance rather than equality, since the two renders come from separate builds of
    // the same processing.
    EXPECT_LE (maxDifference (lv2, render), 1.0e-6);
    // The host counts distinct labels, so a missing or doubled label in the bundle would show here
    // as a lower number.
    EXPECT_EQ (reported (report, "parameters"), d.parameters.size()) << report;
    EXPECT_EQ (reported (report, "latency"), d.latency) << report;
    EXPECT_EQ (reported (report, "latency"), productLatency);
}

TEST_F (Lv2Fixture, TestHostWithParametersRendersLikeTheOfflineHost)
{
    // Two choices moved, the expander and compressor working, linked equaliser gains, limiter drive.
    const juce::StringArray options { "--set", "EQ Mode=0", "--set", "L/R|M/S=1", "--set", "Thresh=0.6", "--set", "Ratio=0.3",
                                      "--set", "MHiShlf=0.75", "--set", "SLoBand=0.3", "--set", "CompThr=0.35",
                                      "--set", "CompRtio=0.5", "--set", "LGain=0.25" };
    juce::String report;
    juce::AudioBuffer<float> lv2, render, plain;
    // The values are normalised for both programs; the test host converts them with the ranges in
    // the bundle, so a wrong range there would show as a difference in sound.
    renderBoth (options, 256, report, lv2, render);
    EXPECT_LE (maxDifference (lv2, render), 1.0e-6);

    // The settings reached the plug-in: the result is not the default sound.
    ASSERT_EQ (run ({ renderPath(), input.getFullPathName(), (scratch / "plain.wav").getFullPathName(), "--block", "256" }).exitCode, 0);
    // Two renders that both ignored the settings would also match each other. The bound is a
    // thousand times the tolerance above, so rounding cannot satisfy it.
    EXPECT_GT (maxDifference (lv2, readWav (scratch / "plain.wav")), 1.0e-3);
}

TEST_F (Lv2Fixture, DisabledPluginRendersLikeTheOfflineHostsBypass)
{
    juce::String report;
    juce::AudioBuffer<float> lv2, render;
    // The same option takes two routes: the test host sets the lv2:enabled port to 0, while
    // vintaro-render uses its own bypass.
    renderBoth ({ "--bypass" }, 512, report, lv2, render);
    EXPECT_LE (maxDifference (lv2, render), 1.0e-6);
}
