#include "About.h"

#include "EmbeddedFont.h"
#include "ResourceTables.h"

#include <cmath>

namespace SLV
{
About::About()
{
    setName ("About");
    picture.setImagePlacement (juce::RectanglePlacement::centred);
    setOpaque (true);

    picture.setImage (juce::ImageCache::getFromMemory (ProductResources::About_png, ProductResources::About_pngSize));
    addAndMakeVisible (picture);

    versionText = "VERSION " + juce::String ("3.0.0") + " BUILD " + juce::String ("332");

    // The width is measured at height 16 while the text is drawn at 14, so the label is a
    // little wider than its text.
    typeface = createEmbeddedTypeface();
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (makeEmbeddedFont (typeface, 16.0f), versionText, 0.0f, 0.0f);
    const auto width = (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth());
    const auto font = makeEmbeddedFont (typeface, 14.0f);

    versionLabel.setSize (width, (int) font.getHeight());
    versionLabel.setText (versionText, juce::dontSendNotification);
    versionLabel.setFont (font);
    addAndMakeVisible (versionLabel);

    // Every release over the panel, its picture and its label included, must reach mouseUp.
    picture.setInterceptsMouseClicks (false, false);
    versionLabel.setInterceptsMouseClicks (false, false);
}

About::~About() = default;

void About::mouseUp (const juce::MouseEvent&) { toBack(); }

void About::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xff000000)); }

void About::resized()
{
    picture.setBounds (0, 0, getWidth(), getHeight());
    versionLabel.setTopLeftPosition (getWidth() - versionLabel.getWidth() - 115, 115);
}
} // namespace SLV
