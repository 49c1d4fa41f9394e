#pragma once

#include <JuceHeader.h>

namespace SLV
{
/** The drop-down's look: the closed box is only its centred text; the opened list is flat light
    grey rows of 115 x 25 with left-aligned text, no ticks, separators or arrows. */
class DropDownLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Builds the embedded typeface once for every font the look hands out. */
    DropDownLookAndFeel();

    static constexpr juce::uint32 listBackground = 0xffdbd9d7;   ///< list and row background
    static constexpr juce::uint32 highlightedRow = 0xff9c9b99;   ///< row under the mouse
    static constexpr juce::uint32 rowText = 0xff000000;          ///< row text
    static constexpr int rowWidth = 115;                         ///< every row's width
    static constexpr int rowHeight = 25;                         ///< every row's height
    static constexpr int textInset = 10;                         ///< text start from the row's left edge

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator,
                            bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    /** The embedded Source Sans Pro at height 16. */
    juce::Font getPopupMenuFont() override;
    /** 115 x 25 for every item, separators included. */
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    /** Draws nothing: no box, outline or arrow. */
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    /** The text label covers the whole box, centred, in the popup font. */
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

private:
    juce::Typeface::Ptr typeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DropDownLookAndFeel)
};

/** A combo box that carries its own DropDownLookAndFeel (set by the constructor). */
class DropDown : public juce::ComboBox
{
public:
    DropDown();
    /** Detaches the look before it is destroyed. */
    ~DropDown() override;

    DropDownLookAndFeel lookAndFeel;   ///< the drop-down's own look

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DropDown)
};
} // namespace SLV
