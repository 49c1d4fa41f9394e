#pragma once

#include <JuceHeader.h>

namespace SLV
{
/** The About panel: the full-area about picture with the version line. A release of any mouse
    button over it sends it to the back. Message thread only. */
class About : public juce::Component
{
public:
    /** Loads the picture and sizes the version label ("VERSION 3.0.0 BUILD 332"). */
    About();
    ~About() override;

    /** Sends the panel to the back. */
    void mouseUp (const juce::MouseEvent&) override;
    /** Fills black under the picture. */
    void paint (juce::Graphics&) override;
    /** Picture over the whole panel; label 115 pixels in from the right and 115 down. */
    void resized() override;

    juce::Label versionLabel;      ///< the version line, in front of the picture
    juce::ImageComponent picture { "AboutBackground" };  ///< the about picture
    juce::String versionText;      ///< text of versionLabel

private:
    juce::Typeface::Ptr typeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (About)
};
} // namespace SLV
