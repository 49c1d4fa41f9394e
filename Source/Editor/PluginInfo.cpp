/*
 * Collects facts about the plug-in, machine and host, and formats them as text. The two steps meet
 * only in the PluginInfoFacts value: collect does the querying, and makePluginInfoText reads
 * nothing but the facts it is given and fixed product strings.
 */
#include "PluginInfo.h"

#include <cmath>

namespace SLV
{
PluginInfoFacts PluginInfoFacts::collect (const juce::AudioProcessor& processor,
                                          int numInputs, int numOutputs, int blockSize, double sampleRate)
{
    PluginInfoFacts facts;
    // Only the wrapper type is read from the processor; the channel counts, block size and sample
    // rate are copied from the arguments unchecked.
    facts.format = juce::AudioProcessor::getWrapperTypeDescription (processor.wrapperType);
    facts.operatingSystem = juce::SystemStats::getOperatingSystemName();
    // Trimmed because the model is placed directly after an opening bracket in the text.
    facts.cpuModel = juce::SystemStats::getCpuModel().trim();
    facts.cpuVendor = juce::SystemStats::getCpuVendor();
    facts.host = juce::PluginHostType().getHostDescription();
    facts.numInputs = numInputs;
    facts.numOutputs = numOutputs;
    facts.blockSize = blockSize;
    facts.sampleRate = sampleRate;
    return facts;
}

juce::String makePluginInfoText (const PluginInfoFacts& facts)
{
    juce::String text;
    // Double line breaks separate the blocks. Two inputs and two outputs read "2-2".
    text << "Plugin: " << "Vintaro"
         << "\nVersion: " << "3.0.0"
         << " BUILD " << "332"
         << "\nFormat: " << facts.format
         << "\n\nOS: " << facts.operatingSystem
         << " (" << facts.cpuModel
         << " " << facts.cpuVendor << ")"
         << "\n\nHost: " << facts.host
         << "\n\nChannel Config: " << facts.numInputs << "-" << facts.numOutputs
         << "\nBlocksize: " << facts.blockSize << " Samples"
         // Truncated towards zero: 44100.7 Hz shows as 44100. A rate that is not a number or
         // beyond int shows as 0 rather than as an undefined conversion.
         << "\nSamplerate: "
         << (std::isfinite (facts.sampleRate) && std::abs (facts.sampleRate) < 2.0e9 ? (int) facts.sampleRate : 0)
         << " Hz";
    return text;
}
} // namespace SLV
