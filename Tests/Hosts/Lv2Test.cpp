// The LV2 bundle in Debian's lilv tools: lv2info lists it with its ports and latency, and a
// test host on liblilv renders with it the samples that vintaro-render gives.

#include "HostTestSupport.h"

#include <gtest/gtest.h>
#include <lilv/lilv.h>

#include <cstdlib>
#include <map>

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
    juce::StringArray* list = nullptr;
    juce::String latencyLine;

    for (const auto& raw : juce::StringArray::fromLines (result.output))
    {
        const auto line = raw.trim();

        if (line.startsWith ("Port ") && line.endsWith (":"))
        {
            ports.add ({});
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
    ASSERT_EQ (ports.size(), expectedSymbols.size()) << result.output;

    const auto lv2 = juce::String ("http://lv2plug.in/ns/lv2core#");

    for (int i = 0; i < ports.size(); ++i)
    {
        const auto& port = ports.getReference (i);
        EXPECT_EQ (port.symbol, expectedSymbols[i]);
        const auto isAudio = i < 4;
        EXPECT_EQ (port.types.contains (lv2 + "AudioPort"), isAudio) << port.symbol;
        EXPECT_TRUE (port.types.contains (lv2 + (i < 2 || i == 4 || i > 6 ? "InputPort" : "OutputPort"))) << port.symbol;
    }

    // The latency arrives through an output control port marked as reporting it.
    EXPECT_EQ (latencyLine, "Has latency:       yes, reported by port 6");
    EXPECT_TRUE (ports[6].types.contains (lv2 + "ControlPort"));
    EXPECT_TRUE (ports[6].properties.contains (lv2 + "reportsLatency"));

    // The factory programs are the bundle's presets.
    for (const auto& program : describe().programs)
    {
        if (program.isNotEmpty())
        {
            EXPECT_TRUE (result.output.contains (program)) << "preset " << program << " missing";
        }
    }
}

TEST_F (Lv2Fixture, TestHostAtDefaultsRendersLikeTheOfflineHost)
{
    juce::String report;
    juce::AudioBuffer<float> lv2, render;
    renderBoth ({}, 512, report, lv2, render);

    const auto d = describe();
    EXPECT_LE (maxDifference (lv2, render), 1.0e-6);
    // The host can set every parameter but the three gain-reduction readings.
    EXPECT_EQ (reported (report, "parameters"), d.parameters.size() - 3) << report;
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

namespace
{
/** The built bundle as liblilv reads it, the way an LV2 host finds the plug-in's metadata. */
struct BundleMetadata
{
    BundleMetadata()
    {
        auto* bundle = lilv_new_file_uri (world, nullptr, (juce::File (VINTARO_LV2_BUNDLE).getFullPathName() + "/").toRawUTF8());
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);

        auto* uri = node (pluginUri);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);

        // The plug-in's own data file is read when first asked for.
        if (plugin != nullptr)
            lilv_node_free (lilv_plugin_get_name (plugin));
    }

    ~BundleMetadata() { lilv_world_free (world); }

    LilvNode* node (const juce::String& uri) const { return lilv_new_uri (world, uri.toRawUTF8()); }

    /** Every object of (subject, predicate). */
    std::vector<juce::String> objects (const juce::String& subject, const juce::String& predicate) const
    {
        auto* s = node (subject);
        auto result = objects (s, predicate);
        lilv_node_free (s);
        return result;
    }

    std::vector<juce::String> objects (const LilvNode* subject, const juce::String& predicate) const
    {
        auto* p = node (predicate);
        auto* found = lilv_world_find_nodes (world, subject, p, nullptr);
        std::vector<juce::String> result;

        LILV_FOREACH (nodes, i, found)
            result.push_back (lilv_node_as_string (lilv_nodes_get (found, i)));

        lilv_nodes_free (found);
        lilv_node_free (p);
        return result;
    }

    /** Every object of (the plug-in's maintainer, predicate). */
    std::vector<juce::String> maintainer (const juce::String& predicate) const
    {
        auto* uri = node (pluginUri);
        auto* isMaintainedBy = node ("http://usefulinc.com/ns/doap#maintainer");
        auto* who = lilv_world_get (world, uri, isMaintainedBy, nullptr);
        auto result = who != nullptr ? objects (who, predicate) : std::vector<juce::String> {};
        lilv_node_free (who);
        lilv_node_free (isMaintainedBy);
        lilv_node_free (uri);
        return result;
    }

    /** The scale points of a parameter: label to value. */
    std::map<juce::String, float> scalePoints (const juce::String& parameter) const
    {
        std::map<juce::String, float> result;
        auto* subject = node (parameter);
        auto* scalePoint = node (LV2_CORE__scalePoint);
        auto* label = node ("http://www.w3.org/2000/01/rdf-schema#label");
        auto* value = node ("http://www.w3.org/1999/02/22-rdf-syntax-ns#value");
        auto* points = lilv_world_find_nodes (world, subject, scalePoint, nullptr);

        LILV_FOREACH (nodes, i, points)
        {
            const auto* point = lilv_nodes_get (points, i);
            auto* l = lilv_world_get (world, point, label, nullptr);
            auto* v = lilv_world_get (world, point, value, nullptr);
            if (l != nullptr && v != nullptr)
                result[lilv_node_as_string (l)] = lilv_node_as_float (v);
            lilv_node_free (l);
            lilv_node_free (v);
        }

        lilv_nodes_free (points);
        for (auto* n : { subject, scalePoint, label, value })
            lilv_node_free (n);
        return result;
    }

    float number (const juce::String& subject, const juce::String& predicate) const
    {
        const auto found = objects (subject, predicate);
        return found.size() == 1 ? juce::String (found[0]).getFloatValue() : std::nanf ("");
    }

    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
};

const juce::String parameterPrefix = juce::String (pluginUri) + ":";
} // namespace

TEST (Lv2Metadata, AHostReadsTheChoicesParametersAndMaintainerAsThePluginMeansThem)
{
    const BundleMetadata bundle;
    ASSERT_NE (bundle.plugin, nullptr) << "the bundle does not describe " << pluginUri;

    // A host sends a choice's plain value (0, 1, 2), which the plug-in takes as the entry;
    // the drop-down's entries have to carry those values, each within the range.
    const auto meterScale = parameterPrefix + "MetSwi";
    const std::map<juce::String, float> expectedPoints { { "K-20", 0.0f }, { "K-14", 1.0f }, { "K-12", 2.0f } };
    EXPECT_EQ (bundle.scalePoints (meterScale), expectedPoints);
    EXPECT_EQ (bundle.number (meterScale, LV2_CORE__minimum), 0.0f);
    EXPECT_EQ (bundle.number (meterScale, LV2_CORE__maximum), 2.0f);

    // The two-entry switches keep their points at their plain values 0 and 1.
    const std::map<juce::String, float> offOn { { "Off", 0.0f }, { "On", 1.0f } };
    EXPECT_EQ (bundle.scalePoints (parameterPrefix + "Power"), offOn);

    // All 59 parameters can be read; the three gain-reduction readings cannot be written.
    const auto readable = bundle.objects (pluginUri, "http://lv2plug.in/ns/ext/patch#readable");
    const auto writable = bundle.objects (pluginUri, "http://lv2plug.in/ns/ext/patch#writable");
    EXPECT_EQ (readable.size(), (size_t) productParameterCount);
    EXPECT_EQ (writable.size(), (size_t) productParameterCount - 3);

    for (const auto* reading : { "GR_20Expander", "GR_20Compressor", "GR_20Limiter" })
    {
        const auto id = parameterPrefix + reading;
        EXPECT_NE (std::find (readable.begin(), readable.end(), id), readable.end()) << reading;
        EXPECT_EQ (std::find (writable.begin(), writable.end(), id), writable.end()) << reading;
    }

    for (const auto* setting : { "Power", "MetSwi", "MGain", "LCeil" })
        EXPECT_NE (std::find (writable.begin(), writable.end(), parameterPrefix + setting), writable.end()) << setting;

    // The maintainer has a name and a home page, and no empty mail address.
    EXPECT_EQ (bundle.maintainer ("http://xmlns.com/foaf/0.1/name"), std::vector<juce::String> { "Solvane" });
    EXPECT_EQ (bundle.maintainer ("http://xmlns.com/foaf/0.1/homepage"), std::vector<juce::String> { "https://solvane.example" });
    EXPECT_TRUE (bundle.maintainer ("http://xmlns.com/foaf/0.1/mbox").empty());
}
