#pragma once

#include <JuceHeader.h>

namespace SLV
{
/** A button drawn from a vertical strip of equally high frames: frameIndex[0] while up,
    frameIndex[1] while held down, scaled into the whole button. Message thread only. */
class ImageButton : public juce::Button
{
public:
    /** Named "ImageButton"; takes the bounds and the picture as a one-frame strip. */
    explicit ImageButton (const juce::Image& image = {}, juce::Rectangle<int> bounds = {});
    ~ImageButton() override;

    /** Sets the strip and its frame count (at least 1; smaller counts are taken as 1); repaints. */
    void setImage (const juce::Image& newImage, int frames);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    int frameIndex[2] { 0, 1 };  ///< frame drawn while up (entry 0) and while down (entry 1)
    juce::Image image;           ///< the strip, frames stacked from the top
    int numFrames = 1;           ///< frames in the strip
    int frameWidth = 0;          ///< strip width (0 without a picture)
    int frameHeight = 0;         ///< strip height / numFrames (0 without a picture)

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageButton)
};

/** A button that draws nothing: an invisible click area. */
class TransparentButton : public juce::Button
{
public:
    explicit TransparentButton (const juce::String& buttonName = "TransparentButton");
    ~TransparentButton() override;

    /** Draws nothing. */
    void paintButton (juce::Graphics&, bool, bool) override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransparentButton)
};
} // namespace SLV
