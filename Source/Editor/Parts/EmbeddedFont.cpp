/*
 * Builds a typeface from font bytes embedded in the program and makes sized fonts from it, with
 * the default font standing in for a null typeface.
 */
#include "EmbeddedFont.h"

#include "ResourceTables.h"

namespace SLV
{
juce::Typeface::Ptr createEmbeddedTypeface()
{
    return juce::Typeface::createSystemTypefaceFor (SharedResources::source_sans_pro_otf,
                                                    (size_t) SharedResources::source_sans_pro_otfSize);
}

juce::Font makeEmbeddedFont (const juce::Typeface::Ptr& typeface, float height)
{
    if (typeface == nullptr)
        return juce::Font (height);

    return juce::Font (typeface).withHeight (height);
}
} // namespace SLV
