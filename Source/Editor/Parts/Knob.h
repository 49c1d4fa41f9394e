#pragma once

#include <JuceHeader.h>
#include <memory>

namespace SLV
{
/** Film-strip frame to show for a slider value: (numFrames - 1) / (max - min) x (value - min),
    truncated. The value is limited to the range first and a value that is not a number counts
    as min, so the result always lies in 0 .. numFrames - 1 (0 for an empty range or strip). */
int knobFrameIndex (double value, double minimum, double maximum, int numFrames) noexcept;

/** The editable value box under a knob: a label whose in-place editor centres its text. */
class CustomLabel : public juce::Label
{
public:
    /** Creates the label with an empty name and empty text. */
    CustomLabel();

    /** The framework's in-place editor, with centred text. */
    juce::TextEditor* createEditorComponent() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLabel)
};

/** A knob's look: the value box at (0, textBoxY, width, textBoxHeight) in black on the panel's
    light area, with the 13-pixel value-box font, a light blue selection and no outlines. */
class KnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Creates the look; font is not owned and must outlive the look (may be null: default font). */
    explicit KnobLookAndFeel (const juce::Font* valueBoxFont = nullptr);

    /** A new CustomLabel in the value-box font and colours; the slider owns it. */
    juce::Label* createSliderTextBox (juce::Slider&) override;

    /** The slider area is a knob's picture square (0, 0, imageWidth, imageHeight), so that the
        circular drag turns around the picture's centre; for any other slider it is the whole
        slider. The value box goes to (0, textBoxY, width, textBoxHeight). */
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    int textBoxY = 76;                                   ///< top of the value box inside the knob
    int textBoxHeight = 15;                              ///< height of the value box
    juce::Colour textColour { 0xff000000 };              ///< value-box text, also while editing
    juce::Colour highlightColour { 0xffb4d7ff };         ///< selection while editing
    const juce::Font* font = nullptr;                    ///< value-box font, not owned

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobLookAndFeel)
};

/** A rotary slider drawn as one frame of a vertical film strip, with a caption over the
    picture and the value box of its own KnobLookAndFeel below. Message thread only. */
class Knob : public juce::Slider
{
public:
    /** The film strips turn their pointer from -pointerTravelDegrees (first frame) to
        +pointerTravelDegrees (last frame), 0 being straight up; the circular drag maps the
        same angles to the range, so the pointer stays under the mouse. */
    static constexpr float pointerTravelDegrees = 135.0f;

    /** Rotary horizontal-vertical drag, no value box (the product editor sets one), rotary
        range +-pointerTravelDegrees. */
    Knob();

    /** Detaches and deletes the owned look before the slider part goes. */
    ~Knob() override;

    /** Sets the strip and its frame count; frame width = strip width, height = strip height / frames. */
    void setFilmStrip (const juce::Image& strip, int frames = 101);

    /** Sets the caption drawn centred over the picture; font is not owned (null: no caption drawn). */
    void setCaption (const juce::String& text, const juce::Font* fontToUse,
                     juce::Colour colour = juce::Colour (0xff8a8a8a));

    /** Takes ownership of a look and makes it the knob's look and feel. */
    void setOwnedLookAndFeel (std::unique_ptr<KnobLookAndFeel> look);

    /** The frame the knob shows for its current value. */
    int getCurrentFrame() const noexcept;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    /** Draws the current frame into (0, 0, imageWidth, imageHeight) and the caption over it. */
    void paint (juce::Graphics&) override;
    /** No snapping: returns the proposed value. */
    double snapValue (double attemptedValue, DragMode) override;

    int imageWidth = 72;                                 ///< width of the square the frame is drawn into
    int imageHeight = 72;                                ///< height of that square
    juce::Image filmStrip;                               ///< frames stacked from top to bottom
    int numFrames = 101;                                 ///< frames in the strip
    int frameWidth = 0;                                  ///< strip width
    int frameHeight = 0;                                 ///< strip height / numFrames
    std::unique_ptr<KnobLookAndFeel> lookAndFeel;        ///< the knob's own look
    juce::String caption;                                ///< empty: no caption
    const juce::Font* captionFont = nullptr;             ///< caption font, not owned
    juce::Colour captionColour { 0xff8a8a8a };           ///< caption colour

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
} // namespace SLV
