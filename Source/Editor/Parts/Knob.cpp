/*
 * Draws a rotary slider by turning its value into one frame of a film strip, with an editable
 * value box laid out by a look that the slider can own. A repaint asks for the current frame,
 * copies that slice of the strip into the picture square and puts the caption on top. The look and
 * the slider share the picture size: the look reads it to centre circular drags on the picture
 * rather than on the whole component. Fonts are held as plain pointers, so they must outlive
 * whatever draws with them.
 */
#include "Knob.h"

#include <cmath>

namespace SLV
{
int knobFrameIndex (double value, double minimum, double maximum, int numFrames) noexcept
{
    // Written as a negated comparison so that a bound that is not a number also ends here, before
    // the division below.
    if (numFrames <= 1 || ! (maximum > minimum))
        return 0;

    // Limit first: a value outside the range, or not a number, must not pick a rectangle
    // outside the strip (nor reach an undefined float-to-int conversion).
    const auto limited = std::isnan (value) ? minimum : juce::jlimit (minimum, maximum, value);
    // With 101 frames over 0 to 10, a value of 2.57 gives 25.7 and so frame 25. Truncation keeps
    // the last frame for the very top of the range.
    const auto frame = (int) ((double) (numFrames - 1) / (maximum - minimum) * (limited - minimum));
    return juce::jlimit (0, numFrames - 1, frame);
}

//==============================================================================
CustomLabel::CustomLabel() : juce::Label ({}, {}) {}

juce::TextEditor* CustomLabel::createEditorComponent()
{
    auto* textEditor = juce::Label::createEditorComponent();
    textEditor->setJustification (juce::Justification::centred);
    return textEditor;
}

//==============================================================================
KnobLookAndFeel::KnobLookAndFeel (const juce::Font* valueBoxFont) : font (valueBoxFont) {}

// Font and colours are copied into the label here, so changing the look's fields later affects
// only boxes created afterwards.
juce::Label* KnobLookAndFeel::createSliderTextBox (juce::Slider&)
{
    auto* label = new CustomLabel();

    if (font != nullptr)
        label->setFont (*font);

    const auto none = juce::Colour (0x00000000);
    label->setColour (juce::Label::textColourId, textColour);
    label->setColour (juce::Label::textWhenEditingColourId, textColour);
    label->setColour (juce::Label::outlineColourId, none);
    label->setColour (juce::TextEditor::textColourId, textColour);
    label->setColour (juce::TextEditor::highlightedTextColourId, textColour);
    label->setColour (juce::TextEditor::outlineColourId, none);
    label->setColour (juce::TextEditor::focusedOutlineColourId, none);
    label->setColour (juce::TextEditor::highlightColourId, highlightColour);
    label->setJustificationType (juce::Justification::centred);
    return label;
}

juce::Slider::SliderLayout KnobLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    juce::Slider::SliderLayout layout;
    layout.sliderBounds = { 0, 0, slider.getWidth(), slider.getHeight() };

    // The framework turns a circular drag around the centre of the slider area; a knob's value
    // box hangs below its picture, so the area is the picture alone.
    if (auto* knob = dynamic_cast<Knob*> (&slider))
        layout.sliderBounds = { 0, 0, knob->imageWidth, knob->imageHeight };

    // By default the box spans 76 to 91 from the top, so a knob lower than 91 pixels cuts it off.
    layout.textBoxBounds = { 0, textBoxY, slider.getWidth(), textBoxHeight };
    return layout;
}

//==============================================================================
Knob::Knob() : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox)
{
    // The framework's own rotary range is +-144 degrees; the pictures turn +-135.
    const auto travel = juce::degreesToRadians (pointerTravelDegrees);
    // Angles run clockwise from straight up. Adding a full turn keeps both ends positive: 225 to
    // 495 degrees, with 360 at the top. The final true stops a drag at either end instead of
    // wrapping round.
    setRotaryParameters (juce::MathConstants<float>::twoPi - travel, juce::MathConstants<float>::twoPi + travel, true);
}

Knob::~Knob()
{
    // The slider part still refers to its look while it is destroyed: detach the look first.
    setLookAndFeel (nullptr);
    lookAndFeel.reset();
}

void Knob::setFilmStrip (const juce::Image& strip, int frames)
{
    filmStrip = strip;
    numFrames = juce::jmax (1, frames);
    frameWidth = strip.isValid() ? strip.getWidth() : 0;
    // Integer division: rows left over at the bottom are never shown, and a strip with fewer rows
    // than frames gets height 0, which makes paint skip the picture.
    frameHeight = strip.isValid() ? strip.getHeight() / numFrames : 0;
    repaint();
}

void Knob::setCaption (const juce::String& text, const juce::Font* fontToUse, juce::Colour colour)
{
    caption = text;
    captionFont = fontToUse;
    captionColour = colour;
    repaint();
}

void Knob::setOwnedLookAndFeel (std::unique_ptr<KnobLookAndFeel> look)
{
    // Install the new look before the move, which empties the parameter and deletes the previous
    // look; by then the slider no longer refers to that one.
    setLookAndFeel (look.get());
    lookAndFeel = std::move (look);
}

int Knob::getCurrentFrame() const noexcept
{
    return knobFrameIndex (getValue(), getMinimum(), getMaximum(), numFrames);
}

void Knob::mouseDown (const juce::MouseEvent& event) { juce::Slider::mouseDown (event); }

void Knob::mouseUp (const juce::MouseEvent& event) { juce::Slider::mouseUp (event); }

void Knob::paint (juce::Graphics& g)
{
    // The source slice starts at frame times frame height, so frame 50 of 72-pixel frames begins
    // at row 3600.
    if (filmStrip.isValid() && frameWidth > 0 && frameHeight > 0)
        g.drawImage (filmStrip, 0, 0, imageWidth, imageHeight,
                     0, getCurrentFrame() * frameHeight, frameWidth, frameHeight, false);

    if (caption.isNotEmpty() && captionFont != nullptr)
    {
        g.setFont (*captionFont);
        g.setColour (captionColour);
        g.drawText (caption, juce::Rectangle<int> (0, 0, imageWidth, imageHeight), juce::Justification::centred, false);
    }
}

double Knob::snapValue (double attemptedValue, DragMode) { return attemptedValue; }
} // namespace SLV
