#pragma once

#include <JuceHeader.h>

namespace SLV
{
/** Which frame (0 = upper, 1 = lower) a two-frame switch shows: the lower one when the toggle
    state equals invertFrames. */
int toggleFrameRow (bool on, bool invertFrames) noexcept;

/** A toggle button drawn as one of the two frames of a picture strip (frames one above the
    other), scaled into the whole button. Message thread only. */
class Toggle : public juce::ToggleButton
{
public:
    /** An empty switch: no picture, invertFrames false. */
    Toggle();
    ~Toggle() override;

    /** Sets the two-frame strip: frame width = image width, frame height = image height / 2. */
    void setImage (const juce::Image& strip);

    /** Passes the second click of a double click to the button's press handling, so a double
        click toggles once per click and nothing more. */
    void mouseDoubleClick (const juce::MouseEvent&) override;
    /** Draws the frame for the current state. */
    void paint (juce::Graphics&) override;

    bool invertFrames = false;       ///< true: lower frame while on (every product switch)
    juce::Image image;               ///< the strip, two frames one above the other
    int frameWidth = 0;              ///< image width
    int frameHeight = 0;             ///< image height / 2

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Toggle)
};
} // namespace SLV
