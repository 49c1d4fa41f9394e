// The plug-in information box's text.
#include "PluginInfo.h"

#include <gtest/gtest.h>

namespace
{
// Fills in the texts only. Channel counts, block size and sample rate keep their defaults, which
// the first test expects to print as 0.
SLV::PluginInfoFacts machine()
{
    SLV::PluginInfoFacts facts;
    facts.format = "VST3";
    facts.operatingSystem = "Linux";
    facts.cpuModel = "Model X";
    facts.cpuVendor = "Vendor";
    facts.host = "Host";
    return facts;
}

TEST (PluginInfoText, BeforeThePreparationEverySetUpValueIsZero)
{
    EXPECT_EQ (SLV::makePluginInfoText (machine()),
               "Plugin: Vintaro\nVersion: 3.0.0 BUILD 332\nFormat: VST3"
               "\n\nOS: Linux (Model X Vendor)"
               "\n\nHost: Host"
               "\n\nChannel Config: 0-0\nBlocksize: 0 Samples\nSamplerate: 0 Hz");
}

TEST (PluginInfoText, SetUpValuesAndTruncatedRate)
{
    struct Case { int in, out, block; double rate; const char* tail; };
    // The rate loses its fraction instead of being rounded: 44100.7 prints as 44100, not 44101.
    const Case cases[] {
        { 2, 2, 512, 44100.0, "Channel Config: 2-2\nBlocksize: 512 Samples\nSamplerate: 44100 Hz" },
        { 2, 2, 64, 44100.7, "Channel Config: 2-2\nBlocksize: 64 Samples\nSamplerate: 44100 Hz" },
        { 1, 2, 1024, 192000.0, "Channel Config: 1-2\nBlocksize: 1024 Samples\nSamplerate: 192000 Hz" },
    };

    for (auto& c : cases)
    {
        // A fresh copy for each case, so no value carries over from the one before.
        auto facts = machine();
        facts.numInputs = c.in;
        facts.numOutputs = c.out;
        facts.blockSize = c.block;
        facts.sampleRate = c.rate;
        EXPECT_TRUE (SLV::makePluginInfoText (facts).endsWith (c.tail)) << c.tail;
    }
}

TEST (PluginInfoText, ProcessorWithoutAModelName)
{
    auto facts = machine();
    // An empty model still leaves its separating space, which gives "( Vendor)". The space is part
    // of the expected text.
    facts.cpuModel = {};
    EXPECT_TRUE (SLV::makePluginInfoText (facts).contains ("\n\nOS: Linux ( Vendor)\n\n"));
}
} // namespace
