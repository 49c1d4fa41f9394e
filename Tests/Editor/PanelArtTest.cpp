// The panel's small print, as the art program prints it into the committed pictures: every text
// has capitals at least 6 pixels high at 100 %, a colour with a contrast of at least 4.5 : 1
// against the flat colour behind it, room for every character, and keeps clear of the controls
// and of the other texts; and the committed pictures show the texts as the art program draws
// them now (a picture left over from an older layout fails).
#include "EditorTestHost.h"

#include "EditorImages.h"
#include "PanelArt.h"
#include "ProductLayout.h"

namespace
{
using PanelArt::Text;

const PanelArt::Fonts& artFonts()
{
    static PanelArt::Fonts fonts;
    static const bool loaded = fonts.load (juce::File (VINTARO_ART_FONT_DIR));
    EXPECT_TRUE (loaded) << "Source Sans Pro is missing in " << VINTARO_ART_FONT_DIR << " (run Tools/install-deps.sh)";
    return fonts;
}

/** A picture and its texts; offset is where the texts' origin lies in the picture at 100 %. */
struct Picture
{
    const char* name;
    juce::Image image;
    std::vector<Text> texts;
    juce::Point<float> offset;
};

std::vector<Picture> pictures()
{
    std::vector<Picture> result {
        { "Background.png", SLV::productImage ("Background_png"), PanelArt::backgroundTexts(), {} },
        { "About.png", SLV::productImage ("About_png"), PanelArt::aboutTexts(), {} },
    };
    for (int column = 0; column < 3; ++column)
        result.push_back ({ "MeterScale.png", SLV::productImage ("MeterScale_png"), PanelArt::meterScaleTexts (column), {} });
    for (int frame = 0; frame < 2; ++frame)
        result.push_back ({ "banner.png", SLV::sharedImage ("banner_png"), PanelArt::bannerTexts (frame), { 0.0f, 27.0f * (float) frame } });
    return result;
}

juce::String describe (const Text& text) { return "\"" + text.text + "\" in " + text.area.toString(); }

TEST (PanelSmallPrint, LargeEnoughAndInAColourThatStandsOutFromThePanel)
{
    const auto& fonts = artFonts();
    int count = 0;

    for (auto& picture : pictures())
        for (auto& text : picture.texts)
        {
            SCOPED_TRACE (juce::String (picture.name) + ": " + describe (text));
            EXPECT_GE (PanelArt::capitalHeight (text, fonts), 6.0f);
            EXPECT_GE (PanelArt::contrastRatio (text.colour, text.background), 4.5)
                << text.colour.toString() << " on " << text.background.toString();
            EXPECT_TRUE (PanelArt::fitsWidth (text, fonts)) << "characters would be cut";

            const auto ink = PanelArt::inkBounds (text, fonts);
            EXPECT_FALSE (ink.isEmpty());
            EXPECT_TRUE (text.area.expanded (0.05f).contains (ink)) << "ink " << ink.toString();
            ++count;
        }

    // The section titles, switch names, meter captions and the numbers of every scale.
    EXPECT_GT (count, 150);
}

TEST (PanelSmallPrint, KeepsClearOfTheControlsAndOfOtherTexts)
{
    const auto& fonts = artFonts();
    const auto texts = PanelArt::backgroundTexts();
    std::vector<juce::Rectangle<float>> inks;
    for (auto& text : texts)
        inks.push_back (PanelArt::inkBounds (text, fonts));

    for (size_t i = 0; i < texts.size(); ++i)
    {
        SCOPED_TRACE (describe (texts[i]));

        for (auto& element : SLV::ProductLayout::elements())
            EXPECT_FALSE (element.getBounds().toFloat().intersects (inks[i]))
                << "over the control at " << element.getBounds().toString();

        // At least a pixel between two texts.
        for (size_t j = i + 1; j < texts.size(); ++j)
            EXPECT_FALSE (inks[i].expanded (0.5f).intersects (inks[j].expanded (0.5f))) << "touches " << describe (texts[j]);
    }

    // The K-scale's numbers stay apart in each column of the scale picture.
    for (int column = 0; column < 3; ++column)
    {
        const auto numbers = PanelArt::meterScaleTexts (column);
        for (size_t i = 0; i + 1 < numbers.size(); ++i)
            EXPECT_FALSE (PanelArt::inkBounds (numbers[i], fonts).expanded (0.5f)
                              .intersects (PanelArt::inkBounds (numbers[i + 1], fonts).expanded (0.5f)))
                << describe (numbers[i]);
    }
}

TEST (PanelSmallPrint, CommittedPicturesShowTheTextsAsTheArtProgramDrawsThem)
{
    const auto& fonts = artFonts();

    for (auto& picture : pictures())
    {
        ASSERT_TRUE (picture.image.isValid()) << picture.name;
        const juce::Image::BitmapData committed (picture.image, juce::Image::BitmapData::readOnly);

        for (auto& text : picture.texts)
        {
            SCOPED_TRACE (juce::String (picture.name) + ": " + describe (text));

            // The text alone on its flat colour, at the picture's pixel size (twice 100 %).
            const auto box = ((PanelArt::inkBounds (text, fonts).expanded (1.0f) + picture.offset) * 2.0f)
                                 .getSmallestIntegerContainer()
                                 .getIntersection (picture.image.getBounds());
            juce::Image alone (juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
            {
                juce::Graphics g (alone);
                g.fillAll (text.background);
                g.addTransform (juce::AffineTransform::translation (picture.offset)
                                    .scaled (2.0f)
                                    .translated ((float) -box.getX(), (float) -box.getY()));
                PanelArt::draw (g, text, fonts);
            }

            double difference = 0.0;
            for (int y = 0; y < box.getHeight(); ++y)
                for (int x = 0; x < box.getWidth(); ++x)
                {
                    const auto a = alone.getPixelAt (x, y);
                    const auto b = text.background.overlaidWith (committed.getPixelColour (box.getX() + x, box.getY() + y));
                    difference += std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
                                + std::abs (a.getBlue() - b.getBlue());
                }

            // The committed pictures keep at most 256 colours, which moves some edge pixels a little.
            EXPECT_LT (difference / (3.0 * box.getWidth() * box.getHeight()), 4.0);
        }
    }
}
} // namespace
