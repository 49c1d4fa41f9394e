#pragma once

// The panel's colours and every text that the art program prints into the editor's pictures,
// shared by the art program (ArtMain.cpp) and the editor tests, which check that the small
// print is large enough, stands out from the panel and keeps clear of the controls.

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

namespace PanelArt
{
//==============================================================================
/** Colours of the panel. Texts use the label colours or a section's title colour; each keeps a
    contrast of at least 4.5 : 1 against the flat colour behind it. */
namespace Palette
{
    inline const juce::Colour panel       { 0xff15171a };
    inline const juce::Colour face        { 0xff1f2226 };   ///< a section's face, behind its texts
    inline const juce::Colour faceEdge    { 0xff2d3136 };
    inline const juce::Colour slot        { 0xff0a0b0c };
    inline const juce::Colour label       { 0xffa3a9b0 };
    inline const juce::Colour dimLabel    { 0xff8e959c };
    inline const juce::Colour lightArea   { 0xffd9d6d0 };
    inline const juce::Colour lightEdge   { 0xffa9a6a0 };
    inline const juce::Colour white       { 0xfff1f2f3 };
    inline const juce::Colour aboutPanel  { 0xff111316 };
    inline const juce::Colour bottomBar   { 0xff000000 };   ///< the editor's bar under the panel

    inline const juce::Colour expander    { 0xff3fbfa9 };
    inline const juce::Colour equaliser   { 0xff58a2ee };
    inline const juce::Colour compressor  { 0xffeb9a3c };
    inline const juce::Colour limiter     { 0xffe5554e };
    inline const juce::Colour output      { 0xffd2d5d9 };

    inline const juce::Colour green       { 0xff4cc46a };
    inline const juce::Colour amber       { 0xffe9c447 };
    inline const juce::Colour red         { 0xffe6483f };
    inline const juce::Colour reduction   { 0xffeb9a3c };

    /** Reds for text: the lights' red is too dark to read as thin strokes on the panel. */
    inline const juce::Colour limiterText { 0xfff0665e };
    inline const juce::Colour redText     { 0xffff7a70 };
}

//==============================================================================
enum class Weight { regular, semibold, bold };

/** The Source Sans Pro faces the art is drawn with. */
struct Fonts
{
    juce::Typeface::Ptr regular, semibold, bold;

    /** Reads SourceSansPro-Regular, -Semibold and -Bold .otf from the folder; false if one is missing. */
    bool load (const juce::File& folder);

    juce::Font make (Weight weight, float height, float kerning = 0.0f) const;
};

/** Font height of the panel's small print: capitals 6.2 pixels high at 100 %. */
constexpr float smallPrint = 13.5f;

/** A text printed into a picture, in the picture's coordinates at 100 % (half its pixel size). */
struct Text
{
    juce::String text;
    juce::Rectangle<float> area;     ///< drawn in one line inside it, never cut
    Weight weight;
    float height;                    ///< the font height
    float kerning;                   ///< extra kerning factor
    juce::Colour colour;
    juce::Colour background;         ///< the flat colour behind the text
    juce::Justification justification = juce::Justification::centred;
};

/** The vertical meters' top and height in the editor: 0 dB at the top, -48 dB at the bottom. */
constexpr int meterTop = 25;
constexpr int meterHeight = 500;

/** A column of meter scale numbers with ticks towards the meter on one side. yOf maps a scale
    value (decibels of level or gain reduction, as a positive number) to the editor's y. */
struct Scale
{
    float left, right;
    bool ticksOnRight;
    std::function<float (float)> yOf;
    float first, last, labelStep, tickStep;
    bool withMinus;
};

/** The faces of the five sections, from the expander on the left to the output on the right;
    backgroundTexts() starts with their titles in the same order. */
std::vector<juce::Rectangle<float>> sectionAreas();

/** The scales beside the stage and output meters. */
const std::vector<Scale>& meterScales();

/** The texts of Background.png, in the editor's coordinates. */
std::vector<Text> backgroundTexts();
/** The texts of MeterScale.png at half size: the column of reading k (0 K-20, 1 K-14, 2 K-12)
    spans x = 20 k to 20 k + 20, y = 0 to 510; the picture's top sits at y = 21 in the editor. */
std::vector<Text> meterScaleTexts (int column);
/** The texts of About.png, in the editor's coordinates. */
std::vector<Text> aboutTexts();
/** The About panel's tinted box under the name of stage 0 (expander) to 4 (output). */
juce::Rectangle<float> stageBox (int stage);
/** The texts of one frame of the banner button (frame 0 at rest, 1 pressed), in its 171 x 27. */
std::vector<Text> bannerTexts (int frame);

/** Draws a text as the pictures show it. */
void draw (juce::Graphics& g, const Text& text, const Fonts& fonts);
/** The outline of the text's glyphs where draw puts them. */
juce::Rectangle<float> inkBounds (const Text& text, const Fonts& fonts);
/** True when the text fits its area's width in one line, so draw prints every character. */
bool fitsWidth (const Text& text, const Fonts& fonts);
/** Height of a capital H in the text's font. */
float capitalHeight (const Text& text, const Fonts& fonts);
/** The contrast ratio of two colours as the web accessibility guidelines define it (1 to 21). */
double contrastRatio (juce::Colour a, juce::Colour b);
} // namespace PanelArt
