#pragma once

#include <JuceHeader.h>

namespace SLV
{
/** The facts that the plug-in information box shows, gathered in one place so that the text
    can be checked without a host. */
struct PluginInfoFacts
{
    juce::String format;          ///< the wrapper's name ("VST3", "LV2", "Standalone", ...)
    juce::String operatingSystem;
    juce::String cpuModel;        ///< may be empty
    juce::String cpuVendor;
    juce::String host;
    int numInputs = 0;
    int numOutputs = 0;
    int blockSize = 0;
    double sampleRate = 0.0;

    /** The facts of this processor, the audio set-up it was last prepared for, this machine
        and the running host. Message thread. */
    static PluginInfoFacts collect (const juce::AudioProcessor& processor,
                                    int numInputs, int numOutputs, int blockSize, double sampleRate);
};

/** The box's text: plug-in, version and format; system; host; audio set-up. */
juce::String makePluginInfoText (const PluginInfoFacts& facts);
} // namespace SLV
