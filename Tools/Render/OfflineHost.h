#pragma once

#include "RenderOptions.h"

#include <memory>
#include <ostream>

namespace SLV::Render
{
/** Drives the plug-in's processor the way a host's plug-in wrapper does: creates it through the
    plug-in factory, prepares it, sets programs, parameters and state, feeds it blocks and
    deletes it. Everything runs on the calling thread, which must be the message thread. */
class OfflineHost
{
public:
    /** Creates the processor through createPluginFilter. */
    OfflineHost();
    ~OfflineHost();

    juce::AudioProcessor& getProcessor() noexcept { return *processor; }

    /** Opens IN for reading: a stereo WAV or AIFF file with a usable rate that holds every
        frame its header declares. On failure the Result carries a one-line message. */
    static juce::Result openInput (const juce::File& input, std::unique_ptr<juce::AudioFormatReader>& reader);

    /** Sets the precision, the stereo layout, the rate and block size, then calls prepareToPlay. */
    juce::Result prepare (double sampleRate, int blockSize, bool doublePrecision);

    /** Processes an empty block, as a host does when it starts its transport. */
    void startProcessing();

    /** The parameter with this ID, or nullptr. */
    juce::HostedAudioProcessorParameter* findParameter (const juce::String& id) const;

    /** Selects a program by its exact name or by its index. */
    juce::Result applyProgram (const juce::String& nameOrIndex);

    /** Sets one parameter from a normalised value (0..1) or from its display text. */
    juce::Result applySetting (const ParameterSetting& setting);

    /** Restores a saved state block read from a file: a regular file of at most the largest
        block the plug-in takes, holding a block that it takes. Otherwise fails with a
        one-line message and leaves the processor as it was. */
    juce::Result restoreState (const juce::File& file);

    /** Writes the current state block into a file (render gives it a temporary file, which it
        renames into place once everything else has succeeded). */
    juce::Result saveState (const juce::File& file);

    /** Writes the processor's description: identity, buses, latency, parameters, programs. */
    void describe (std::ostream& out);

    /** Renders IN to OUT with every option of the command line. */
    static juce::Result render (const RenderOptions& options);

private:
    std::unique_ptr<juce::AudioProcessor> processor;
    bool usesDoublePrecision = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OfflineHost)
};
} // namespace SLV::Render
