#pragma once

#include <JuceHeader.h>

namespace SLV::Render
{
/** One parameter change from the command line, applied in the order given. */
struct ParameterSetting
{
    juce::String id;
    juce::String value;   ///< the normalised value as typed (--set) or the display text (--set-text)
    bool isText = false;
};

/** Everything the command line asks for; filled by parseCommandLine. */
struct RenderOptions
{
    bool describe = false;
    bool showHelp = false;
    juce::File input, output;
    int blockSize = 512;
    bool doublePrecision = false;
    juce::String program;                       ///< a program name or index; empty for none
    juce::Array<ParameterSetting> settings;
    juce::File stateIn, stateOut;               ///< non-existent File() when not given
    bool bypass = false;
    bool compensate = false;
};

/** Largest block the tool accepts; hosts rarely go past a few thousand samples. */
constexpr int maxBlockSize = 65536;

/** The program's arguments after its name, as text. An argument that is not valid UTF-8 (a file
    name in another encoding, say) is refused with a one-line message: text cannot hold it, and
    the framework's conversion runs past the end of such bytes. */
juce::Result argumentsFromCommandLine (int argc, const char* const* argv, juce::StringArray& args);

/** Reads the arguments (without the program name). On failure the Result carries a one-line message. */
juce::Result parseCommandLine (const juce::StringArray& args, RenderOptions& options);

/** The usage text printed by --help and after a command-line error. */
juce::String usageText();
} // namespace SLV::Render
