/*
 * Draws a button by stretching one frame of a vertical strip over its bounds, using the frame size
 * that setImage derives.
 */
#include "ImageButton.h"

namespace SLV
{
ImageButton::ImageButton (const juce::Image& newImage, juce::Rectangle<int> bounds) : juce::Button ("ImageButton")
{
    setBounds (bounds);
    setImage (newImage, 1);
}

ImageButton::~ImageButton() = default;

void ImageButton::setImage (const juce::Image& newImage, int frames)
{
    image = newImage;
    numFrames = juce::jmax (1, frames);
    frameWidth = image.isValid() ? image.getWidth() : 0;
    // Integer division drops leftover rows: 101 rows in 2 frames give 50 each. Fewer rows than
    // frames give 0, and paintButton then draws nothing.
    frameHeight = image.isValid() ? image.getHeight() / numFrames : 0;
    repaint();
}

void ImageButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    if (! image.isValid() || frameWidth <= 0 || frameHeight <= 0)
        return;

    const auto frame = frameIndex[shouldDrawButtonAsDown ? 1 : 0];
    g.drawImage (image, 0, 0, getWidth(), getHeight(), 0, frameHeight * frame, frameWidth, frameHeight, false);
}

//==============================================================================
TransparentButton::TransparentButton (const juce::String& buttonName) : juce::Button (buttonName) {}

TransparentButton::~TransparentButton() = default;
} // namespace SLV
