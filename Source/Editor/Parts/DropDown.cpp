/*
 * Draws the opened list with fixed colours and row sizes and reduces the closed box to its text.
 * Each DropDown carries its own look, whose single typeface serves both the rows and the box. The
 * box attaches that look when constructed and must let go of it before the member is destroyed.
 */
#include "DropDown.h"

#include "EmbeddedFont.h"

namespace SLV
{
DropDownLookAndFeel::DropDownLookAndFeel() : typeface (createEmbeddedTypeface()) {}

void DropDownLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    g.fillAll (juce::Colour (listBackground));
}

void DropDownLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool, bool,
                                             bool isHighlighted, bool, bool, const juce::String& text,
                                             const juce::String&, const juce::Drawable*, const juce::Colour*)
{
    // Only the highlight changes a row's appearance; the active, ticked and submenu flags are
    // ignored.
    g.setColour (juce::Colour (isHighlighted ? highlightedRow : listBackground));
    g.fillRect (area);

    g.setFont (getPopupMenuFont());
    g.setColour (juce::Colour (rowText));
    // The inset moves the start and shrinks the width equally: a 115-pixel row leaves 105 for
    // text, and jmax prevents a negative width.
    g.drawFittedText (text, area.getX() + textInset, area.getY(), juce::jmax (0, area.getWidth() - textInset),
                      area.getHeight(), juce::Justification::centredLeft, 1, 0.0f);
}

juce::Font DropDownLookAndFeel::getPopupMenuFont() { return makeEmbeddedFont (typeface, 16.0f); }

void DropDownLookAndFeel::getIdealPopupMenuItemSize (const juce::String&, bool, int, int& idealWidth, int& idealHeight)
{
    idealWidth = rowWidth;
    idealHeight = rowHeight;
}

void DropDownLookAndFeel::drawComboBox (juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&) {}

juce::Font DropDownLookAndFeel::getComboBoxFont (juce::ComboBox&) { return getPopupMenuFont(); }

void DropDownLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (0, 0, box.getWidth(), box.getHeight());

    if (label.getJustificationType() != juce::Justification::centred)
        label.setJustificationType (juce::Justification::centred);

    const auto font = getComboBoxFont (box);
    if (label.getFont() != font)
        label.setFont (font);
}

//==============================================================================
DropDown::DropDown() : juce::ComboBox (juce::String())
{
    // The base class is built before the lookAndFeel member, so the look can only be attached in
    // the body.
    setLookAndFeel (&lookAndFeel);
}

DropDown::~DropDown()
{
    // The combo box part must never refer to the look once the look is gone.
    setLookAndFeel (nullptr);
}
} // namespace SLV
