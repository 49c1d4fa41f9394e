#pragma once

#include <JuceHeader.h>

#include <vector>

namespace SLV
{
/** The preset text export: one line per knob with its value and one per switch with its
    state and the text of that state, under a header line. */
namespace PresetExport
{
    struct KnobLine
    {
        juce::String componentId;
        double value = 0.0;
    };

    struct SwitchLine
    {
        juce::String componentId;
        bool on = false;
        juce::String choiceText;   ///< the parameter's text for the state; may be empty
    };

    /** A value as the standard stream writes it by default: six significant digits, no
        trailing zeros, an exponent of at least two digits below 0.0001 or from one million. */
    juce::String formatValue (double value);

    /** The whole file's text, with CR LF after every line, the last included. */
    juce::String makeText (const std::vector<KnobLine>& knobs, const std::vector<SwitchLine>& switches);

    /** Replaces the file's content in one step (temporary file, then rename); on failure the
        previous content, if any, is kept. */
    juce::Result write (const juce::File& file, const juce::String& text);
} // namespace PresetExport
} // namespace SLV
