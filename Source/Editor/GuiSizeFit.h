#pragma once

#include <JuceHeader.h>

namespace SLV
{
/** What decides whether a GUI size fits the screen, all in unscaled desktop units: the units
    of the desktop at a global scale factor of 1 (the framework reports display areas divided
    by its global scale factor; multiplied by it they are in these units).
*/
struct ScreenFit
{
    /** The user area of the display (without task bars and docks); empty when no display is
        known, in which case every size fits. */
    juce::Rectangle<int> userArea;

    /** The editor's size in its own pixels. */
    int editorWidth = 1040, editorHeight = 699;

    /** Unscaled size of one editor pixel at 100 %: the host's own scale. */
    double unitsPerPixel = 1.0;

    /** The part of the window frame that grows with the GUI size, at 100 %: what the framework
        draws around the editor (the Standalone's title bar and notice). */
    juce::BorderSize<int> scaledFrame;

    /** The part of the window frame that keeps its size: the window manager's decorations. */
    juce::BorderSize<int> fixedFrame;

    /** True when the window at the given GUI scale lies within the user area's size. */
    bool fits (double guiScale) const noexcept;
};

/** The GUI size in effect for a chosen one (the menu's item IDs 6 ... 11): the chosen size when
    it fits, else the largest smaller size that fits, else the smallest size of all. */
int fittingGuiSize (int chosenSize, const ScreenFit& screen);
} // namespace SLV
