#pragma once

#include <JuceHeader.h>

namespace SLV
{
/** A picture of the product's resource table, decoded once by the framework's image cache;
    an invalid image when the name is unknown. */
juce::Image productImage (const char* resourceName);

/** A picture of the maker's shared resource table ("banner_png", "settings_png"). */
juce::Image sharedImage (const char* resourceName);
} // namespace SLV
