#pragma once

#include <JuceHeader.h>

namespace SLV
{
/** Builds a typeface from the embedded Source Sans Pro Regular font of the shared resources.
    Returns null when the font data cannot be read. Message thread; each call builds a new
    typeface, so callers keep the one they use. */
juce::Typeface::Ptr createEmbeddedTypeface();

/** The embedded typeface at the given height (JUCE 7 has no font options: this is
    juce::Font (typeface).withHeight (height)); the framework's default font when it is missing. */
juce::Font makeEmbeddedFont (const juce::Typeface::Ptr& typeface, float height);
} // namespace SLV
