#pragma once

#include <JuceHeader.h>

namespace SLV
{
/** A label for a level in decibels, such as "-12.0". The font's hyphen is short and thinner
    than a pixel at the small sizes under the meters, so drawn as text it smears into two pale
    rows and "-12.0" reads as "12.0". This label keeps the font, colour and justification of a
    plain label but draws a leading minus as a bar on whole device pixels, as wide as the font's
    minus sign and as dark as the text colour. Any other text (such as "--") is drawn as the
    framework draws it. Message thread only. */
class LevelLabel : public juce::Label
{
public:
    LevelLabel();
    ~LevelLabel() override;

    /** Width of a level text as this label lays it out: a leading minus takes the advance of the
        font's minus sign rather than of its hyphen. */
    static float textWidth (const juce::Font& font, const juce::String& text);

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelLabel)
};
} // namespace SLV
