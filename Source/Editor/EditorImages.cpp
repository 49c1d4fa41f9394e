/*
 * Looks a picture up by name in one of two embedded resource tables and decodes it through JUCE's
 * image cache, so repeated requests can share pixels.
 */
#include "EditorImages.h"

#include "ResourceTables.h"

namespace SLV
{
juce::Image productImage (const char* resourceName)
{
    int size = 0;

    if (auto* data = ProductResources::findResource (resourceName, size))
        return juce::ImageCache::getFromMemory (data, size);

    return {};
}

juce::Image sharedImage (const char* resourceName)
{
    int size = 0;

    if (auto* data = SharedResources::findResource (resourceName, size))
        return juce::ImageCache::getFromMemory (data, size);

    return {};
}
} // namespace SLV
