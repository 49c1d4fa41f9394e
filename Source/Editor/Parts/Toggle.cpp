/*
 * Paints a button from a two-row picture strip, choosing the row from the toggle state at each
 * paint. Until setImage supplies a valid strip, paint draws nothing.
 */
#include "Toggle.h"

namespace SLV
{
int toggleFrameRow (bool on, bool invertFrames) noexcept { return on == invertFrames ? 1 : 0; }

Toggle::Toggle() = default;
Toggle::~Toggle() = default;

void Toggle::setImage (const juce::Image& strip)
{
    image = strip;
    frameWidth = strip.isValid() ? strip.getWidth() : 0;
    // Integer division: a strip 25 pixels high gives frames of 12, and the last row is unused.
    frameHeight = strip.isValid() ? strip.getHeight() / 2 : 0;
    repaint();
}

void Toggle::mouseDoubleClick (const juce::MouseEvent& event) { juce::Button::mouseDown (event); }

void Toggle::paint (juce::Graphics& g)
{
    if (! image.isValid() || frameWidth <= 0 || frameHeight <= 0)
        return;

    const auto row = toggleFrameRow (getToggleState(), invertFrames);
    g.drawImage (image, 0, 0, getWidth(), getHeight(), 0, row * frameHeight, frameWidth, frameHeight, false);
}
} // namespace SLV
