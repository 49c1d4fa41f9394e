#include "LevelLabel.h"

namespace SLV
{
namespace
{
const juce::String minusSign (juce::CharPointer_UTF8 ("\xe2\x88\x92"));

bool startsWithMinus (const juce::String& text)
{
    return text.length() > 1 && text[0] == '-' && juce::CharacterFunctions::isDigit (text[1]);
}

/** The ink of the font's minus sign, relative to its origin on the baseline. */
juce::Rectangle<float> minusInk (const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, minusSign, 0.0f, 0.0f);
    juce::Path outline;
    glyphs.createPath (outline);
    return outline.getBounds();
}
} // namespace

LevelLabel::LevelLabel() = default;
LevelLabel::~LevelLabel() = default;

float LevelLabel::textWidth (const juce::Font& font, const juce::String& text)
{
    if (! startsWithMinus (text))
        return font.getStringWidthFloat (text);

    return font.getStringWidthFloat (minusSign) + font.getStringWidthFloat (text.substring (1));
}

void LevelLabel::paint (juce::Graphics& g)
{
    const auto text = getText();

    if (isBeingEdited() || ! startsWithMinus (text))
    {
        juce::Label::paint (g);
        return;
    }

    const auto labelFont = getFont();
    const auto digits = text.substring (1);
    const auto minusAdvance = labelFont.getStringWidthFloat (minusSign);
    const auto area = getBorderSize().subtractedFrom (getLocalBounds()).toFloat();
    const auto line = getJustificationType().appliedToRectangle (
        juce::Rectangle<float> (textWidth (labelFont, text), labelFont.getHeight()), area);
    const auto baseline = line.getY() + labelFont.getAscent();

    g.setColour (findColour (textColourId).withMultipliedAlpha (isEnabled() ? 1.0f : 0.5f));
    g.setFont (labelFont);
    g.drawText (digits, line.withTrimmedLeft (minusAdvance), juce::Justification::centredLeft, false);

    // The bar: the minus sign's own length and height above the baseline, but at least one
    // device pixel thick and snapped to whole device pixels so that it is never half-covered.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto ink = minusInk (labelFont).translated (line.getX(), baseline);
    const auto thickness = juce::jmax (1.0f, std::round (labelFont.getHeight() * 0.09f * scale));
    const auto top = std::round (ink.getCentreY() * scale - thickness * 0.5f);
    const auto left = std::round (ink.getX() * scale);
    const auto right = juce::jmax (left + 2.0f, std::round (ink.getRight() * scale));
    g.fillRect (juce::Rectangle<float> (left, top, right - left, thickness) / scale);
}
} // namespace SLV
