/*
 * Holds the layout of the panel's printed texts as data, and gives the means to draw and measure
 * them. Small helpers turn a string, a place and a colour into a Text, and the section, caption
 * and scale tables feed loops that build lists of them. Callers take such a list and pass its
 * entries, with a loaded Fonts, to draw or to the measuring functions. Both sides get their font
 * from Fonts::make, so measurements hold for what is drawn; Fonts::load therefore has to succeed
 * first. Positions are fixed pixel numbers, so moving a control in the editor means changing its
 * text here too.
 */
#include "PanelArt.h"

#include <cmath>

namespace PanelArt
{
namespace
{
using juce::Colour;
using juce::Justification;
using juce::Rectangle;
using juce::String;

// Returns null for an unreadable file and for an empty one, so Fonts::load can detect both with
// one null test.
juce::Typeface::Ptr loadFace (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data) || data.getSize() == 0)
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
}

juce::GlyphArrangement arrange (const Text& text, const Fonts& fonts)
{
    // As juce::Graphics::drawText lays out one line.
    juce::GlyphArrangement glyphs;
    const auto font = fonts.make (text.weight, text.height, text.kerning);
    // With the last argument false, characters beyond the area's width are dropped without an
    // ellipsis. The ink of a text that is too wide is therefore the ink of its remaining
    // characters, and fitsWidth is the test that reveals the loss.
    glyphs.addCurtailedLineOfText (font, text.text, 0.0f, 0.0f, text.area.getWidth(), false);
    // The line was laid out from the origin; this moves the whole run into the text's area
    // according to its justification.
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), text.area.getX(), text.area.getY(), text.area.getWidth(),
                          text.area.getHeight(), text.justification);
    return glyphs;
}

// Small capitals: the panel's names of switches, meters and sections.
Text small (const String& text, Rectangle<float> area, Colour colour, Justification justification = Justification::centred,
            float kerning = 0.06f)
{
    return { text, area, Weight::semibold, smallPrint, kerning, colour, Palette::face, justification };
}

// A switch's name beside the 12 x 12 switch at y, centred on its height.
Text beside (const String& text, float x, float y, float width, Justification justification, float kerning = 0.06f)
{
    // The area starts 1 pixel above the switch and ends 1 below it: for y = 549 it spans 548 to
    // 562, with its middle at 555 like that of the switch.
    return small (text, { x, y - 1.0f, width, 14.0f }, Palette::label, justification, kerning);
}

// Takes decibels below full scale as a positive number: 0 gives y = 25, 6 gives 87.5 and 48 gives
// 525, the bottom of the meter.
float levelY (float decibels) { return (float) meterTop + decibels / 48.0f * (float) meterHeight; }

// Builds a mapping for a meter whose full height stands for range decibels. With a range of 16, a
// reduction of 4 gives 25 + 4 / 16 * 500 = 150. The range is captured by value, because the
// returned function lives on in the static scale list after this call has ended.
std::function<float (float)> reductionY (float range)
{
    return [range] (float decibels) { return (float) meterTop + decibels / range * (float) meterHeight; };
}

// A scale number's area: beside its tick, on the side away from the meter.
Rectangle<float> scaleNumberArea (const Scale& scale, float y)
{
    // Width kept free for the tick on the meter's side. The scale from 112 to 134 has its ticks on
    // the right, so its numbers get 17.5 pixels, from 112 to 129.5.
    constexpr float tickRoom = 4.5f;
    const auto width = scale.right - scale.left - tickRoom;
    return scale.ticksOnRight ? Rectangle<float> (scale.left, y - 7.0f, width, 14.0f)
                              : Rectangle<float> (scale.left + tickRoom, y - 7.0f, width, 14.0f);
}

// One row per section, from left to right. The order matters: aboutTexts pairs row i with stageBox
// (i), and sectionAreas and backgroundTexts follow the same sequence. The title is printed in
// colour, while tint is blended into the About boxes; the two differ for the limiter, whose text
// needs a lighter red.
struct Section { const char* title; float x, width; Colour colour, tint; };

// Each section's title row over its face: the title's colour, and the section's own colour.
const Section sections[] = {
    { "EXPANDER",   10.0f,  184.0f, Palette::expander,    Palette::expander },
    { "EQUALISER",  200.0f, 302.0f, Palette::equaliser,   Palette::equaliser },
    { "COMPRESSOR", 508.0f, 170.0f, Palette::compressor,  Palette::compressor },
    { "LIMITER",    684.0f, 166.0f, Palette::limiterText, Palette::limiter },
    { "OUTPUT",     856.0f, 174.0f, Palette::output,      Palette::output },
};

// x and width are those of the meter bar, not of the text. backgroundTexts widens them by 6 pixels
// on both sides, which keeps the letters centred under a bar just 5 pixels wide.
struct Caption { float x, width; const char* text; };

// Under the stage meters.
const Caption meterCaptions[] = {
    { 135, 5, "L" }, { 145, 5, "R" }, { 165, 5, "GR" },
    { 475, 5, "L" }, { 485, 5, "R" },
    { 625, 5, "L" }, { 635, 5, "R" }, { 655, 5, "GR" },
    { 795, 5, "L" }, { 805, 5, "R" }, { 825, 5, "GR" },
};
} // namespace

//==============================================================================
bool Fonts::load (const juce::File& folder)
{
    // The three faces are tried independently, so after a failure the missing ones are null and
    // the others are still set.
    regular  = loadFace (folder.getChildFile ("SourceSansPro-Regular.otf"));
    semibold = loadFace (folder.getChildFile ("SourceSansPro-Semibold.otf"));
    bold     = loadFace (folder.getChildFile ("SourceSansPro-Bold.otf"));
    return regular != nullptr && semibold != nullptr && bold != nullptr;
}

juce::Font Fonts::make (Weight weight, float height, float kerning) const
{
    const auto& face = weight == Weight::bold ? bold : weight == Weight::semibold ? semibold : regular;
    // The typeface alone carries no size, so height and kerning are applied here for each text.
    return juce::Font (face).withHeight (height).withExtraKerningFactor (kerning);
}

//==============================================================================
std::vector<juce::Rectangle<float>> sectionAreas()
{
    std::vector<juce::Rectangle<float>> areas;
    for (auto& section : sections)
        areas.push_back ({ section.x, 4.0f, section.width, 662.0f });
    return areas;
}

// The list is built on the first call and then shared, so the returned reference stays valid for
// the rest of the program.
const std::vector<Scale>& meterScales()
{
    // Levels every 6 dB left of the peak meters (and right of the output's right meter); the
    // gain reductions right of their meters, where the section has room for two digits.
    static const std::vector<Scale> scales {
        { 112.0f, 134.0f, true, levelY, 0.0f, 48.0f, 6.0f, 3.0f, true },
        { 450.0f, 474.0f, true, levelY, 0.0f, 48.0f, 6.0f, 3.0f, true },
        { 602.0f, 624.0f, true, levelY, 0.0f, 48.0f, 6.0f, 3.0f, true },
        { 772.0f, 794.0f, true, levelY, 0.0f, 48.0f, 6.0f, 3.0f, true },
        { 860.0f, 889.0f, true, levelY, 0.0f, 48.0f, 6.0f, 3.0f, true },
        { 981.0f, 1010.0f, false, levelY, 0.0f, 48.0f, 6.0f, 3.0f, true },
        { 171.0f, 193.0f, false, reductionY (48.0f), 0.0f, 48.0f, 12.0f, 6.0f, false },
        { 661.0f, 677.0f, false, reductionY (16.0f), 0.0f, 16.0f, 4.0f, 2.0f, false },
        { 831.0f, 849.0f, false, reductionY (16.0f), 0.0f, 16.0f, 4.0f, 2.0f, false },
    };
    return scales;
}

std::vector<Text> backgroundTexts()
{
    const auto left = Justification::centredLeft;
    const auto right = Justification::centredRight;
    std::vector<Text> texts;

    // The titles have to come first, because the header promises that the list begins with them in
    // the order of sectionAreas().
    for (auto& section : sections)
        texts.push_back ({ section.title, { section.x, 6.0f, section.width, 15.0f }, Weight::semibold, smallPrint,
                           0.1f, section.colour, Palette::face });

    // The equaliser's two paths, over their knob columns.
    texts.push_back (small ("L / M", { 214.0f, 6.0f, 72.0f, 15.0f }, Palette::dimLabel));
    texts.push_back (small ("R / S", { 374.0f, 6.0f, 72.0f, 15.0f }, Palette::dimLabel));

    for (auto& caption : meterCaptions)
        texts.push_back (small (caption.text, { caption.x - 6.0f, 527.0f, caption.width + 12.0f, 12.0f }, Palette::dimLabel));

    // The 0.001 margin keeps the last number if adding up float steps lands slightly above it. A
    // scale from 0 to 48 in steps of 6 yields nine numbers. labelStep must be positive, or the
    // loop would not end.
    for (auto& scale : meterScales())
        for (float v = scale.first; v <= scale.last + 0.001f; v += scale.labelStep)
        {
            // The value itself stays positive for yOf; the minus is added to the printed text
            // alone, and zero goes without it. So 6 is printed as -6 on a level scale, and 12 as
            // 12 on a reduction scale.
            const auto number = (int) std::lround (v);
            const auto text = (scale.withMinus && number != 0) ? "-" + String (number) : String (number);
            // Numbers are aligned towards their ticks, so one-digit and two-digit values end, or
            // start, at the same distance from the meter.
            texts.push_back ({ text, scaleNumberArea (scale, scale.yOf (v)), Weight::semibold, smallPrint, 0.0f,
                               Palette::label, Palette::face, scale.ticksOnRight ? right : left });
        }

    // Switch names: the switches are bare 12 x 12 lights.
    texts.push_back (beside ("BYPASS", 66.0f, 549.0f, 60.0f, left));
    texts.push_back (beside ("POWER", 66.0f, 634.0f, 60.0f, left));

    for (int row = 0; row < 6; ++row)
    {
        const auto y = 29.0f + 100.0f * (float) row;
        // LINK sits 10 pixels higher in the last row: there y is 529, so linkY is 549 while the
        // BYP names stay at 559. In the first row both are at 59.
        const auto linkY = y + 30.0f + (row == 5 ? -10.0f : 0.0f);
        // The two BYP names mirror each other about x = 330, where LINK is centred: this one ends
        // at 307 and the other starts at 353. Kerning is dropped to 0 to suit the 21 pixel width.
        texts.push_back (beside ("BYP", 286.0f, y + 30.0f, 21.0f, right, 0.0f));
        texts.push_back (beside ("BYP", 353.0f, y + 30.0f, 21.0f, left, 0.0f));
        texts.push_back (small ("LINK", { 314.0f, linkY - 12.0f, 32.0f, 12.0f }, Palette::label));
    }
    texts.push_back (small ("INV", { 314.0f, 582.0f, 32.0f, 12.0f }, Palette::label));

    // The path names are 32 pixels high so that they centre at y = 645, midway between the BYPASS
    // switch at 629 and the SOLO switch at 649.
    texts.push_back (small ("L / M", { 200.0f, 629.0f, 41.0f, 32.0f }, Palette::equaliser, right));
    texts.push_back (small ("R / S", { 362.0f, 629.0f, 39.0f, 32.0f }, Palette::equaliser, right));
    // Tighter kerning than the default, as this name has 44 pixels while its counterpart in the
    // other path has 50.
    texts.push_back (beside ("BYPASS", 260.0f, 629.0f, 44.0f, left, 0.02f));
    texts.push_back (beside ("SOLO", 260.0f, 649.0f, 44.0f, left));
    texts.push_back (beside ("BYPASS", 420.0f, 629.0f, 50.0f, left));
    texts.push_back (beside ("SOLO", 420.0f, 649.0f, 50.0f, left));

    // The two-state switches under the equaliser: the state the lit switch stands for above it,
    // in the light's colour, the state of the dark switch below it, in grey.
    texts.push_back (small ("M/S", { 296.0f, 616.0f, 40.0f, 12.0f }, Palette::redText));
    texts.push_back (small ("FIR", { 326.0f, 616.0f, 40.0f, 12.0f }, Palette::amber));
    texts.push_back (small ("L/R", { 296.0f, 642.0f, 40.0f, 12.0f }, Palette::label));
    texts.push_back (small ("IIR", { 326.0f, 642.0f, 40.0f, 12.0f }, Palette::label));

    texts.push_back (beside ("AUTO GAIN", 556.0f, 544.0f, 66.0f, left));
    texts.push_back (beside ("BYPASS", 556.0f, 564.0f, 66.0f, left));
    texts.push_back (beside ("BYPASS", 726.0f, 544.0f, 66.0f, left));

    // Output: under the meter-scale drop-down, over the balance and under the correlation meter.
    texts.push_back (small ("RMS SCALE", { 875.0f, 576.0f, 120.0f, 12.0f }, Palette::dimLabel));
    // L and R lie inside the area of BALANCE, at its two ends. Their left and right alignment
    // keeps them clear of the centred word; the correlation row below is built the same way.
    texts.push_back (small ("L", { 880.0f, 591.0f, 12.0f, 13.0f }, Palette::dimLabel, left));
    texts.push_back (small ("BALANCE", { 880.0f, 591.0f, 110.0f, 13.0f }, Palette::label));
    texts.push_back (small ("R", { 978.0f, 591.0f, 12.0f, 13.0f }, Palette::dimLabel, right));
    texts.push_back (small ("-1", { 880.0f, 641.0f, 14.0f, 13.0f }, Palette::dimLabel, left, 0.0f));
    texts.push_back (small ("CORRELATION", { 880.0f, 641.0f, 110.0f, 13.0f }, Palette::label));
    texts.push_back (small ("+1", { 976.0f, 641.0f, 14.0f, 13.0f }, Palette::dimLabel, right, 0.0f));

    // The logo under the about hotspot.
    texts.push_back ({ "VINTARO", { 33.0f, 583.0f, 145.0f, 27.0f }, Weight::bold, 25.0f, 0.16f, Palette::white, Palette::face });
    // The string holds a middle dot as two UTF-8 bytes, so it has to be passed as UTF-8 rather
    // than as a plain character pointer. The space after the escape also matters: a hex digit
    // directly behind it, such as the C of the next word, would be read as part of the escape.
    texts.push_back (small (String (juce::CharPointer_UTF8 ("SOLVANE \xc2\xb7 CHANNEL STRIP")),
                            { 33.0f, 609.0f, 145.0f, 14.0f }, Palette::dimLabel, Justification::centred, 0.04f));
    return texts;
}

std::vector<Text> meterScaleTexts (int column)
{
    // Every 4 K-units from +K (0 dBFS at y = 4) to 48 dB below, 500 pixels; the zero in bold.
    const int zeroAt[] = { 20, 14, 12 };
    // k is the highest reading of the column, printed at its top; readings then fall to k - 48,
    // which makes 13 numbers.
    const auto k = zeroAt[juce::jlimit (0, 2, column)];
    const auto x0 = 20.0f * (float) column;
    std::vector<Text> texts;

    for (int reading = k; reading >= k - 48; reading -= 4)
    {
        // 500 / 48 pixels per decibel matches levelY, so the numbers line up with the meters. For
        // k = 20 the reading 0 lands at 4 + 20 * 500 / 48, about 212.3.
        const auto y = 4.0f + (float) (k - reading) * 500.0f / 48.0f;
        // Ticks stand on both sides of the number, and the one at zero is longer. The text gets
        // what is left between them, less half a pixel on each side: 15 pixels normally, 10 at
        // zero.
        const auto tick = reading == 0 ? 4.5f : 2.0f;
        auto area = Rectangle<float> (x0 + tick + 0.5f, y - 7.0f, 20.0f - 2.0f * tick - 1.0f, 14.0f);
        // Keeps the end numbers inside the 510 pixel picture. The top one would start at -3 and
        // moves to 0; the bottom one, at y = 504, would start at 497 and moves to 496.
        area = area.withY (juce::jlimit (0.0f, 510.0f - 14.0f, area.getY()));
        // Above +4 is red, above 0 up to +4 amber, 0 green and negative readings grey. For k = 20
        // that makes 20 to 8 red and 4 amber.
        const auto colour = reading > 4 ? Palette::redText : reading > 0 ? Palette::amber
                          : reading == 0 ? Palette::green : Palette::label;
        // String supplies the minus of negative readings but no plus, so that is added by hand.
        texts.push_back ({ reading > 0 ? "+" + String (reading) : String (reading), area,
                           reading == 0 ? Weight::bold : Weight::semibold, smallPrint, 0.0f, colour, Palette::face });
    }

    return texts;
}

juce::Rectangle<float> stageBox (int stage)
{
    // Boxes are 132 wide with gaps of 10, so the row of five runs from 170 to 870. The stage is
    // not range-checked.
    return { 170.0f + 142.0f * (float) stage, 372.0f, 132.0f, 24.0f };
}

std::vector<Text> aboutTexts()
{
    std::vector<Text> texts;
    // The name takes the upper 112 pixels and the line below it starts 108 down, so their areas
    // overlap by 4 pixels; both texts are centred in their own area.
    const auto logo = Rectangle<float> (220.0f, 170.0f, 600.0f, 166.0f);
    texts.push_back ({ "VINTARO", logo.withHeight (112.0f), Weight::bold, 100.0f, 0.16f, Palette::white, Palette::aboutPanel });
    texts.push_back ({ String (juce::CharPointer_UTF8 ("SOLVANE \xc2\xb7 CHANNEL STRIP")), logo.withTrimmedTop (108.0f),
                       Weight::semibold, 2.5f * smallPrint, 0.06f, Palette::dimLabel, Palette::aboutPanel });

    // Each stage's name in its section's title colour, on a box tinted with the section's colour.
    for (int i = 0; i < 5; ++i)
        texts.push_back ({ sections[i].title, stageBox (i), Weight::semibold, smallPrint, 0.12f, sections[i].colour,
                           Palette::aboutPanel.overlaidWith (sections[i].tint.withAlpha (0.16f)) });

    // A Text is a single line, so the description is broken by hand into entries 20 pixels apart.
    // A longer sentence needs another entry, not a taller area.
    const auto body = [] (const char* text, float y) {
        return Text { text, { 120.0f, y, 800.0f, 20.0f }, Weight::regular, 14.0f, 0.0f, Palette::label, Palette::aboutPanel };
    };
    texts.push_back (body ("A stereo channel strip: soft-knee expander, two-path equaliser (left/right or mid/side,", 420.0f));
    texts.push_back (body ("IIR or linear-phase FIR), compressor with automatic make-up and look-ahead peak limiter.", 440.0f));
    texts.push_back ({ String (juce::CharPointer_UTF8 ("\xc2\xa9 Solvane. Typeface: Source Sans Pro, SIL Open Font License 1.1.")),
                       { 120.0f, 600.0f, 800.0f, 16.0f }, Weight::regular, smallPrint, 0.0f, Palette::dimLabel, Palette::aboutPanel });
    texts.push_back ({ "Click anywhere to close", { 120.0f, 620.0f, 800.0f, 16.0f }, Weight::semibold, smallPrint, 0.06f,
                       Palette::label, Palette::aboutPanel });
    return texts;
}

std::vector<Text> bannerTexts (int frame)
{
    // Frame 0 gets the greyer pair of colours; any other value gets the brighter one.
    return {
        { "SOLVANE", { 20.0f, 0.0f, 80.0f, 27.0f }, Weight::bold, 15.0f, 0.16f,
          frame == 0 ? Palette::label : Palette::white, Palette::bottomBar, Justification::centredLeft },
        { "AUDIO TOOLS", { 95.0f, 1.0f, 76.0f, 27.0f }, Weight::semibold, smallPrint, 0.04f,
          frame == 0 ? Palette::dimLabel : Palette::label, Palette::bottomBar, Justification::centredLeft },
    };
}

//==============================================================================
void draw (juce::Graphics& g, const Text& text, const Fonts& fonts)
{
    // The font and colour stay set on g afterwards, so a caller that draws something else next has
    // to set its own.
    g.setFont (fonts.make (text.weight, text.height, text.kerning));
    g.setColour (text.colour);
    g.drawText (text.text, text.area, text.justification, false);
}

juce::Rectangle<float> inkBounds (const Text& text, const Fonts& fonts)
{
    juce::Path outline;
    // Works on glyph outlines, so no Graphics is needed. The result is usually smaller than the
    // text's area, and it is empty for a blank text.
    arrange (text, fonts).createPath (outline);
    return outline.getBounds();
}

bool fitsWidth (const Text& text, const Fonts& fonts)
{
    // Checks the width alone; whether the height suffices is a matter for inkBounds.
    return fonts.make (text.weight, text.height, text.kerning).getStringWidthFloat (text.text) <= text.area.getWidth();
}

float capitalHeight (const Text& text, const Fonts& fonts)
{
    juce::GlyphArrangement glyphs;
    // An H is flat at top and bottom, so its outline gives the capital height without the
    // overshoot of round letters. The text's own characters play no part, just its weight and
    // height.
    glyphs.addLineOfText (fonts.make (text.weight, text.height, text.kerning), "H", 0.0f, 0.0f);
    juce::Path outline;
    glyphs.createPath (outline);
    return outline.getBounds().getHeight();
}

double contrastRatio (juce::Colour a, juce::Colour b)
{
    // Relative luminance: each channel is made linear from its sRGB value, then weighted by how
    // bright the eye sees it. Alpha is ignored, so colours must be opaque for the ratio to mean
    // anything.
    const auto luminance = [] (juce::Colour c) {
        const auto linear = [] (juce::uint8 channel) {
            const auto v = channel / 255.0;
            return v <= 0.04045 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
    };
    const auto la = luminance (a), lb = luminance (b);
    // The lighter colour goes on top, so the order of the arguments does not matter. White on
    // black gives 1.05 / 0.05 = 21, and equal colours give 1.
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}
} // namespace PanelArt
