// Draws every picture of the editor and writes them as PNG files. Re-render with
//   ninja -C <build folder> vintaro-art-render
// (or: vintaro-art <folder of the Source Sans Pro .otf files> <Resources/Images folder>).
//
// Everything is drawn with juce::Graphics in the editor's own coordinates; the big pictures are
// drawn at twice that size because the editor shows every picture at half its pixel size. The
// coordinates of controls, meters and labels below follow the product editor's layout, so the
// panel's section titles, switch labels, scales and light value areas sit under the controls.
// Flat colours keep the committed PNG files small.

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <vector>

namespace
{
using juce::Colour;
using juce::Graphics;
using juce::Image;
using juce::Justification;
using juce::Rectangle;
using juce::String;

//==============================================================================
// Colours of the panel.
namespace Palette
{
    // Opaque ARGB values, alpha first. The section table further down copies several of them
    // during static initialisation, so this namespace has to stay above it.
    const Colour panel       { 0xff15171a };
    const Colour face        { 0xff1f2226 };
    const Colour faceEdge    { 0xff2d3136 };
    const Colour slot        { 0xff0a0b0c };
    const Colour label       { 0xffa3a9b0 };
    const Colour dimLabel    { 0xff6d737a };
    const Colour lightArea   { 0xffd9d6d0 };
    const Colour lightEdge   { 0xffa9a6a0 };
    const Colour white       { 0xfff1f2f3 };

    const Colour expander    { 0xff3fbfa9 };
    const Colour equaliser   { 0xff58a2ee };
    const Colour compressor  { 0xffeb9a3c };
    const Colour limiter     { 0xffe5554e };
    const Colour output      { 0xffd2d5d9 };

    const Colour green       { 0xff4cc46a };
    const Colour amber       { 0xffe9c447 };
    const Colour red         { 0xffe6483f };
    const Colour reduction   { 0xffeb9a3c };
}

//==============================================================================
struct Fonts
{
    juce::Typeface::Ptr regular, semibold, bold;

    // Tries the three faces and succeeds only when each one was read, so after a true result make
    // can be given any of them.
    bool load (const juce::File& folder)
    {
        regular  = loadFace (folder.getChildFile ("SourceSansPro-Regular.otf"));
        semibold = loadFace (folder.getChildFile ("SourceSansPro-Semibold.otf"));
        bold     = loadFace (folder.getChildFile ("SourceSansPro-Bold.otf"));
        return regular != nullptr && semibold != nullptr && bold != nullptr;
    }

    static juce::Typeface::Ptr loadFace (const juce::File& file)
    {
        juce::MemoryBlock data;
        // An empty file counts as unreadable, so load reports it instead of passing on no data.
        if (! file.loadFileAsData (data) || data.getSize() == 0)
            return nullptr;
        return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    }

    // The kerning factor is a proportion of the font height: 0.1 at height 20 adds 2 units between
    // letters, and 0 keeps the face's own spacing.
    juce::Font make (const juce::Typeface::Ptr& face, float height, float kerning = 0.0f) const
    {
        return juce::Font (face).withHeight (height).withExtraKerningFactor (kerning);
    }
};

// Filled by main before any picture is drawn; the text helpers and render functions read it
// directly.
Fonts fonts;

// Leaves its font and colour set on the context, so a caller that draws a shape next must set its
// own colour. The final false turns off ellipses for text wider than its area.
void drawText (Graphics& g, const String& text, Rectangle<float> area, const juce::Font& font, Colour colour,
               Justification justification = Justification::centred)
{
    g.setFont (font);
    g.setColour (colour);
    g.drawText (text, area, justification, false);
}

// Small capitals beside switches and under meters.
juce::Font labelFont (float height = 7.0f) { return fonts.make (fonts.semibold, height, 0.08f); }

// Pictures with few colours are written as palette PNG files: with one byte a pixel a whole
// knob frame fits in the compressor's window, so the frames' common parts cost almost nothing.
// Others go through the framework's PNG writer.
juce::uint32 crc32 (const juce::uint8* data, size_t size, juce::uint32 crc = 0)
{
    // Built on first use and kept for later calls. Entry 0 is zero even when filled, so entry 1,
    // which is not, serves as the mark that the table exists.
    static juce::uint32 table[256] = {};
    if (table[1] == 0)
        for (juce::uint32 n = 0; n < 256; ++n)
        {
            auto c = n;
            // Eight shifts, one per bit, lowest bit first: the reflected form of the CRC-32 that
            // PNG prescribes.
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }

    // Inverting on entry and again on exit lets a caller pass an earlier result as crc and
    // continue over a second buffer.
    crc = ~crc;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
    return ~crc;
}

// A PNG chunk is body length, four-letter type, body and checksum. The length counts the body
// alone, while the checksum covers type and body, which is why those two are joined first. An
// empty body, as in IEND, gives length 0 and a checksum of the type.
void writeChunk (juce::OutputStream& out, const char* type, const juce::MemoryBlock& body)
{
    juce::MemoryBlock chunk (type, 4);
    chunk.append (body.getData(), body.getSize());
    out.writeIntBigEndian ((int) body.getSize());
    out.write (chunk.getData(), chunk.getSize());
    out.writeIntBigEndian ((int) crc32 ((const juce::uint8*) chunk.getData(), chunk.getSize()));
}

// The 256 most frequent colours; every other colour (anti-aliased edges) takes its nearest.
std::map<juce::uint32, int> choosePalette (const Image::BitmapData& pixels, int width, int height,
                                          std::vector<juce::PixelARGB>& palette)
{
    // Counts by exact ARGB value, so the same red at two opacities makes two entries.
    std::map<juce::uint32, int> count;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ++count[pixels.getPixelColour (x, y).getARGB()];

    std::vector<std::pair<int, juce::uint32>> byFrequency;
    for (auto& entry : count)
        byFrequency.emplace_back (entry.second, entry.first);
    // Most frequent first, ties by colour value, so every run writes the same bytes.
    std::sort (byFrequency.begin(), byFrequency.end(),
               [] (auto& a, auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });

    // Every colour of the picture ends up in this map, so writePalettePng can look its pixels up
    // with at() without a miss. Indices stay at 255 or below and fit one byte.
    std::map<juce::uint32, int> indexOf;
    for (size_t i = 0; i < byFrequency.size() && i < 256; ++i)
    {
        indexOf[byFrequency[i].second] = (int) i;
        palette.push_back (juce::PixelARGB (Colour (byFrequency[i].second).getAlpha(), Colour (byFrequency[i].second).getRed(), Colour (byFrequency[i].second).getGreen(), Colour (byFrequency[i].second).getBlue()));
    }

    // Squared distance over four channels, alpha included, so a faint edge pixel is drawn to an
    // entry of similar opacity and not merely of similar hue. Between opaque (10, 10, 10) and (13,
    // 14, 10) it is 9 + 16 = 25.
    const auto distance = [] (Colour a, Colour b) {
        const auto d = [] (juce::uint8 p, juce::uint8 q) { return ((int) p - (int) q) * ((int) p - (int) q); };
        return d (a.getAlpha(), b.getAlpha()) + d (a.getRed(), b.getRed()) + d (a.getGreen(), b.getGreen())
             + d (a.getBlue(), b.getBlue());
    };

    // Entered only for pictures with more than 256 colours, when the palette is full and its entry
    // j is the colour of byFrequency[j]. The strict comparison leaves a tie with the lower index.
    for (size_t i = 256; i < byFrequency.size(); ++i)
    {
        const auto colour = Colour (byFrequency[i].second);
        int best = 0;
        for (int j = 1; j < (int) palette.size(); ++j)
            if (distance (colour, Colour (byFrequency[(size_t) j].second)) < distance (colour, Colour (byFrequency[(size_t) best].second)))
                best = j;
        indexOf[byFrequency[i].second] = best;
    }

    return indexOf;
}

// Turns the pixels into rows of palette indices, then writes the chunks of an indexed PNG.
// Pictures of up to 256 colours keep their exact colours; beyond that the rarer ones are
// approximated by choosePalette.
bool writePalettePng (const Image& image, juce::OutputStream& out)
{
    const Image::BitmapData pixels (image, Image::BitmapData::readOnly);
    std::vector<juce::PixelARGB> palette;
    const auto indexOf = choosePalette (pixels, image.getWidth(), image.getHeight(), palette);
    juce::MemoryBlock rows;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        // A PNG row starts with a filter byte, and 0 means the indices follow unfiltered. A
        // picture 144 wide therefore takes 145 bytes a row before compression.
        rows.append ("\0", 1);
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto index = (juce::uint8) indexOf.at (pixels.getPixelColour (x, y).getARGB());
            rows.append (&index, 1);
        }
    }

    juce::MemoryBlock header, plte, trns, idat;
    {
        // The inner scope ends the stream before header is used, because the block gets its final
        // size when the stream is destroyed.
        juce::MemoryOutputStream h (header, false);
        h.writeIntBigEndian (image.getWidth());
        h.writeIntBigEndian (image.getHeight());
        // Bit depth 8, colour type 3 (palette), the standard compression and filter methods, and
        // no interlacing.
        const juce::uint8 rest[] = { 8, 3, 0, 0, 0 };
        h.write (rest, sizeof (rest));
    }
    // Colours and opacities go to separate blocks in the same order, since PLTE holds three bytes
    // an entry and tRNS one.
    for (auto& entry : palette)
    {
        const auto colour = Colour (entry.getNativeARGB());
        const juce::uint8 rgb[] = { colour.getRed(), colour.getGreen(), colour.getBlue() };
        plte.append (rgb, 3);
        const auto alpha = colour.getAlpha();
        trns.append (&alpha, 1);
    }
    {
        juce::MemoryOutputStream compressed (idat, false);
        // Level 9 packs hardest. zip is declared after compressed and so destroyed before it,
        // which flushes the last bytes while their target still exists.
        juce::GZIPCompressorOutputStream zip (compressed, 9);
        zip.write (rows.getData(), rows.getSize());
    }

    const juce::uint8 signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    out.write (signature, sizeof (signature));
    // The PNG format fixes this order: IHDR first, PLTE before the tRNS that refers to it, both
    // before IDAT, and IEND last.
    writeChunk (out, "IHDR", header);
    writeChunk (out, "PLTE", plte);
    // Without a tRNS chunk the palette entries count as opaque, which suits the RGB pictures.
    if (image.hasAlphaChannel())
        writeChunk (out, "tRNS", trns);
    writeChunk (out, "IDAT", idat);
    writeChunk (out, "IEND", {});
    return true;
}

// Encodes in memory first, so the target file is touched only once the encoding is complete. A
// failure comes back as false, which main turns into its exit code.
bool writePng (const Image& image, const juce::File& file)
{
    juce::MemoryBlock encoded;
    {
        juce::MemoryOutputStream stream (encoded, false);
        if (! writePalettePng (image, stream))
        {
            encoded.reset();
            stream.setPosition (0);
            juce::PNGImageFormat png;
            if (! png.writeImageToStream (image, stream))
                return false;
        }
    }

    if (! file.replaceWithData (encoded.getData(), encoded.getSize()))
    {
        std::cerr << "cannot write " << file.getFullPathName() << "\n";
        return false;
    }
    std::cout << file.getFileName() << " " << image.getWidth() << " x " << image.getHeight() << ", "
              << encoded.getSize() << " bytes\n";
    return true;
}

//==============================================================================
// Layout of the product editor (its own pixels).
constexpr int meterTop = 25;
// Half of meterRows, as the bar pictures are shown at half size; the painted scales line up with
// the bars only while the two agree.
constexpr int meterHeight = 500;

// One column of the panel: its heading, its plate in editor units and the colour of the heading.
struct Section
{
    const char* title;
    Rectangle<float> area;
    Colour accent;
};

// Left to right with gaps of 6 and outer margins of 10: the first ends at 10 + 184 = 194, the next
// starts at 200, and the last ends at 1030 of 1040.
const Section sections[] = {
    { "EXPANDER",   { 10.0f, 4.0f, 184.0f, 662.0f }, Palette::expander },
    { "EQUALISER",  { 200.0f, 4.0f, 302.0f, 662.0f }, Palette::equaliser },
    { "COMPRESSOR", { 508.0f, 4.0f, 170.0f, 662.0f }, Palette::compressor },
    { "LIMITER",    { 684.0f, 4.0f, 166.0f, 662.0f }, Palette::limiter },
    { "OUTPUT",     { 856.0f, 4.0f, 174.0f, 662.0f }, Palette::output },
};

// Top left corner of a 72 x 72 knob in editor units.
struct KnobPlace { int x, y; };

// Four for the expander, two columns of six for the equaliser, five for the compressor and four
// for the limiter. The preview picks the knob colour from x alone, so a moved column must stay
// within its limits of 200, 500 and 680.
const KnobPlace knobPlaces[] = {
    { 39, 29 }, { 39, 164 }, { 39, 299 }, { 39, 429 },
    { 214, 29 }, { 214, 129 }, { 214, 229 }, { 214, 329 }, { 214, 429 }, { 214, 529 },
    { 374, 29 }, { 374, 129 }, { 374, 229 }, { 374, 329 }, { 374, 429 }, { 374, 529 },
    { 529, 29 }, { 529, 129 }, { 529, 229 }, { 529, 329 }, { 529, 429 },
    { 699, 29 }, { 699, 164 }, { 699, 299 }, { 699, 429 },
};

// x and width are those of the bar itself, without the border of its slot. A null caption leaves
// the meter unlabelled.
struct MeterPlace { int x, width; const char* caption; };

// Width 20 marks the two RMS bars: the preview gives these the K-scale colours and the others the
// peak colours.
const MeterPlace meterPlaces[] = {
    { 135, 5, "L" }, { 145, 5, "R" }, { 165, 5, "GR" },
    { 475, 5, "L" }, { 485, 5, "R" },
    { 625, 5, "L" }, { 635, 5, "R" }, { 655, 5, "GR" },
    { 795, 5, "L" }, { 805, 5, "R" }, { 825, 5, "GR" },
    { 890, 10, nullptr }, { 905, 20, nullptr }, { 945, 20, nullptr }, { 970, 10, nullptr },
};

// Expects levels from 0 down: 0 gives 25, -24 gives 275 and -48 gives 525, the foot of the meter.
// Nothing is clamped.
float levelY (float decibels) { return (float) meterTop + (-decibels / 48.0f) * (float) meterHeight; }
// Takes reduction as a positive number, and range is the amount that reaches the foot. 4 dB of 16
// and 12 dB of 48 both land at 25 + 125 = 150.
float reductionY (float decibels, float range) { return (float) meterTop + decibels / range * (float) meterHeight; }

// A column of scale numbers with ticks towards the meter on one side.
void drawScale (Graphics& g, float left, float right, bool ticksOnRight, const std::function<float (float)>& yOf,
                float first, float last, float labelStep, float tickStep, bool withMinus)
{
    const auto font = fonts.make (fonts.semibold, 7.0f);
    g.setFont (font);

    // Walks down the scale in positive numbers: yOf maps them to heights, and withMinus merely
    // adds the sign to the text. The margin of 0.001 keeps the last tick if rounding pushes v just
    // past last.
    for (float v = first; v <= last + 0.001f; v += tickStep)
    {
        const auto y = yOf (v);
        // The offset catches a v that rounding left just under a multiple. With a label step of 6,
        // v = 6 leaves 0.001 and gets a number, while v = 3 leaves 3.001 and gets a short tick.
        const bool labelled = std::fmod (v - first + 0.001f, labelStep) < 0.01f;
        const auto length = labelled ? 3.0f : 1.5f;
        g.setColour (labelled ? Palette::label : Palette::dimLabel);
        if (ticksOnRight)
            g.fillRect (right - length, y - 0.5f, length, 1.0f);
        else
            g.fillRect (left, y - 0.5f, length, 1.0f);

        if (labelled)
        {
            const auto number = (int) std::lround (v);
            const auto text = (withMinus && number != 0) ? "-" + String (number) : String (number);
            // The box is 8 high and centred on the tick, and keeps 4.5 units free on the tick's
            // side so that the digits clear its 3 units.
            const auto textArea = ticksOnRight ? Rectangle<float> (left, y - 4.0f, right - left - 4.5f, 8.0f)
                                               : Rectangle<float> (left + 4.5f, y - 4.0f, right - left - 4.5f, 8.0f);
            g.setColour (Palette::label);
            g.drawText (text, textArea, ticksOnRight ? Justification::centredRight : Justification::centredLeft, false);
        }
    }
}

// The inner fill is inset by 0.5 unit, which leaves a rim of one pixel in a picture drawn at twice
// the size.
void drawLightArea (Graphics& g, Rectangle<float> area)
{
    g.setColour (Palette::lightEdge);
    g.fillRoundedRectangle (area, 2.5f);
    g.setColour (Palette::lightArea);
    g.fillRoundedRectangle (area.reduced (0.5f), 2.0f);
}

// The height of 12 equals that of a switch, so passing the switch's y centres the text on it.
void drawSwitchLabel (Graphics& g, const String& text, float x, float y, float width, Justification justification)
{
    drawText (g, text, { x, y, width, 12.0f }, labelFont(), Palette::label, justification);
}

void drawLogo (Graphics& g, Rectangle<float> area, float scale)
{
    // Wordmark of the product over the maker's line, filling the about hotspot.
    drawText (g, "VINTARO", area.withHeight (area.getHeight() * 0.68f),
              fonts.make (fonts.bold, 25.0f * scale, 0.16f), Palette::white);
    // The two text boxes overlap by 2 % of the height, which pulls the lines together. The escapes
    // are UTF-8 bytes, so the text has to go through CharPointer_UTF8.
    drawText (g, String (juce::CharPointer_UTF8 ("SOLVANE  \xc2\xb7  CHANNEL STRIP")), area.withTrimmedTop (area.getHeight() * 0.66f),
              fonts.make (fonts.semibold, 7.0f * scale, 0.2f), Palette::dimLabel);
}

//==============================================================================
Image renderBackground()
{
    // 2080 x 1340 pixels are 1040 x 670 editor units; with the scaling below, the remaining
    // numbers here are editor units.
    Image image (Image::RGB, 2080, 1340, true);
    Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (2.0f));

    g.fillAll (Palette::panel);

    for (auto& section : sections)
    {
        g.setColour (Palette::faceEdge);
        g.fillRoundedRectangle (section.area, 6.0f);
        g.setColour (Palette::face);
        g.fillRoundedRectangle (section.area.reduced (1.0f), 5.0f);

        auto titleArea = Rectangle<float> (section.area.getX(), 6.0f, section.area.getWidth(), 15.0f);
        drawText (g, section.title, titleArea, fonts.make (fonts.semibold, 11.0f, 0.18f), section.accent);
        g.setColour (section.accent.withAlpha (0.55f));
        // Must use the same font as the title above, or the dashes lose their even gap. For a
        // title 60 wide centred at 102 they run from 58 to 66 and from 138 to 146, 6 clear of the
        // text on either side.
        const auto titleWidth = fonts.make (fonts.semibold, 11.0f, 0.18f).getStringWidthFloat (section.title);
        g.fillRect (titleArea.getCentreX() - titleWidth * 0.5f - 14.0f, 13.0f, 8.0f, 1.0f);
        g.fillRect (titleArea.getCentreX() + titleWidth * 0.5f + 6.0f, 13.0f, 8.0f, 1.0f);
    }

    // Paths of the equaliser, over their knob columns.
    drawText (g, "L / M", { 214.0f, 8.0f, 72.0f, 12.0f }, labelFont (8.0f), Palette::dimLabel);
    drawText (g, "R / S", { 374.0f, 8.0f, 72.0f, 12.0f }, labelFont (8.0f), Palette::dimLabel);

    // A recess under each knob and the light area under its value box.
    for (auto& knob : knobPlaces)
    {
        // The recess has radius 35 and the knob's track reaches 33.5, so a ring of 1.5 units stays
        // visible round it. The light area starts 4 units below the 72 unit knob frame.
        g.setColour (Palette::panel.withAlpha (0.6f));
        g.fillEllipse ((float) knob.x + 1.0f, (float) knob.y + 1.0f, 70.0f, 70.0f);
        drawLightArea (g, { (float) knob.x + 3.0f, (float) knob.y + 76.0f, 66.0f, 15.0f });
    }

    // Meter slots and the captions under the stage meters.
    for (auto& meter : meterPlaces)
    {
        g.setColour (Palette::slot);
        // The slot is 1 unit larger than the bar on each side and ends at 24 + 502 = 526, just
        // above the captions at 527.
        g.fillRect ((float) meter.x - 1.0f, (float) meterTop - 1.0f, (float) meter.width + 2.0f, (float) meterHeight + 2.0f);
        if (meter.caption != nullptr)
            drawText (g, meter.caption, { (float) meter.x - 6.0f, 527.0f, (float) meter.width + 12.0f, 8.0f },
                      labelFont (6.5f), Palette::dimLabel);
    }

    // The RMS scale picture sits between the RMS meters; give it a slot too.
    g.setColour (Palette::slot);
    // One unit larger on each side than the 20 x 510 scale at (925, 21). The scale's 0 dBFS mark,
    // pixel row 8, then falls at 21 + 4 = 25, level with the top of the bars.
    g.fillRect (924.0f, 20.0f, 22.0f, 512.0f);

    // Level scales (0 to -48 dBFS) left of the peak meters, gain-reduction scales beside GR meters.
    const auto level = [] (float v) { return levelY (-v); };
    // The ticks end at the edge of the neighbouring slot, 1 unit before the bar: 134 for the bar
    // at 135. Steps of 3 give 17 ticks, 9 of them numbered.
    drawScale (g, 112.0f, 134.0f, true, level, 0.0f, 48.0f, 6.0f, 3.0f, true);
    drawScale (g, 450.0f, 474.0f, true, level, 0.0f, 48.0f, 6.0f, 3.0f, true);
    drawScale (g, 602.0f, 624.0f, true, level, 0.0f, 48.0f, 6.0f, 3.0f, true);
    drawScale (g, 772.0f, 794.0f, true, level, 0.0f, 48.0f, 6.0f, 3.0f, true);
    drawScale (g, 860.0f, 889.0f, true, level, 0.0f, 48.0f, 6.0f, 3.0f, true);
    // This level scale stands to the right of its meter, so its ticks are on the left, starting
    // where the slot of the bar at 970 ends.
    drawScale (g, 981.0f, 1010.0f, false, level, 0.0f, 48.0f, 6.0f, 3.0f, true);

    // Fitted between the R and GR slots. The expander's scale covers 48 dB and the next two 16 dB,
    // with four numbered steps in both cases, so their numbers sit at the same heights.
    drawScale (g, 151.0f, 164.0f, true, [] (float v) { return reductionY (v, 48.0f); }, 0.0f, 48.0f, 12.0f, 6.0f, false);
    drawScale (g, 641.0f, 654.0f, true, [] (float v) { return reductionY (v, 16.0f); }, 0.0f, 16.0f, 4.0f, 2.0f, false);
    drawScale (g, 811.0f, 824.0f, true, [] (float v) { return reductionY (v, 16.0f); }, 0.0f, 16.0f, 4.0f, 2.0f, false);

    // Switch labels: the switches are bare 12 x 12 lights.
    const auto left = Justification::centredLeft;
    const auto right = Justification::centredRight;
    // The text starts 4 units after the switch, which the preview puts at x = 50 with a width of
    // 12.
    drawSwitchLabel (g, "BYPASS", 66.0f, 549.0f, 60.0f, left);
    drawSwitchLabel (g, "POWER", 66.0f, 634.0f, 60.0f, left);

    // One pass per row of equaliser knobs, at the same pitch of 100. The labels mirror about x =
    // 330, the middle between the knob columns: the BYP texts end at 307 and start at 353, 23 away
    // on either side.
    for (int row = 0; row < 6; ++row)
    {
        const auto y = 29.0f + 100.0f * (float) row;
        // The last LINK is raised by 10: 529 + 30 - 10 = 549, so its text starts at 541, with INV
        // further down in the same column.
        const auto linkY = y + 30.0f + (row == 5 ? -10.0f : 0.0f);
        drawSwitchLabel (g, "BYP", 287.0f, y + 30.0f, 20.0f, right);
        drawSwitchLabel (g, "BYP", 353.0f, y + 30.0f, 20.0f, left);
        drawText (g, "LINK", { 316.0f, linkY - 8.0f, 28.0f, 7.0f }, labelFont (6.5f), Palette::label);
    }
    drawText (g, "INV", { 316.0f, 582.0f, 28.0f, 8.0f }, labelFont (6.5f), Palette::label);

    // Reaches from the top of BYPASS at 629 to the foot of SOLO at 661, so the path name is
    // centred on the pair. Its right edge at 241 leaves 4 units before the switch at 245.
    drawText (g, "L / M", { 200.0f, 629.0f, 41.0f, 32.0f }, labelFont (8.0f), Palette::equaliser, right);
    drawText (g, "R / S", { 362.0f, 629.0f, 39.0f, 32.0f }, labelFont (8.0f), Palette::equaliser, right);
    drawSwitchLabel (g, "BYPASS", 260.0f, 629.0f, 40.0f, left);
    drawSwitchLabel (g, "SOLO", 260.0f, 649.0f, 40.0f, left);
    drawSwitchLabel (g, "BYPASS", 420.0f, 629.0f, 40.0f, left);
    drawSwitchLabel (g, "SOLO", 420.0f, 649.0f, 40.0f, left);
    drawText (g, "LR/MS", { 300.0f, 643.0f, 32.0f, 8.0f }, labelFont (6.5f), Palette::label);
    drawText (g, "IIR/FIR", { 330.0f, 643.0f, 32.0f, 8.0f }, labelFont (6.5f), Palette::label);

    drawSwitchLabel (g, "AUTO GAIN", 556.0f, 544.0f, 70.0f, left);
    drawSwitchLabel (g, "BYPASS", 556.0f, 564.0f, 70.0f, left);
    drawSwitchLabel (g, "BYPASS", 726.0f, 544.0f, 70.0f, left);

    // Output: light areas under the four value labels and the meter-scale drop-down.
    for (auto x : { 875.0f, 905.0f, 940.0f, 970.0f })
        drawLightArea (g, { x, 535.0f, 25.0f, 15.0f });
    drawLightArea (g, { 875.0f, 560.0f, 120.0f, 15.0f });
    drawText (g, "RMS SCALE", { 875.0f, 577.0f, 120.0f, 8.0f }, labelFont (6.5f), Palette::dimLabel);

    // The three texts share a row: the middle one is centred over the whole 110 unit scale, and
    // the outer ones are aligned to its ends at 880 and 990.
    drawText (g, "L", { 880.0f, 596.0f, 10.0f, 8.0f }, labelFont (6.5f), Palette::dimLabel, left);
    drawText (g, "BALANCE", { 880.0f, 596.0f, 110.0f, 8.0f }, labelFont (6.5f), Palette::label);
    drawText (g, "R", { 980.0f, 596.0f, 10.0f, 8.0f }, labelFont (6.5f), Palette::dimLabel, right);
    drawText (g, "-1", { 880.0f, 642.0f, 12.0f, 8.0f }, labelFont (6.5f), Palette::dimLabel, left);
    drawText (g, "CORRELATION", { 880.0f, 642.0f, 110.0f, 8.0f }, labelFont (6.5f), Palette::label);
    drawText (g, "+1", { 978.0f, 642.0f, 12.0f, 8.0f }, labelFont (6.5f), Palette::dimLabel, right);

    // The logo under the about hotspot.
    drawLogo (g, { 33.0f, 583.0f, 145.0f, 40.0f }, 1.0f);

    return image;
}

//==============================================================================
Image renderAbout()
{
    Image image (Image::RGB, 2080, 1340, true);
    Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (2.0f));

    g.fillAll (Colour (0xff111316));

    // A dark plate for the version line, which the about panel writes in white at (830, 35).
    g.setColour (Palette::faceEdge);
    g.fillRoundedRectangle (818.0f, 28.0f, 206.0f, 28.0f, 5.0f);
    g.setColour (Palette::slot);
    g.fillRoundedRectangle (819.0f, 29.0f, 204.0f, 26.0f, 4.0f);

    drawLogo (g, { 220.0f, 170.0f, 600.0f, 166.0f }, 4.0f);

    // Read with the same index as stages, so the two lists must keep one order and one length.
    const Colour accents[] = { Palette::expander, Palette::equaliser, Palette::compressor, Palette::limiter, Palette::output };
    const char* stages[] = { "EXPANDER", "EQUALISER", "COMPRESSOR", "LIMITER", "OUTPUT" };
    for (int i = 0; i < 5; ++i)
    {
        // Five plates of 132 with gaps of 10 take 700 units, from 170 to 870, which centres the
        // row in the 1040 unit width.
        const auto area = Rectangle<float> (170.0f + 142.0f * (float) i, 372.0f, 132.0f, 24.0f);
        g.setColour (accents[i].withAlpha (0.16f));
        g.fillRoundedRectangle (area, 4.0f);
        g.setColour (accents[i]);
        g.drawRoundedRectangle (area.reduced (0.5f), 4.0f, 1.0f);
        drawText (g, stages[i], area, fonts.make (fonts.semibold, 11.0f, 0.18f), accents[i]);
    }

    const auto body = fonts.make (fonts.regular, 14.0f);
    drawText (g, "A stereo channel strip: soft-knee expander, two-path equaliser (left/right or mid/side,",
              { 120.0f, 420.0f, 800.0f, 20.0f }, body, Palette::label);
    drawText (g, "IIR or linear-phase FIR), compressor with automatic make-up and look-ahead peak limiter.",
              { 120.0f, 440.0f, 800.0f, 20.0f }, body, Palette::label);

    const auto small = fonts.make (fonts.regular, 11.0f);
    drawText (g, String (juce::CharPointer_UTF8 ("\xc2\xa9 Solvane. Typeface: Source Sans Pro, SIL Open Font License 1.1.")),
              { 120.0f, 600.0f, 800.0f, 16.0f }, small, Palette::dimLabel);
    drawText (g, "Click anywhere to close", { 120.0f, 620.0f, 800.0f, 16.0f },
              fonts.make (fonts.semibold, 11.0f, 0.1f), Palette::label);

    return image;
}

//==============================================================================
// Knob film strip: 101 frames of 144 x 144, the pointer turning from -135 to +135 degrees, a
// value arc in the section's colour (from the centre for the equaliser's gains), and a dark cap
// in the middle on which the knob's grey caption reads.
Image renderKnobStrip (Colour accent, bool fromCentre)
{
    // Coordinates here are picture pixels without scaling; the preview shows a 144 pixel frame as
    // a 72 unit knob.
    constexpr int size = 144;
    constexpr int frames = 101;
    Image image (Image::ARGB, size, size * frames, true);
    Graphics g (image);

    // Path angles start at 12 o'clock and grow clockwise, so 0 is straight up and the range leaves
    // a gap of 90 degrees at the bottom.
    const auto startAngle = juce::degreesToRadians (-135.0f);
    const auto endAngle = juce::degreesToRadians (135.0f);

    for (int frame = 0; frame < frames; ++frame)
    {
        const auto cx = 72.0f;
        const auto cy = 72.0f + (float) (frame * size);
        // Dividing by frames - 1 makes the last frame reach exactly 1. Frame 25 gives 0.25 and
        // -135 + 0.25 x 270 = -67.5 degrees; frame 50 points straight up.
        const auto position = (float) frame / (float) (frames - 1);
        const auto angle = startAngle + position * (endAngle - startAngle);
        // A 6 pixel stroke on radius 64 covers 61 to 67 and so stays within the 72 pixel half
        // frame; past 72 it would spill into the next frame of the strip.
        const auto strokeStyle = juce::PathStrokeType (6.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);

        juce::Path track;
        track.addCentredArc (cx, cy, 64.0f, 64.0f, 0.0f, startAngle, endAngle, true);
        g.setColour (Colour (0xff0c0d0f));
        g.strokePath (track, strokeStyle);

        const auto arcFrom = fromCentre ? 0.0f : startAngle;
        // Skips an arc of no length: frame 0 when filling from the start, frame 50 when filling
        // from the centre. Left of the centre the arc runs anticlockwise.
        if (std::abs (angle - arcFrom) > 0.001f)
        {
            juce::Path arc;
            arc.addCentredArc (cx, cy, 64.0f, 64.0f, 0.0f, arcFrom, angle, true);
            g.setColour (accent);
            g.strokePath (arc, strokeStyle);
        }

        // Painted from the outside in, as these opaque fills cover one another: a rim 1.5 wide,
        // the face, then the dark cap of radius 43.
        g.setColour (Colour (0xff454a51));
        g.fillEllipse (cx - 55.0f, cy - 55.0f, 110.0f, 110.0f);
        g.setColour (Colour (0xff30343a));
        g.fillEllipse (cx - 53.5f, cy - 53.5f, 107.0f, 107.0f);
        g.setColour (Colour (0xff17191c));
        g.fillEllipse (cx - 43.0f, cy - 43.0f, 86.0f, 86.0f);

        const auto sine = std::sin (angle);
        const auto cosine = std::cos (angle);
        // With angle 0 pointing up and y growing downwards, x takes the sine and y the negative
        // cosine. The pointer spans radius 44 to 53, between the cap and the rim.
        juce::Line<float> pointer (cx + 44.0f * sine, cy - 44.0f * cosine, cx + 53.0f * sine, cy - 53.0f * cosine);
        g.setColour (Palette::white);
        g.drawLine (pointer, 5.0f);
    }

    return image;
}

//==============================================================================
// Bar meters: LED segments of 10 rows (8 lit, 2 dark), row 0 at 0 dBFS and row 1000 at -48 dBFS.
constexpr int meterRows = 1000;
// Has to divide meterRows evenly, or rows at the bottom stay dark; 1000 / 10 gives 100 segments of
// 0.48 dB.
constexpr int segmentRows = 10;
constexpr int litRows = 8;

// Taken at the middle of the row: row 0 gives -0.024 and row 999 gives -47.976.
float rowDecibels (int row) { return -48.0f * ((float) row + 0.5f) / (float) meterRows; }

// Goes 84 % of the way to the slot colour, so an unlit segment keeps a trace of its hue.
Colour unlit (Colour lit) { return lit.interpolatedWith (Palette::slot, 0.84f); }

// Draws the bar over its full range. colourOf is asked once per segment and column, so a segment
// has one colour even where a limit falls inside it.
Image renderBar (int columns, int columnWidth, const std::function<Colour (int column, int row)>& colourOf)
{
    Image image (Image::RGB, columns * columnWidth, meterRows, true);
    Graphics g (image);
    g.fillAll (Palette::slot);

    for (int column = 0; column < columns; ++column)
        for (int segment = 0; segment < meterRows / segmentRows; ++segment)
        {
            // The dark rows come first, so segment 0 is lit in rows 2 to 9 and takes its colour
            // from row 6, about -0.31 dB.
            const auto top = segment * segmentRows + (segmentRows - litRows);
            g.setColour (colourOf (column, top + litRows / 2));
            g.fillRect (column * columnWidth, top, columnWidth, litRows);
        }

    return image;
}

// With one sample per segment, the first 6 are red (row 56 is -2.71 dB), the next 19 amber (row
// 246 is -11.83 dB) and the other 75 green.
Colour peakColour (int row)
{
    const auto decibels = rowDecibels (row);
    return decibels > -3.0f ? Palette::red : decibels > -12.0f ? Palette::amber : Palette::green;
}

// K-scale reading: zero at -20, -14 or -12 dBFS; amber up to +4, red above.
Colour kScaleColour (int column, int row)
{
    // column indexes this table, so it must be 0 to 2. Row 256 is -12.31 dBFS and reads 7.69, 1.69
    // and -0.31 in the three columns: red, amber and green.
    const float zeroAt[] = { -20.0f, -14.0f, -12.0f };
    const auto reading = rowDecibels (row) - zeroAt[column];
    return reading > 4.0f ? Palette::red : reading > 0.0f ? Palette::amber : Palette::green;
}

//==============================================================================
// The K-scale beside the RMS meters: three columns of 40 x 1020 (K-20, K-14, K-12); 0 dBFS at
// row 8 and -48 dBFS at row 1008 in every column, numbered in K units with the zero marked.
Image renderMeterScale()
{
    Image image (Image::RGB, 120, 1020, true);
    Graphics g (image);
    g.fillAll (Palette::face);

    // The zero points of kScaleColour with their sign dropped, in the same column order. The
    // limits of 4 and 0 below repeat its colour rule, so the two functions must change together.
    const int zeroAt[] = { 20, 14, 12 };
    const auto numbers = fonts.make (fonts.semibold, 16.0f);
    const auto zeroFont = fonts.make (fonts.bold, 19.0f);

    for (int column = 0; column < 3; ++column)
    {
        const auto x0 = 40.0f * (float) column;
        const auto k = zeroAt[column];

        for (int reading = k - 48; reading <= k; ++reading)
        {
            // k is even in each column, so both ends of the scale, k - 48 and k, still get a mark.
            if (reading % 2 != 0)
                continue;

            // For K-20 the zero lies at 8 + 20 x 1000 / 48 = 424.7; a decibel takes 20.8 rows, as
            // in the bars.
            const auto row = 8.0f + (float) (k - reading) * 1000.0f / 48.0f;
            // Negative multiples of 4 also leave 0, so this works on both sides of zero. In the
            // K-14 column the end marks, 14 and -34, stay without numbers.
            const bool labelled = reading % 4 == 0;
            const auto colour = reading > 4 ? Palette::red : reading > 0 ? Palette::amber
                              : reading == 0 ? Palette::green : Palette::label;
            const auto tick = reading == 0 ? 9.0f : labelled ? 6.0f : 3.0f;

            g.setColour (labelled ? colour : Palette::dimLabel);
            g.fillRect (x0, row - 1.0f, tick, 2.0f);
            g.fillRect (x0 + 40.0f - tick, row - 1.0f, tick, 2.0f);

            if (labelled)
            {
                auto area = Rectangle<float> (x0, row - 9.0f, 40.0f, 18.0f);
                // The box of a number on row 8 would start at 8 - 9 = -1, so it is moved down to 0
                // to stay inside the picture.
                area = area.withY (juce::jlimit (0.0f, 1020.0f - 18.0f, area.getY()));
                const auto text = reading > 0 ? "+" + String (reading) : String (reading);
                drawText (g, text, area, reading == 0 ? zeroFont : numbers, colour);
            }
        }
    }

    return image;
}

//==============================================================================
// Balance and correlation: a dark scale of 220 x 30 with centre and quarter marks, and
// indicators of 8 x 30 (correlation: green from 0 up, amber below 0, red below -0.8).
Image renderPointScale()
{
    Image image (Image::RGB, 220, 30, true);
    Graphics g (image);
    g.fillAll (Palette::slot);
    g.setColour (Palette::faceEdge);
    // Marks are 2 wide, so the last starts at 218 to end with the picture at 220.
    for (auto x : { 0, 55, 165, 218 })
    {
        g.fillRect (x, 0, 2, 6);
        g.fillRect (x, 24, 2, 6);
    }
    g.setColour (Colour (0xff3b4047));
    g.fillRect (109, 0, 2, 30);
    g.setColour (Colour (0xff1a1d20));
    // Painted after the centre mark, so it crosses over it in rows 14 and 15.
    g.fillRect (0, 14, 220, 2);
    return image;
}

Image renderIndicators (const std::initializer_list<Colour>& colours)
{
    // Frames lie side by side in list order, so three colours give a 24 x 30 picture with the
    // first at x = 0.
    Image image (Image::ARGB, 8 * (int) colours.size(), 30, true);
    Graphics g (image);
    int x = 0;
    for (auto colour : colours)
    {
        g.setColour (colour.darker (0.6f));
        g.fillRoundedRectangle ((float) x, 0.0f, 8.0f, 30.0f, 2.5f);
        g.setColour (colour);
        g.fillRoundedRectangle ((float) x + 1.0f, 1.0f, 6.0f, 28.0f, 2.0f);
        x += 8;
    }
    return image;
}

//==============================================================================
// Switches: two frames of 24 x 24, the upper one off, the lower one lit.
Image renderSwitch (Colour lit)
{
    Image image (Image::ARGB, 24, 48, true);
    Graphics g (image);

    for (int frame = 0; frame < 2; ++frame)
    {
        const auto area = Rectangle<float> (0.0f, 24.0f * (float) frame, 24.0f, 24.0f);
        g.setColour (Colour (0xff08090a));
        g.fillRoundedRectangle (area, 5.0f);
        g.setColour (Colour (0xff3a3f45));
        g.fillRoundedRectangle (area.reduced (2.0f), 4.0f);
        // The off colour goes 78 % of the way to dark grey, so the switch still hints at its lit
        // colour.
        const auto colour = frame == 1 ? lit : lit.interpolatedWith (Colour (0xff202326), 0.78f);
        g.setColour (colour);
        g.fillRoundedRectangle (area.reduced (4.0f), 3.0f);
        if (frame == 1)
        {
            // An 8 x 8 glint, moved up by 2 from the centre of the light.
            g.setColour (lit.brighter (0.6f));
            g.fillRoundedRectangle (area.reduced (8.0f).translated (0.0f, -2.0f), 2.0f);
        }
    }

    return image;
}

//==============================================================================
// The maker's buttons in the bottom bar: two frames each, the lower one while pressed.
Image renderBanner()
{
    Image image (Image::ARGB, 342, 108, true);
    Graphics g (image);
    for (int frame = 0; frame < 2; ++frame)
    {
        const auto area = Rectangle<float> (0.0f, 54.0f * (float) frame, 342.0f, 54.0f);
        const auto colour = frame == 0 ? Palette::label : Palette::white;
        g.setColour (frame == 0 ? Palette::expander : Palette::expander.brighter (0.5f));
        // 19 + 8 = 27 puts the centre of the dot at half the frame height, in line with the text.
        g.fillEllipse (12.0f, area.getY() + 19.0f, 16.0f, 16.0f);
        drawText (g, "SOLVANE", { 40.0f, area.getY(), 170.0f, 54.0f }, fonts.make (fonts.bold, 30.0f, 0.2f),
                  colour, Justification::centredLeft);
        drawText (g, "AUDIO TOOLS", { 190.0f, area.getY() + 2.0f, 150.0f, 54.0f },
                  fonts.make (fonts.semibold, 16.0f, 0.2f), frame == 0 ? Palette::dimLabel : Palette::label,
                  Justification::centredLeft);
    }
    return image;
}

Image renderSettings()
{
    Image image (Image::ARGB, 46, 108, true);
    Graphics g (image);
    for (int frame = 0; frame < 2; ++frame)
    {
        const auto cx = 23.0f;
        const auto cy = 27.0f + 54.0f * (float) frame;
        juce::Path gear;
        // Each pass adds a tooth at the top and then turns the whole path by 45 degrees, so after
        // eight passes the teeth are spread evenly. They reach in to radius 9, under the disc of
        // 12.5, which leaves no gap.
        for (int tooth = 0; tooth < 8; ++tooth)
        {
            juce::ignoreUnused (tooth);
            gear.addRectangle (-3.5f, -17.0f, 7.0f, 8.0f);
            gear.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::twoPi / 8.0f));
        }
        gear.addEllipse (-12.5f, -12.5f, 25.0f, 25.0f);
        // Moved into place last, since the rotations above turn about the origin.
        gear.applyTransform (juce::AffineTransform::translation (cx, cy));
        g.setColour (frame == 0 ? Palette::label : Palette::white);
        g.fillPath (gear);
        // The hub is painted black and not cut out, so it stays opaque over whatever lies behind
        // the button.
        g.setColour (Colour (0xff000000));
        g.fillEllipse (cx - 5.5f, cy - 5.5f, 11.0f, 11.0f);
    }
    return image;
}
} // namespace

//==============================================================================
int main (int argc, char** argv)
{
    if (argc != 3 && argc != 4)
    {
        std::cerr << "usage: vintaro-art <folder of SourceSansPro-*.otf> <output folder>\n";
        return 2;
    }

    // Has to succeed before any picture is made. A relative path counts from the working
    // directory.
    if (! fonts.load (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])))
    {
        std::cerr << "cannot read the Source Sans Pro fonts in " << argv[1] << "\n";
        return 1;
    }

    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);
    const auto shared = out.getChildFile ("Shared");
    out.createDirectory();
    shared.createDirectory();

    const auto bar = [] (int columns, int width, std::function<Colour (int, int)> colour) {
        return renderBar (columns, width, colour);
    };
    // Adapters to renderBar's (column, row) form for colours that don't depend on the column.
    const auto peak = [] (int, int row) { return peakColour (row); };
    const auto peakOff = [] (int, int row) { return unlit (peakColour (row)); };
    const auto reduction = [] (int, int) { return Palette::reduction; };
    const auto reductionOff = [] (int, int) { return unlit (Palette::reduction); };
    // Uses column 0, the K-20 zones, for the single unlit RMS picture.
    const auto rmsOff = [] (int, int row) { return unlit (kScaleColour (0, row)); };

    // The preview writes its one file and returns, leaving the editor's pictures as they are.
    // Another word in this place is ignored and the full set is drawn.
    if (argc == 4 && String (argv[3]) == "--preview")
    {
        // A mock-up of the panel with every control at rest and half way, to judge the look.
        Image preview (Image::RGB, 1040, 670, true);
        Graphics g (preview);
        g.drawImage (renderBackground(), 0, 0, 1040, 670, 0, 0, 2080, 1340);
        const Image strips[] = { renderKnobStrip (Palette::expander, false), renderKnobStrip (Palette::equaliser, true),
                                 renderKnobStrip (Palette::compressor, false), renderKnobStrip (Palette::limiter, false) };
        int n = 0;
        for (auto& knob : knobPlaces)
        {
            const auto& strip = strips[knob.x < 200 ? 0 : knob.x < 500 ? 1 : knob.x < 680 ? 2 : 3];
            // Spreads the pointers: 37 and 101 share no factor, so the 25 knobs show different
            // frames, beginning with 0, 37, 74 and 10.
            const auto frame = (n * 37) % 101;
            g.drawImage (strip, knob.x, knob.y, 72, 72, 0, frame * 144, 144, 144);
            drawText (g, n % 2 == 0 ? "Attack" : "Release", { (float) knob.x, (float) knob.y, 72.0f, 72.0f },
                      fonts.make (fonts.regular, 12.0f), Colour (0xff8a8a8a));
            drawText (g, "-12.0 dB", { (float) knob.x, (float) knob.y + 76.0f, 72.0f, 15.0f },
                      fonts.make (fonts.regular, 13.0f), Colour (0xff000000));
            ++n;
        }
        const auto on = renderBar (3, 40, kScaleColour);
        const auto peakOn = renderBar (1, 10, [] (int, int row) { return peakColour (row); });
        for (auto& meter : meterPlaces)
        {
            const auto& img = meter.width == 20 ? on : peakOn;
            // Bars are shown from picture row 300 down, about -14.4 dBFS: y = 25 + 150 = 175 and a
            // height of 350, which ends at 525.
            const auto lit = 300;
            g.drawImage (img, meter.x, meterTop + lit / 2, meter.width, (meterRows - lit) / 2, 0, lit, meter.width == 20 ? 40 : 10, meterRows - lit);
        }
        g.drawImage (renderMeterScale(), 925, 21, 20, 510, 0, 0, 40, 1020);
        const auto red = renderSwitch (Palette::red);
        for (auto xy : { std::pair<int, int> { 50, 634 }, { 50, 549 }, { 245, 629 }, { 405, 629 }, { 540, 564 }, { 710, 544 } })
            g.drawImage (red, xy.first, xy.second, 12, 12, 0, 24, 24, 24);
        g.drawImage (renderPointScale(), 880, 605, 110, 15, 0, 0, 220, 30);
        g.drawImage (renderPointScale(), 880, 625, 110, 15, 0, 0, 220, 30);
        g.drawImage (renderIndicators ({ Palette::white }), 934, 605, 4, 15, 0, 0, 8, 30);
        g.drawImage (renderIndicators ({ Palette::green, Palette::amber, Palette::red }), 960, 625, 4, 15, 0, 0, 8, 30);
        return writePng (preview, juce::File (argv[2]).getChildFile ("preview.png")) ? 0 : 1;
    }

    // &= still makes the call on its right when ok is already false, so one failed file doesn't
    // stop the rest but does give exit code 1.
    bool ok = true;
    ok &= writePng (renderBackground(), out.getChildFile ("Background.png"));
    ok &= writePng (renderAbout(), out.getChildFile ("About.png"));
    ok &= writePng (renderKnobStrip (Palette::compressor, false), out.getChildFile ("KnobComp.png"));
    ok &= writePng (renderKnobStrip (Palette::equaliser, true), out.getChildFile ("KnobEQ.png"));
    ok &= writePng (renderKnobStrip (Palette::expander, false), out.getChildFile ("KnobExp.png"));
    ok &= writePng (renderKnobStrip (Palette::limiter, false), out.getChildFile ("KnobLim.png"));
    ok &= writePng (bar (1, 40, rmsOff), out.getChildFile ("MeterLMainOff.png"));
    ok &= writePng (bar (3, 40, kScaleColour), out.getChildFile ("MeterLMainOn.png"));
    // Bar pictures are 40, 20 or 10 pixels wide per column, for meters of 20, 10 and 5 editor
    // units.
    ok &= writePng (bar (1, 20, peakOff), out.getChildFile ("MeterMPeakOff.png"));
    ok &= writePng (bar (1, 20, peak), out.getChildFile ("MeterMPeakOn.png"));
    ok &= writePng (renderIndicators ({ Palette::white }), out.getChildFile ("MeterPointBal.png"));
    ok &= writePng (renderIndicators ({ Palette::green, Palette::amber, Palette::red }), out.getChildFile ("MeterPointCorr.png"));
    ok &= writePng (renderPointScale(), out.getChildFile ("MeterPointOff.png"));
    ok &= writePng (bar (1, 10, reductionOff), out.getChildFile ("MeterSGROff.png"));
    ok &= writePng (bar (1, 10, reduction), out.getChildFile ("MeterSGROn.png"));
    ok &= writePng (bar (1, 10, peakOff), out.getChildFile ("MeterSPeakOff.png"));
    ok &= writePng (bar (1, 10, peak), out.getChildFile ("MeterSPeakOn.png"));
    ok &= writePng (renderMeterScale(), out.getChildFile ("MeterScale.png"));
    ok &= writePng (renderSwitch (Palette::red), out.getChildFile ("SwitchRed.png"));
    ok &= writePng (renderSwitch (Palette::amber), out.getChildFile ("SwitchYellow.png"));
    ok &= writePng (renderBanner(), shared.getChildFile ("banner.png"));
    ok &= writePng (renderSettings(), shared.getChildFile ("settings.png"));
    return ok ? 0 : 1;
}
