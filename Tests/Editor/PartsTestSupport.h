#pragma once

// Helpers of the editor-parts tests: synthetic pictures with one colour per frame, pixel
// sampling of component snapshots, and mouse events for components that have no window.
#include <JuceHeader.h>

#include <gtest/gtest.h>

namespace PartsTest
{
/** A distinct opaque colour for frame or column i. */
inline juce::Colour frameColour (int i)
{
    return juce::Colour ((juce::uint8) (40 + (i * 37) % 200), (juce::uint8) (20 + (i * 91) % 220),
                         (juce::uint8) (255 - (i * 53) % 200), (juce::uint8) 255);
}

/** A strip of frames of frameWidth x frameHeight, stacked vertically or side by side, each one
    filled with frameColour (frame). */
inline juce::Image makeStrip (int frameWidth, int frameHeight, int frames, bool vertical = true)
{
    juce::Image image (juce::Image::ARGB, vertical ? frameWidth : frameWidth * frames,
                       vertical ? frameHeight * frames : frameHeight, true);
    juce::Graphics g (image);
    for (int i = 0; i < frames; ++i)
    {
        g.setColour (frameColour (i));
        if (vertical)
            g.fillRect (0, i * frameHeight, frameWidth, frameHeight);
        else
            g.fillRect (i * frameWidth, 0, frameWidth, frameHeight);
    }
    return image;
}

inline juce::Image solidImage (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    image.clear (image.getBounds(), colour);
    return image;
}

/** The component drawn as it would be on screen, at 1:1. */
inline juce::Image snapshot (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

/** True when two colours differ by at most tolerance in every channel. */
inline bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    const auto close = [tolerance] (juce::uint8 x, juce::uint8 y) { return std::abs ((int) x - (int) y) <= tolerance; };
    return close (a.getAlpha(), b.getAlpha()) && close (a.getRed(), b.getRed()) && close (a.getGreen(), b.getGreen())
        && close (a.getBlue(), b.getBlue());
}

inline std::string describe (juce::Colour c) { return c.toDisplayString (true).toStdString(); }

/** Bounding box of the pixels for which the predicate holds (empty when none). */
template <typename Predicate>
juce::Rectangle<int> boundsOfPixels (const juce::Image& image, Predicate predicate)
{
    juce::Rectangle<int> box;
    bool any = false;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (predicate (image.getPixelAt (x, y)))
            {
                const auto pixel = juce::Rectangle<int> (x, y, 1, 1);
                box = any ? box.getUnion (pixel) : pixel;
                any = true;
            }
    return box;
}

/** A mouse event at a point of the component, from the desktop's main mouse source. */
inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                                    juce::Point<float> downPosition, int clicks = 1,
                                    juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component,
                             now, downPosition, now, clicks, position != downPosition);
}
} // namespace PartsTest
