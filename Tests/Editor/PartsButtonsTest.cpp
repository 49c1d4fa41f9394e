// The image button, the invisible hotspot, the About panel and the preset box.
#include "Parts/About.h"
#include "Parts/ImageButton.h"
#include "PartsTestSupport.h"
#include "Parts/PresetManager.h"
#include "ResourceTables.h"

#include <cmath>

namespace
{
// Bounding box of the pixels with any alpha. On a canvas that starts transparent, an empty
// rectangle therefore means that nothing at all was painted.
juce::Rectangle<int> inkOf (const juce::Image& image)
{
    return PartsTest::boundsOfPixels (image, [] (juce::Colour c) { return c.getAlpha() > 0; });
}
} // namespace

TEST (PartsImageButton, ShowsTheTopFrameUpAndTheSecondWhileHeld)
{
    SLV::ImageButton button;
    EXPECT_EQ (button.getName(), "ImageButton");
    // The strip is 46 x 108 pixels, two frames of 46 x 54 on top of each other. The button is half
    // a frame in each direction, so the drawing has to scale as well as pick the frame.
    button.setImage (PartsTest::makeStrip (46, 54, 2), 2);
    button.setBounds (994, 671, 23, 27);
    EXPECT_EQ (button.frameWidth, 46);
    EXPECT_EQ (button.frameHeight, 54);

    // All four state pairs are tried because the highlight must not matter: only the second flag
    // selects the lower frame.
    for (auto [highlighted, down] : { std::pair<bool, bool> { false, false }, { true, false }, { false, true }, { true, true } })
    {
        SCOPED_TRACE (juce::String ((int) highlighted) + " " + juce::String ((int) down));
        juce::Image image (juce::Image::ARGB, 23, 27, true);
        {
            // The inner scope ends the graphics context before any pixel of the image is read.
            juce::Graphics g (image);
            button.paintButton (g, highlighted, down);
        }
        const auto expected = PartsTest::frameColour (down ? 1 : 0);
        // Points one pixel in from two opposite corners, plus the middle, show that the frame is
        // stretched over the whole button. A frame drawn unscaled or offset would miss one of them
        // or show the wrong colour.
        for (auto point : { juce::Point<int> (1, 1), juce::Point<int> (11, 13), juce::Point<int> (21, 25) })
            EXPECT_TRUE (PartsTest::near (image.getPixelAt (point.x, point.y), expected)) << point.toString();
    }

    // At rest, as the window draws it.
    EXPECT_TRUE (PartsTest::near (PartsTest::snapshot (button).getPixelAt (11, 13), PartsTest::frameColour (0)));
}

TEST (PartsImageButton, BuiltFromAPictureAndBoundsAsOneFrame)
{
    SLV::ImageButton button (PartsTest::makeStrip (46, 54, 2), { 10, 20, 23, 27 });
    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (10, 20, 23, 27));
    EXPECT_EQ (button.numFrames, 1);
    // This constructor takes the picture as a single frame, so the frame height is the full 2 x 54
    // = 108 although the strip was made of two.
    EXPECT_EQ (button.frameHeight, 108);

    button.setImage (PartsTest::makeStrip (46, 54, 2), 0);  // no caller passes this; stay safe
    // A frame count of 0 ends up as 1, so the count remains usable as a divisor of the picture's
    // height.
    EXPECT_EQ (button.numFrames, 1);
}

TEST (PartsImageButton, WithoutAPictureDrawsNothingButStillClicks)
{
    SLV::ImageButton button;
    // A null image has no size, so both frame dimensions become 0 whatever frame count is passed
    // with it.
    button.setImage ({}, 2);
    button.setBounds (0, 0, 23, 27);
    EXPECT_EQ (button.frameWidth, 0);
    EXPECT_EQ (button.frameHeight, 0);
    EXPECT_TRUE (inkOf (PartsTest::snapshot (button)).isEmpty());

    int clicks = 0;
    button.onClick = [&clicks] { ++clicks; };
    // Button declares its mouse handlers protected, while Component has them public. Calling
    // through the base reference still reaches the button's overrides, because they are virtual.
    juce::Component& mouse = button;
    // A component starts out hidden, and a hidden button does not go into its pressed state, so
    // the release would not count as a click.
    button.setVisible (true);
    const juce::Point<float> p (5.0f, 5.0f);
    mouse.mouseDown (PartsTest::mouseEvent (button, p, p));
    mouse.mouseUp (PartsTest::mouseEvent (button, p, p));
    EXPECT_EQ (clicks, 1);
}

TEST (PartsImageButton, RealMakerPicturesAtRestAndHeld)
{
    for (auto name : { "banner_png", "settings_png" })
    {
        SCOPED_TRACE (name);
        int size = 0;
        // The call also fills in size, which has to happen before the image cache gets the data.
        auto* data = SharedResources::findResource (name, size);
        SLV::ImageButton button;
        button.setImage (juce::ImageCache::getFromMemory (data, size), 2);
        EXPECT_EQ (button.frameHeight, 54);
        // Real pictures are drawn at half their frame size, here 27 rows for a 54 pixel frame,
        // while the width follows from each picture.
        button.setBounds (0, 0, button.frameWidth / 2, 27);

        // An Image is a shared handle, so a plain copy would make both drawings land in the same
        // pixels. createCopy gives the second image its own, still blank, pixels.
        juce::Image up (juce::Image::ARGB, button.getWidth(), 27, true), down (up.createCopy());
        {
            juce::Graphics g (up);
            button.paintButton (g, false, false);
        }
        {
            juce::Graphics g (down);
            button.paintButton (g, false, true);
        }
        EXPECT_FALSE (inkOf (up).isEmpty());
        EXPECT_FALSE (inkOf (down).isEmpty());
        // Counts the positions where the two drawings differ. Requiring more than 10 means a few
        // stray pixels are not enough to pass.
        int different = 0;
        for (int y = 0; y < 27; ++y)
            for (int x = 0; x < button.getWidth(); ++x)
                different += up.getPixelAt (x, y) != down.getPixelAt (x, y) ? 1 : 0;
        EXPECT_GT (different, 10);  // the held frame looks different
    }
}

TEST (PartsTransparentButton, DrawsNothingAndClicks)
{
    SLV::TransparentButton hotspot;
    EXPECT_EQ (hotspot.getName(), "TransparentButton");
    hotspot.setBounds (33, 583, 145, 40);
    hotspot.setVisible (true);
    // Checked at rest first and again between press and release, because a button usually changes
    // its look when pressed.
    EXPECT_TRUE (inkOf (PartsTest::snapshot (hotspot)).isEmpty());

    int clicks = 0;
    hotspot.onClick = [&clicks] { ++clicks; };
    juce::Component& mouse = hotspot;
    // Mouse positions are relative to the hotspot, so (70, 20) lies inside its 145 x 40 area
    // wherever the hotspot sits in its parent.
    const juce::Point<float> p (70.0f, 20.0f);
    mouse.mouseDown (PartsTest::mouseEvent (hotspot, p, p));
    EXPECT_TRUE (inkOf (PartsTest::snapshot (hotspot)).isEmpty());  // not while held either
    mouse.mouseUp (PartsTest::mouseEvent (hotspot, p, p));
    EXPECT_EQ (clicks, 1);
}

//==============================================================================
TEST (PartsAbout, BuiltWithItsPictureAndVersionLine)
{
    SLV::About about;
    EXPECT_EQ (about.getName(), "About");
    // An opaque component promises to fill its whole area, and what lies behind it is then not
    // painted.
    EXPECT_TRUE (about.isOpaque());
    ASSERT_EQ (about.getNumChildComponents(), 2);
    // Child 0 is the rearmost, so this order is what keeps the version line in front of the
    // picture.
    EXPECT_EQ (about.getChildComponent (0), &about.picture);
    EXPECT_EQ (about.getChildComponent (1), &about.versionLabel);
    EXPECT_EQ (about.picture.getName(), "AboutBackground");
    // The picture is twice the 1040 x 670 panel in both directions.
    EXPECT_EQ (about.picture.getImage().getWidth(), 2080);
    EXPECT_EQ (about.picture.getImage().getHeight(), 1340);

    // The text is spelled out here, so a new version or build number must be changed in this line
    // too.
    EXPECT_EQ (about.versionText, "VERSION 3.0.0 BUILD 332");
    EXPECT_EQ (about.versionLabel.getText(), about.versionText);
    const auto font = about.versionLabel.getFont();
    EXPECT_EQ (font.getHeight(), 14.0f);
    EXPECT_TRUE (font.getTypefaceName().startsWith ("Source Sans")) << font.getTypefaceName();

    // Measured at 16 while drawn at 14: wider than the drawn text.
    juce::GlyphArrangement at16;
    at16.addLineOfText (font.withHeight (16.0f), about.versionText, 0.0f, 0.0f);
    // The width is rounded up to a whole pixel so that the label is never narrower than the
    // measured text. The -1 takes in all glyphs to the end, and the flag includes white space.
    EXPECT_EQ (about.versionLabel.getWidth(), (int) std::ceil (at16.getBoundingBox (0, -1, true).getWidth()));
    EXPECT_GT ((float) about.versionLabel.getWidth(), font.getStringWidthFloat (about.versionText) + 5.0f);
    EXPECT_EQ (about.versionLabel.getHeight(), 14);
}

TEST (PartsAbout, LaysOutPictureAndLabel)
{
    SLV::About about;
    about.setBounds (0, 0, 1040, 670);
    EXPECT_EQ (about.picture.getBounds(), juce::Rectangle<int> (0, 0, 1040, 670));
    EXPECT_EQ (about.versionLabel.getY(), 115);
    // The right edge is 1040 - 115 = 925, so the label keeps the same distance of 115 from the
    // right side as from the top.
    EXPECT_EQ (about.versionLabel.getRight(), 925);

    // The product editor moves the label; a later layout of the same size keeps the label's size.
    const auto size = about.versionLabel.getBounds().getWidth();
    about.versionLabel.setTopLeftPosition (830, 35);
    EXPECT_EQ (about.versionLabel.getWidth(), size);
}

TEST (PartsAbout, ShownPictureAndWhiteVersionText)
{
    SLV::About about;
    about.setBounds (0, 0, 1040, 670);
    about.versionLabel.setTopLeftPosition (830, 35);
    const auto image = PartsTest::snapshot (about);

    // The label's area is dark and its text is light.
    const auto area = about.versionLabel.getBounds();
    const auto text = PartsTest::boundsOfPixels (image.getClippedImage (area), [] (juce::Colour c) { return c.getBrightness() > 0.8f; });
    EXPECT_FALSE (text.isEmpty());
    // The sample lies 3 pixels to the right of the label, so it reads the picture's own dark
    // colour and cannot hit a glyph.
    EXPECT_LT (image.getPixelAt (area.getRight() + 3, area.getY() + 3).getBrightness(), 0.15f);
    // Not just the black fill: the picture shows.
    const auto picture = PartsTest::boundsOfPixels (image, [] (juce::Colour c) { return c.getBrightness() > 0.5f; });
    EXPECT_GT (picture.getWidth(), 400);
}

TEST (PartsAbout, AnyReleaseOverThePanelSendsItBack)
{
    // The window is declared first and so destroyed last. Its children remove themselves from it
    // in their own destructors.
    juce::Component window;
    window.setBounds (0, 0, 1040, 699);
    juce::Component background;
    SLV::About about;
    window.addAndMakeVisible (background);
    // Added second, the panel starts at index 1, in front of the background. Index 0 then means
    // that it has gone behind it.
    window.addAndMakeVisible (about);
    background.setBounds (0, 0, 1040, 670);
    about.setBounds (0, 0, 1040, 670);
    about.versionLabel.setTopLeftPosition (830, 35);

    // The picture and the label let the clicks through to the panel itself.
    const auto onLabel = about.versionLabel.getBounds().getCentre();
    EXPECT_EQ (about.getComponentAt (onLabel), &about);
    EXPECT_EQ (about.getComponentAt (juce::Point<int> (500, 300)), &about);

    const juce::ModifierKeys buttons[] = { juce::ModifierKeys::leftButtonModifier, juce::ModifierKeys::rightButtonModifier,
                                           juce::ModifierKeys::middleButtonModifier };
    for (auto mods : buttons)
    {
        // Each round has to bring the panel forward again, because the previous release left it at
        // index 0 and the final check would then pass without any work being done. False leaves
        // the keyboard focus alone.
        about.toFront (false);
        ASSERT_EQ (window.getIndexOfChildComponent (&about), 1);
        const auto p = onLabel.toFloat();
        // No press comes first: the release alone must be enough, with each of the three mouse
        // buttons.
        about.mouseUp (PartsTest::mouseEvent (about, p, p, 1, mods));
        EXPECT_EQ (window.getIndexOfChildComponent (&about), 0);
    }
}

//==============================================================================
namespace
{
// A processor reduced to its program list. It hands out the names it was given and logs each
// program change, so a test can see what the preset box asked for; the audio and state functions
// do nothing.
struct ProgramSource : juce::AudioProcessor
{
    explicit ProgramSource (juce::StringArray programNames) : names (std::move (programNames)) {}

    using juce::AudioProcessor::processBlock;

    const juce::String getName() const override { return "programs"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    // This override alone would hide the base class's double precision overload, which is why the
    // using declaration above is there.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return names.size(); }
    int getCurrentProgram() override { return current; }
    // Each call is logged, even one for the program already current, so the length of the log is
    // the number of calls.
    void setCurrentProgram (int index) override { selected.add (index); current = index; }
    // StringArray returns an empty string for an index out of range, so a bad index reads as a
    // nameless program and not as a crash.
    const juce::String getProgramName (int index) override { return names[index]; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::StringArray names;
    juce::Array<int> selected;
    int current = 0;
};
} // namespace

TEST (PartsPresetManager, ListsTheNamedProgramsAndAppliesTheChosenOne)
{
    ProgramSource source ({ "Default", "Alpenfrisch", "BergPanorama", "Eisbock", "Pfundig", "Almenrausch" });
    SLV::PresetManager presets (source);
    auto& box = presets.comboBox;

    ASSERT_EQ (box.getNumItems(), 6);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (box.getItemText (i), source.names[i]);
        // Ids are the program index plus one, because a combo box reserves id 0 for having no
        // selection.
        EXPECT_EQ (box.getItemId (i), i + 1);
    }
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_EQ (box.getTextWhenNothingSelected(), "No preset Selected");
    EXPECT_EQ (presets.getNumChildComponents(), 1);
    EXPECT_TRUE (box.isVisible());
    EXPECT_TRUE (source.selected.isEmpty());  // building the list applies nothing

    presets.setBounds (540, 671, 120, 20);
    EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (0, 0, 120, 20));

    // Synchronous notification runs the change handler inside this call. An asynchronous one would
    // need the message loop before the log could be read.
    box.setSelectedItemIndex (3, juce::sendNotificationSync);
    ASSERT_EQ (source.selected.size(), 1);
    // Row 3 has id 4, which maps back to program 3. The size check before it also shows that the
    // program was applied only once.
    EXPECT_EQ (source.selected[0], 3);
}

TEST (PartsPresetManager, SkipsNamelessProgramsAndKeepsIndices)
{
    ProgramSource source ({ "Default", "", "Eisbock" });
    SLV::PresetManager presets (source);
    auto& box = presets.comboBox;
    ASSERT_EQ (box.getNumItems(), 2);
    EXPECT_EQ (box.getItemText (1), "Eisbock");
    // Program 1 has no name and gets no row, but its id 2 stays unused. "Eisbock" keeps id 3, and
    // 3 - 1 = 2 leads back to its program.
    EXPECT_EQ (box.getItemId (1), 3);

    // The second entry is program 2, not the list position 1.
    box.setSelectedItemIndex (1, juce::sendNotificationSync);
    ASSERT_EQ (source.selected.size(), 1);
    EXPECT_EQ (source.selected[0], 2);
}
