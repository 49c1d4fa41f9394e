// Draws every picture of the editor and writes them as PNG files. Re-render with
//   ninja -C <build folder> vintaro-art-render
// (or: vintaro-art <folder of the Source Sans Pro .otf files> <Resources/Images folder>).
//
// Everything is drawn with juce::Graphics in the editor's own coordinates; the big pictures are
// drawn at twice that size because the editor shows every picture at half its pixel size. The
// coordinates of controls, meters and labels below follow the product editor's layout, so the
// panel's section titles, switch labels, scales and light value areas sit under the controls.
// The colours and every printed text live in PanelArt.cpp, where the editor tests read them.
// Flat colours keep the committed PNG files small.

#include "PanelArt.h"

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

namespace Palette = PanelArt::Palette;
using PanelArt::Weight;
using PanelArt::meterTop;
using PanelArt::meterHeight;

// Main loads these fonts once, before the first render function runs. The text drawing, the
// measuring of section titles and the preview's labels all read this one object, so a picture
// rendered before the load would have no fonts to draw with.
PanelArt::Fonts fonts;

void drawText (Graphics& g, const String& text, Rectangle<float> area, const juce::Font& font, Colour colour,
               Justification justification = Justification::centred)
{
    g.setFont (font);
    g.setColour (colour);
    g.drawText (text, area, justification, false);
}

void drawTexts (Graphics& g, const std::vector<PanelArt::Text>& texts)
{
    // The texts are drawn in list order, so where two overlap the later one covers the earlier.
    for (auto& text : texts)
        PanelArt::draw (g, text, fonts);
}

// Pictures with few colours are written as palette PNG files: with one byte a pixel a whole
// knob frame fits in the compressor's window, so the frames' common parts cost almost nothing.
// Others go through the framework's PNG writer.
juce::uint32 crc32 (const juce::uint8* data, size_t size, juce::uint32 crc = 0)
{
    static juce::uint32 table[256] = {};
    // The table is filled on the first call and kept. Entry 1 serves as the "already built" mark
    // because its finished value is not zero; entry 0 could not, since it stays 0 after the build.
    if (table[1] == 0)
        for (juce::uint32 n = 0; n < 256; ++n)
        {
            auto c = n;
            // Each of the eight steps shifts one bit out and mixes in the polynomial when that bit
            // was 1. For n = 128, seven plain shifts leave 1, and the eighth gives table[128] =
            // 0xedb88320.
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }

    // The value is inverted here and again on return. With the default of 0 the sum starts from
    // all ones; passing an earlier result undoes its final inversion, so a checksum can be
    // continued over a second piece of data.
    crc = ~crc;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
    return ~crc;
}

void writeChunk (juce::OutputStream& out, const char* type, const juce::MemoryBlock& body)
{
    // The type's four letters go into the same block as the body because the checksum covers both,
    // while the length written first counts the body alone. An empty body, as for IEND, gives
    // length 0 and a checksum of the four letters.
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
    // Pixels are counted by their full ARGB value, so the same red, green and blue at two alpha
    // levels make two entries. writePalettePng looks pixels up by the same value, so both must
    // read them in the same way.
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

    // On return this map has an entry for each colour of the image: the first 256 get a slot of
    // their own here, the others are added by the loop further down. That is why writePalettePng
    // can use at() without a fallback, and why an index fits in one byte.
    std::map<juce::uint32, int> indexOf;
    for (size_t i = 0; i < byFrequency.size() && i < 256; ++i)
    {
        indexOf[byFrequency[i].second] = (int) i;
        palette.push_back (juce::PixelARGB (Colour (byFrequency[i].second).getAlpha(), Colour (byFrequency[i].second).getRed(), Colour (byFrequency[i].second).getGreen(), Colour (byFrequency[i].second).getBlue()));
    }

    const auto distance = [] (Colour a, Colour b) {
        // The channels are widened to int before the subtraction, so a negative difference squares
        // correctly. The sum of four squares is at most 4 * 255 * 255 = 260100; no root is needed
        // because distances are only compared with each other.
        const auto d = [] (juce::uint8 p, juce::uint8 q) { return ((int) p - (int) q) * ((int) p - (int) q); };
        return d (a.getAlpha(), b.getAlpha()) + d (a.getRed(), b.getRed()) + d (a.getGreen(), b.getGreen())
             + d (a.getBlue(), b.getBlue());
    };

    // This loop does nothing for an image of 256 colours or fewer. Otherwise the palette is full,
    // and slot j holds byFrequency[j], so comparing against that list is comparing against the
    // palette. The strict comparison keeps the lower slot on a tie, which is the more frequent
    // colour.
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

void writePalettePng (const Image& image, juce::OutputStream& out)
{
    const Image::BitmapData pixels (image, Image::BitmapData::readOnly);
    std::vector<juce::PixelARGB> palette;
    const auto indexOf = choosePalette (pixels, image.getWidth(), image.getHeight(), palette);
    juce::MemoryBlock rows;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        // PNG expects a filter byte before each row, and 0 means the row is stored unfiltered. A
        // row therefore takes its width plus one byte: the 2080 x 1340 background gives 1340 *
        // 2081 = 2788540 bytes before compression.
        rows.append ("\0", 1);
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto index = (juce::uint8) indexOf.at (pixels.getPixelColour (x, y).getARGB());
            rows.append (&index, 1);
        }
    }

    juce::MemoryBlock header, plte, trns, idat;
    {
        // A MemoryOutputStream may over-allocate its block and trims it to the written size when
        // it is destroyed. The braces end the stream's life here, so the header has its exact
        // length by the time writeChunk reads it.
        juce::MemoryOutputStream h (header, false);
        h.writeIntBigEndian (image.getWidth());
        h.writeIntBigEndian (image.getHeight());
        // Eight bits per sample and colour type 3, a palette index per pixel, then the standard
        // compression and filter methods and no interlacing. The row loop above writes exactly
        // this layout, so the two must change together.
        const juce::uint8 rest[] = { 8, 3, 0, 0, 0 };
        h.write (rest, sizeof (rest));
    }
    // Both blocks follow the palette's order, because a pixel's index selects the colour at three
    // times that offset in one and the alpha at that offset in the other.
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
        // The compressor is declared after the stream it writes to, so it is destroyed first: it
        // flushes the end of the compressed data, and only then does the memory stream trim idat.
        // Its default window setting produces the zlib format that PNG requires.
        juce::GZIPCompressorOutputStream zip (compressed, 9);
        zip.write (rows.getData(), rows.getSize());
    }

    const juce::uint8 signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    out.write (signature, sizeof (signature));
    // The order matters to PNG readers: header first, palette before transparency, both before the
    // pixel data, and the empty end chunk last.
    writeChunk (out, "IHDR", header);
    writeChunk (out, "PLTE", plte);
    // An image without an alpha channel has only opaque colours, so the alpha list would add bytes
    // and no information.
    if (image.hasAlphaChannel())
        writeChunk (out, "tRNS", trns);
    writeChunk (out, "IDAT", idat);
    writeChunk (out, "IEND", {});
}

bool writePng (const Image& image, const juce::File& file)
{
    // The picture is encoded completely in memory before the file is touched. The inner braces
    // destroy the stream first, so that encoded has its final size when it is written and
    // reported.
    juce::MemoryBlock encoded;
    {
        juce::MemoryOutputStream stream (encoded, false);
        writePalettePng (image, stream);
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
struct KnobPlace { int x, y; };

// Each place is the top left corner of a 72 x 72 knob, half the size of a film strip frame. The
// background puts a recess and a value area at each one, and the preview chooses a knob's colour
// from x alone, so moving a column past 200, 500 or 680 also means changing the choice there.
const KnobPlace knobPlaces[] = {
    { 39, 29 }, { 39, 164 }, { 39, 299 }, { 39, 429 },
    { 214, 29 }, { 214, 129 }, { 214, 229 }, { 214, 329 }, { 214, 429 }, { 214, 529 },
    { 374, 29 }, { 374, 129 }, { 374, 229 }, { 374, 329 }, { 374, 429 }, { 374, 529 },
    { 529, 29 }, { 529, 129 }, { 529, 229 }, { 529, 329 }, { 529, 429 },
    { 699, 29 }, { 699, 164 }, { 699, 299 }, { 699, 429 },
};

struct MeterPlace { int x, width; };

// The width also tells the preview which picture to use: 20 selects the K-scale bar, any other
// width the peak bar.
const MeterPlace meterPlaces[] = {
    { 135, 5 }, { 145, 5 }, { 165, 5 },
    { 475, 5 }, { 485, 5 },
    { 625, 5 }, { 635, 5 }, { 655, 5 },
    { 795, 5 }, { 805, 5 }, { 825, 5 },
    { 890, 10 }, { 905, 20 }, { 945, 20 }, { 970, 10 },
};

// The ticks of a meter scale; its numbers are among the panel's texts.
void drawScaleTicks (Graphics& g, const PanelArt::Scale& scale)
{
    // The small margin on the end value keeps the last tick when repeated float additions land
    // slightly above it.
    for (float v = scale.first; v <= scale.last + 0.001f; v += scale.tickStep)
    {
        const auto y = scale.yOf (v);
        // The offset is for values that fall just short of a label step. With a step of 10 and a
        // distance of 9.9999, the plain remainder would be 9.9999 and the tick unlabelled; with
        // the offset it is about 0.0009, below the 0.01 limit.
        const bool labelled = std::fmod (v - scale.first + 0.001f, scale.labelStep) < 0.01f;
        const auto length = labelled ? 3.0f : 1.5f;
        g.setColour (labelled ? Palette::label : Palette::dimLabel);
        // Ticks on the right end at the scale's right edge and grow leftwards, the others start at
        // its left edge. Half a pixel is taken from y so that the one-pixel line is centred on its
        // value.
        g.fillRect (scale.ticksOnRight ? scale.right - length : scale.left, y - 0.5f, length, 1.0f);
    }
}

void drawLightArea (Graphics& g, Rectangle<float> area)
{
    // The edge colour fills the whole area and the light colour covers all but its outer half
    // pixel, which is one image pixel at the double scale used by the background.
    g.setColour (Palette::lightEdge);
    g.fillRoundedRectangle (area, 2.5f);
    g.setColour (Palette::lightArea);
    g.fillRoundedRectangle (area.reduced (0.5f), 2.0f);
}

//==============================================================================
Image renderBackground()
{
    Image image (Image::RGB, 2080, 1340, true);
    Graphics g (image);
    // From here on, coordinates are editor pixels: the 2080 x 1340 image is addressed as 1040 x
    // 670. The transform has to be set before the first shape is drawn.
    g.addTransform (juce::AffineTransform::scale (2.0f));

    g.fillAll (Palette::panel);
    const auto texts = PanelArt::backgroundTexts();

    const auto sections = PanelArt::sectionAreas();

    // Section i takes its title and colour from texts[i], so backgroundTexts must start with one
    // title per section, in the order of sectionAreas.
    for (size_t i = 0; i < sections.size(); ++i)
    {
        const auto& area = sections[i];
        g.setColour (Palette::faceEdge);
        g.fillRoundedRectangle (area, 6.0f);
        g.setColour (Palette::face);
        g.fillRoundedRectangle (area.reduced (1.0f), 5.0f);

        // A short rule each side of the section's title (the first texts are the titles).
        const auto title = PanelArt::inkBounds (texts[i], fonts);
        g.setColour (texts[i].colour.withAlpha (0.55f));
        // Each rule is 6 wide and stands 4 away from the title's ink. For ink from 100 to 160 the
        // left one covers 90 to 96 and the right one 164 to 170.
        g.fillRect (title.getX() - 10.0f, 13.0f, 6.0f, 1.0f);
        g.fillRect (title.getRight() + 4.0f, 13.0f, 6.0f, 1.0f);
    }

    // A recess under each knob and the light area under its value box.
    for (auto& knob : knobPlaces)
    {
        // The recess is one pixel inside the 72 x 72 knob on each side. The value area starts 76
        // below the knob's top, leaving 4 pixels beneath the knob. Both are painted after the
        // section faces, which would otherwise cover them.
        g.setColour (Palette::panel.withAlpha (0.6f));
        g.fillEllipse ((float) knob.x + 1.0f, (float) knob.y + 1.0f, 70.0f, 70.0f);
        drawLightArea (g, { (float) knob.x + 3.0f, (float) knob.y + 76.0f, 66.0f, 15.0f });
    }

    for (auto& meter : meterPlaces)
    {
        g.setColour (Palette::slot);
        // The slot reaches one pixel beyond the meter on each side, so a dark border remains
        // visible around the bar.
        g.fillRect ((float) meter.x - 1.0f, (float) meterTop - 1.0f, (float) meter.width + 2.0f, (float) meterHeight + 2.0f);
    }

    // The RMS scale picture sits between the RMS meters; give it a slot too.
    g.setColour (Palette::slot);
    // One pixel larger on each side than a column of the scale picture at half size, which is 20 x
    // 510 and is placed at (925, 21) in the preview.
    g.fillRect (924.0f, 20.0f, 22.0f, 512.0f);

    for (auto& scale : PanelArt::meterScales())
        drawScaleTicks (g, scale);

    // Output: light areas under the four value labels and the meter-scale drop-down.
    for (auto x : { 875.0f, 905.0f, 940.0f, 970.0f })
        drawLightArea (g, { x, 535.0f, 25.0f, 15.0f });
    drawLightArea (g, { 875.0f, 560.0f, 120.0f, 15.0f });

    // The texts come last because the faces, slots and light areas are opaque and would hide
    // anything printed beneath them.
    drawTexts (g, texts);
    return image;
}

//==============================================================================
Image renderAbout()
{
    Image image (Image::RGB, 2080, 1340, true);
    Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (2.0f));

    g.fillAll (Palette::aboutPanel);

    // A dark plate for the version line, which the about panel writes in white at (830, 35).
    g.setColour (Palette::faceEdge);
    g.fillRoundedRectangle (818.0f, 28.0f, 206.0f, 28.0f, 5.0f);
    g.setColour (Palette::slot);
    g.fillRoundedRectangle (819.0f, 29.0f, 204.0f, 26.0f, 4.0f);

    // A tinted box under each stage's name.
    const Colour accents[] = { Palette::expander, Palette::equaliser, Palette::compressor, Palette::limiter, Palette::output };
    // Accent i belongs to box i, so this list must keep the order in which stageBox numbers the
    // stages.
    for (int i = 0; i < 5; ++i)
    {
        const auto area = PanelArt::stageBox (i);
        g.setColour (accents[i].withAlpha (0.16f));
        g.fillRoundedRectangle (area, 4.0f);
        g.setColour (accents[i]);
        // The outline is moved in by half its width, which keeps the whole stroke inside the box.
        g.drawRoundedRectangle (area.reduced (0.5f), 4.0f, 1.0f);
    }

    drawTexts (g, PanelArt::aboutTexts());
    return image;
}

//==============================================================================
// Knob film strip: 101 frames of 144 x 144, the pointer turning from -135 to +135 degrees, a
// value arc in the section's colour (from the centre for the equaliser's gains), and a dark cap
// in the middle on which the knob's grey caption reads.
Image renderKnobStrip (Colour accent, bool fromCentre)
{
    constexpr int size = 144;
    constexpr int frames = 101;
    Image image (Image::ARGB, size, size * frames, true);
    Graphics g (image);

    // Angles run clockwise from the top, as addCentredArc measures them, so 0 is the knob's middle
    // position.
    const auto startAngle = juce::degreesToRadians (-135.0f);
    const auto endAngle = juce::degreesToRadians (135.0f);

    for (int frame = 0; frame < frames; ++frame)
    {
        const auto cx = 72.0f;
        const auto cy = 72.0f + (float) (frame * size);
        // Dividing by 100 rather than 101 makes the last frame reach the end stop. Frame 0 stands
        // at -135 degrees, frame 25 at -135 + 0.25 * 270 = -67.5, frame 50 at 0 and frame 100 at
        // +135.
        const auto position = (float) frame / (float) (frames - 1);
        const auto angle = startAngle + position * (endAngle - startAngle);
        const auto strokeStyle = juce::PathStrokeType (6.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);

        juce::Path track;
        // With radius 64 and a stroke of 6 the ring covers radii 61 to 67. That stays within the
        // 72 available, so nothing spills into the neighbouring frames of the strip.
        track.addCentredArc (cx, cy, 64.0f, 64.0f, 0.0f, startAngle, endAngle, true);
        g.setColour (Colour (0xff0c0d0f));
        g.strokePath (track, strokeStyle);

        const auto arcFrom = fromCentre ? 0.0f : startAngle;
        // An arc of no length is left out: frame 0 when the arc starts at the left stop, frame 50
        // when it starts at the centre. From the centre, lower frames draw the arc anticlockwise.
        if (std::abs (angle - arcFrom) > 0.001f)
        {
            juce::Path arc;
            arc.addCentredArc (cx, cy, 64.0f, 64.0f, 0.0f, arcFrom, angle, true);
            g.setColour (accent);
            g.strokePath (arc, strokeStyle);
        }

        // Three nested discs: a rim of radius 55, the body at 53.5 and the dark cap at 43. Each
        // covers the middle of the one before, so the order cannot be changed.
        g.setColour (Colour (0xff454a51));
        g.fillEllipse (cx - 55.0f, cy - 55.0f, 110.0f, 110.0f);
        g.setColour (Colour (0xff30343a));
        g.fillEllipse (cx - 53.5f, cy - 53.5f, 107.0f, 107.0f);
        g.setColour (Colour (0xff17191c));
        g.fillEllipse (cx - 43.0f, cy - 43.0f, 86.0f, 86.0f);

        const auto sine = std::sin (angle);
        const auto cosine = std::cos (angle);
        // The pointer runs from radius 44 to 53, in the ring between cap and body edge, so it does
        // not cross the caption. Sine gives x and minus cosine gives y because y grows downwards:
        // at +135 degrees its tip is about 37.5 right of and 37.5 below the centre.
        juce::Line<float> pointer (cx + 44.0f * sine, cy - 44.0f * cosine, cx + 53.0f * sine, cy - 53.0f * cosine);
        g.setColour (Palette::white);
        g.drawLine (pointer, 5.0f);
    }

    return image;
}

//==============================================================================
// Bar meters: LED segments of 10 rows (8 lit, 2 dark), row 0 at 0 dBFS and row 1000 at -48 dBFS.
constexpr int meterRows = 1000;
constexpr int segmentRows = 10;
constexpr int litRows = 8;

// The level at the middle of a row, hence the added half: row 0 is -0.024 dB and row 999 is
// -47.976 dB. One row spans 0.048 dB and a segment of ten rows 0.48 dB.
float rowDecibels (int row) { return -48.0f * ((float) row + 0.5f) / (float) meterRows; }

// Keeps 16 percent of the lit colour over the slot colour, so an unlit bar still shows its colour
// zones.
Colour unlit (Colour lit) { return lit.interpolatedWith (Palette::slot, 0.84f); }

Image renderBar (int columns, int columnWidth, const std::function<Colour (int column, int row)>& colourOf)
{
    Image image (Image::RGB, columns * columnWidth, meterRows, true);
    Graphics g (image);
    g.fillAll (Palette::slot);

    for (int column = 0; column < columns; ++column)
        for (int segment = 0; segment < meterRows / segmentRows; ++segment)
        {
            // The two dark rows come first in each segment: segment 0 is lit in rows 2 to 9. Its
            // colour is asked for once, at row 6, so a colour limit falls between segments and
            // does not split one.
            const auto top = segment * segmentRows + (segmentRows - litRows);
            g.setColour (colourOf (column, top + litRows / 2));
            g.fillRect (column * columnWidth, top, columnWidth, litRows);
        }

    return image;
}

Colour peakColour (int row)
{
    const auto decibels = rowDecibels (row);
    // The tests are strict. With renderBar's sampling rows, segment 5 (row 56, -2.712 dB) is the
    // last red one and segment 6 (row 66, -3.192 dB) the first amber one.
    return decibels > -3.0f ? Palette::red : decibels > -12.0f ? Palette::amber : Palette::green;
}

// K-scale reading: zero at -20, -14 or -12 dBFS; amber up to +4, red above.
Colour kScaleColour (int column, int row)
{
    // Column must be 0, 1 or 2, so a bar coloured by this function can have at most three columns.
    // In column 0, row 326 is -15.672 dBFS, a reading of 4.328 and red; row 336 reads 3.848 and is
    // amber.
    const float zeroAt[] = { -20.0f, -14.0f, -12.0f };
    const auto reading = rowDecibels (row) - zeroAt[column];
    return reading > 4.0f ? Palette::red : reading > 0.0f ? Palette::amber : Palette::green;
}

//==============================================================================
// The K-scale beside the RMS meters: three columns of 40 x 1020 (K-20, K-14, K-12); 0 dBFS at
// row 8 and -48 dBFS at row 1008 in every column, numbered every 4 K units with the zero marked.
Image renderMeterScale()
{
    Image image (Image::RGB, 120, 1020, true);
    Graphics g (image);
    g.fillAll (Palette::face);
    g.addTransform (juce::AffineTransform::scale (2.0f));

    const int zeroAt[] = { 20, 14, 12 };

    for (int column = 0; column < 3; ++column)
    {
        const auto x0 = 20.0f * (float) column;
        const auto k = zeroAt[column];

        // Each column covers 48 units ending at its own top reading: -28 to 20, -34 to 14 and -36
        // to 12. The three tops are even, so steps of 2 meet the zero and the multiples of 4
        // exactly.
        for (int reading = k - 48; reading <= k; reading += 2)
        {
            // In half-size units, 48 dB span 500 and the top margin is 4. Zero in the first column
            // lies at 4 + 20 * 500 / 48 = 212.33, which is about pixel row 424.7.
            const auto y = 4.0f + (float) (k - reading) * 500.0f / 48.0f;
            const bool labelled = reading % 4 == 0;
            const auto colour = reading > 4 ? Palette::red : reading > 0 ? Palette::amber
                              : reading == 0 ? Palette::green : Palette::label;
            const auto tick = reading == 0 ? 4.5f : labelled ? 2.0f : 1.5f;

            g.setColour (labelled ? colour : Palette::dimLabel);
            // The tick is repeated at both edges of the 20-wide column, leaving the middle free
            // for the numbers.
            g.fillRect (x0, y - 0.5f, tick, 1.0f);
            g.fillRect (x0 + 20.0f - tick, y - 0.5f, tick, 1.0f);
        }

        drawTexts (g, PanelArt::meterScaleTexts (column));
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
    // The marks are 2 pixels wide, so the last starts at 218 to end at the 220-pixel edge. The
    // centre line at 109 is equally wide and lies exactly in the middle.
    for (auto x : { 0, 55, 165, 218 })
    {
        g.fillRect (x, 0, 2, 6);
        g.fillRect (x, 24, 2, 6);
    }
    g.setColour (Colour (0xff3b4047));
    g.fillRect (109, 0, 2, 30);
    g.setColour (Colour (0xff1a1d20));
    g.fillRect (0, 14, 220, 2);
    return image;
}

Image renderIndicators (const std::initializer_list<Colour>& colours)
{
    // One 8-pixel cell per colour, side by side in list order, so a cell's position is the only
    // thing that identifies its state. Reordering the list changes which state each cell shows.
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
        // The off frame keeps 22 percent of the lit colour, so the switch's colour is recognisable
        // before it is on.
        const auto colour = frame == 1 ? lit : lit.interpolatedWith (Colour (0xff202326), 0.78f);
        g.setColour (colour);
        g.fillRoundedRectangle (area.reduced (4.0f), 3.0f);
        if (frame == 1)
        {
            g.setColour (lit.brighter (0.6f));
            // A highlight of 8 x 8 pixels, raised by 2 from the centre, appears in the lit frame
            // only.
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
    g.addTransform (juce::AffineTransform::scale (2.0f));
    for (int frame = 0; frame < 2; ++frame)
    {
        // Frames are 27 units high here because of the double scale, which makes 54 pixels each in
        // the 108-pixel image.
        const auto top = 27.0f * (float) frame;
        g.setColour (frame == 0 ? Palette::expander : Palette::expander.brighter (0.5f));
        g.fillEllipse (6.0f, top + 9.5f, 8.0f, 8.0f);

        // Restores the transform at the end of each pass, so the shift applies to this frame's
        // texts alone. The dot above is drawn before the shift and therefore adds top itself.
        Graphics::ScopedSaveState state (g);
        g.addTransform (juce::AffineTransform::translation (0.0f, top));
        drawTexts (g, PanelArt::bannerTexts (frame));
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
        for (int tooth = 0; tooth < 8; ++tooth)
        {
            juce::ignoreUnused (tooth);
            // A tooth is added at the top and then the whole path so far is turned by 45 degrees;
            // after eight passes the teeth stand evenly round the circle. This works only while
            // the gear is centred on the origin, so the move to (cx, cy) comes after the loop.
            // Each tooth reaches in to radius 9, overlapping the disc of 12.5.
            gear.addRectangle (-3.5f, -17.0f, 7.0f, 8.0f);
            gear.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::twoPi / 8.0f));
        }
        gear.addEllipse (-12.5f, -12.5f, 25.0f, 25.0f);
        gear.applyTransform (juce::AffineTransform::translation (cx, cy));
        g.setColour (frame == 0 ? Palette::label : Palette::white);
        g.fillPath (gear);
        // The hub is painted opaque black; it is not a transparent hole in the gear.
        g.setColour (Colour (0xff000000));
        g.fillEllipse (cx - 5.5f, cy - 5.5f, 11.0f, 11.0f);
    }
    return image;
}
} // namespace

//==============================================================================
int main (int argc, char** argv)
{
    // The exit code is 2 for a wrong number of arguments and 1 when the fonts cannot be read or a
    // picture cannot be written. A fourth argument other than --preview is accepted and has no
    // effect.
    if (argc != 3 && argc != 4)
    {
        std::cerr << "usage: vintaro-art <folder of SourceSansPro-*.otf> <output folder>\n";
        return 2;
    }

    if (! fonts.load (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])))
    {
        std::cerr << "cannot read the Source Sans Pro fonts in " << argv[1] << "\n";
        return 1;
    }

    // A relative folder is resolved against the working directory, and an absolute one is used as
    // it is.
    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);
    const auto shared = out.getChildFile ("Shared");
    out.createDirectory();
    shared.createDirectory();

    const auto bar = [] (int columns, int width, std::function<Colour (int, int)> colour) {
        return renderBar (columns, width, colour);
    };
    const auto peak = [] (int, int row) { return peakColour (row); };
    const auto peakOff = [] (int, int row) { return unlit (peakColour (row)); };
    const auto reduction = [] (int, int) { return Palette::reduction; };
    const auto reductionOff = [] (int, int) { return unlit (Palette::reduction); };
    // The unlit RMS bar uses the colours of column 0 whatever column is asked for, which is why
    // its picture has one column while the lit one has three.
    const auto rmsOff = [] (int, int row) { return unlit (kScaleColour (0, row)); };

    if (argc == 4 && String (argv[3]) == "--preview")
    {
        // A mock-up of the panel with every control at rest and half way, to judge the look.
        Image preview (Image::RGB, 1040, 670, true);
        Graphics g (preview);
        g.drawImage (renderBackground(), 0, 0, 1040, 670, 0, 0, 2080, 1340);
        // Each strip holds 101 frames, so the four are rendered once here and then shared by the
        // knobs.
        const Image strips[] = { renderKnobStrip (Palette::expander, false), renderKnobStrip (Palette::equaliser, true),
                                 renderKnobStrip (Palette::compressor, false), renderKnobStrip (Palette::limiter, false) };
        int n = 0;
        for (auto& knob : knobPlaces)
        {
            const auto& strip = strips[knob.x < 200 ? 0 : knob.x < 500 ? 1 : knob.x < 680 ? 2 : 3];
            // Steps of 37 modulo 101 scatter the knob positions: 0, 37, 74, 10 and so on. The 25
            // knobs all get different frames because 101 is prime.
            const auto frame = (n * 37) % 101;
            g.drawImage (strip, knob.x, knob.y, 72, 72, 0, frame * 144, 144, 144);
            drawText (g, n % 2 == 0 ? "Attack" : "Release", { (float) knob.x, (float) knob.y, 72.0f, 72.0f },
                      fonts.make (Weight::regular, 12.0f), Colour (0xff8a8a8a));
            drawText (g, "-12.0 dB", { (float) knob.x, (float) knob.y + 76.0f, 72.0f, 15.0f },
                      fonts.make (Weight::regular, 13.0f), Colour (0xff000000));
            ++n;
        }
        const auto on = renderBar (3, 40, kScaleColour);
        const auto peakOn = renderBar (1, 10, [] (int, int row) { return peakColour (row); });
        for (auto& meter : meterPlaces)
        {
            const auto& img = meter.width == 20 ? on : peakOn;
            const auto lit = 300;
            // Source and target are cut by the same amount, 300 picture rows and 150 editor
            // pixels, so the colours stay at their proper height and the bar appears lit from
            // there down to its end. For the wide meters, the 40 source pixels are the first
            // K-scale column.
            g.drawImage (img, meter.x, meterTop + lit / 2, meter.width, (meterRows - lit) / 2, 0, lit, meter.width == 20 ? 40 : 10, meterRows - lit);
        }
        g.drawImage (renderMeterScale(), 925, 21, 20, 510, 0, 0, 40, 1020);
        const auto red = renderSwitch (Palette::red);
        // Reading from row 24 of the switch picture selects its lower frame, the lit one.
        for (auto xy : { std::pair<int, int> { 50, 634 }, { 50, 549 }, { 245, 629 }, { 405, 629 }, { 540, 564 }, { 710, 544 } })
            g.drawImage (red, xy.first, xy.second, 12, 12, 0, 24, 24, 24);
        g.drawImage (renderPointScale(), 880, 605, 110, 15, 0, 0, 220, 30);
        g.drawImage (renderPointScale(), 880, 625, 110, 15, 0, 0, 220, 30);
        g.drawImage (renderIndicators ({ Palette::white }), 934, 605, 4, 15, 0, 0, 8, 30);
        g.drawImage (renderIndicators ({ Palette::green, Palette::amber, Palette::red }), 960, 625, 4, 15, 0, 0, 8, 30);
        return writePng (preview, juce::File (argv[2]).getChildFile ("preview.png")) ? 0 : 1;
    }

    // The &= evaluates each writePng call even after a failure, so one unwritable file does not
    // stop the rest, and the exit code still reports it.
    bool ok = true;
    ok &= writePng (renderBackground(), out.getChildFile ("Background.png"));
    ok &= writePng (renderAbout(), out.getChildFile ("About.png"));
    ok &= writePng (renderKnobStrip (Palette::compressor, false), out.getChildFile ("KnobComp.png"));
    ok &= writePng (renderKnobStrip (Palette::equaliser, true), out.getChildFile ("KnobEQ.png"));
    ok &= writePng (renderKnobStrip (Palette::expander, false), out.getChildFile ("KnobExp.png"));
    ok &= writePng (renderKnobStrip (Palette::limiter, false), out.getChildFile ("KnobLim.png"));
    ok &= writePng (bar (1, 40, rmsOff), out.getChildFile ("MeterLMainOff.png"));
    ok &= writePng (bar (3, 40, kScaleColour), out.getChildFile ("MeterLMainOn.png"));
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
