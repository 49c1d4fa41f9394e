#pragma once

// Loading the built VST3 bundle through JUCE's own VST3 hosting, and finding its parameters
// by name as a host lists them.

#include <JuceHeader.h>

#include <memory>

namespace HostTest
{
inline juce::File vst3Bundle()
{
    // The plug-in binary lies in <bundle>/Contents/<architecture>-linux/.
    return juce::File (VINTARO_VST3_BINARY_FOLDER).getParentDirectory().getParentDirectory();
}

/** A new instance of the bundle's plug-in, or nullptr with the reason in `error`. Message thread. */
inline std::unique_ptr<juce::AudioPluginInstance> loadVst3 (double sampleRate, int blockSize, juce::String& error)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, vst3Bundle().getFullPathName());

    if (types.isEmpty())
    {
        error = "no plug-in in " + vst3Bundle().getFullPathName();
        return {};
    }

    return format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
}

/** The instance's parameters other than the two the wrapper adds: the bypass and, for a
    plug-in with more than one program, the program-change parameter "Program". */
inline juce::Array<juce::AudioProcessorParameter*> productParameters (juce::AudioPluginInstance& plugin)
{
    juce::Array<juce::AudioProcessorParameter*> result;

    for (auto* p : plugin.getParameters())
        if (p != plugin.getBypassParameter() && ! (plugin.getNumPrograms() > 1 && p == plugin.getParameters().getLast()))
            result.add (p);

    return result;
}

/** The product parameter a host lists under this name (the parameter ID), or nullptr. */
inline juce::AudioProcessorParameter* findByName (juce::AudioPluginInstance& plugin, const juce::String& id)
{
    for (auto* p : productParameters (plugin))
        if (p->getName (1024) == id)
            return p;

    return nullptr;
}
} // namespace HostTest
