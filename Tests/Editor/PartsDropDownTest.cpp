// The drop-down's look: a closed box that is only its centred text, and flat list rows of
// 115 x 25 with left-aligned text and no ticks, separators or arrows.
#include "Parts/DropDown.h"
#include "PartsTestSupport.h"

namespace
{
// Both row colours are opaque and are compared exactly, so changing a shade in the look means
// changing it here too.
const juce::Colour listBackground (0xffdbd9d7);
const juce::Colour highlighted (0xff9c9b99);

// Draws one row on a transparent image. Each call also passes a shortcut text and red as the
// wanted text colour, so every row drawn here would show it if the look began to use either of
// them.
juce::Image drawRow (SLV::DropDownLookAndFeel& look, const juce::String& text, bool highlight, bool ticked = false,
                     bool separator = false, bool subMenu = false)
{
    juce::Image image (juce::Image::ARGB, 115, 25, true);
    juce::Graphics g (image);
    const juce::Colour red (0xffff0000);
    look.drawPopupMenuItem (g, { 0, 0, 115, 25 }, separator, true, highlight, ticked, subMenu, text, "Ctrl+K",
                            nullptr, &red);
    return image;
}

// Brightness is the largest colour channel, about 0.86 for the plain row and 0.61 for the
// highlighted one, so 0.5 separates text from both. Alpha is not looked at: an unpainted pixel has
// brightness 0 and counts as text, so a partly filled row would widen the measured bounds.
bool isText (juce::Colour c) { return c.getBrightness() < 0.5f; }

// The combo box keeps its text label as an ordinary child, so it is found by type. The result is
// null if there is none, and callers must check it.
juce::Label* labelOf (juce::ComboBox& box)
{
    for (auto* child : box.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}
} // namespace

TEST (PartsDropDown, EveryRowIs115By25)
{
    SLV::DropDownLookAndFeel look;
    for (auto [text, separator] : { std::pair<const char*, bool> { "K-14", false }, { "", true },
                                    { "a much longer entry than the row is wide", false } })
    {
        int width = 0, height = 0;
        // The 17 is the menu's standard row height. It differs from 25 on purpose here, as the
        // look has to ignore it along with the text and the separator flag.
        look.getIdealPopupMenuItemSize (text, separator, 17, width, height);
        EXPECT_EQ (width, 115) << text;
        EXPECT_EQ (height, 25) << text;
    }
}

TEST (PartsDropDown, RowsAreFlatWithLeftAlignedBlackText)
{
    SLV::DropDownLookAndFeel look;

    const auto plain = drawRow (look, "K-14", false);
    // Two pixels in from opposite corners, clear of the text. A tolerance of 0 rules out a
    // gradient or a frame with another shade at these places.
    EXPECT_TRUE (PartsTest::near (plain.getPixelAt (2, 2), listBackground, 0));
    EXPECT_TRUE (PartsTest::near (plain.getPixelAt (112, 22), listBackground, 0));

    const auto lit = drawRow (look, "K-14", true);
    EXPECT_TRUE (PartsTest::near (lit.getPixelAt (2, 2), highlighted, 0));
    EXPECT_TRUE (PartsTest::near (lit.getPixelAt (112, 22), highlighted, 0));

    // The text starts 10 pixels in (give or take the first glyph's side bearing), is vertically
    // centred, black whatever colour the menu asks for, and ends well inside the row.
    const auto text = PartsTest::boundsOfPixels (plain, isText);
    ASSERT_FALSE (text.isEmpty());
    EXPECT_GE (text.getX(), 10);
    EXPECT_LE (text.getX(), 12);
    // The row is 25 high, so its middle is 12.5. The slack is for the glyphs, whose ink need not
    // be centred within the font's line.
    EXPECT_NEAR (text.getCentreY(), 12.5, 2.0);
    EXPECT_LT (text.getRight(), 60);
    // Edge pixels of a glyph are blended with the background, so one nearly black pixel is enough
    // to show that the text is not grey.
    const auto darkest = PartsTest::boundsOfPixels (plain, [] (juce::Colour c) { return c.getBrightness() < 0.1f; });
    EXPECT_FALSE (darkest.isEmpty());
    // The background's red exceeds its green by only 2 (0xdb against 0xd9), far below the limit of
    // 40, while pure red text would exceed it by 255.
    const auto reddish = PartsTest::boundsOfPixels (plain, [] (juce::Colour c) { return c.getRed() > c.getGreen() + 40; });
    EXPECT_TRUE (reddish.isEmpty());
}

TEST (PartsDropDown, NoTickSeparatorArrowOrShortcut)
{
    SLV::DropDownLookAndFeel look;
    const auto plain = drawRow (look, "K-20", false);
    // Equal text bounds prove two things at once: no tick was drawn, and the text did not move
    // aside to make room for one. The same comparison is then made for the submenu arrow.
    EXPECT_EQ (PartsTest::boundsOfPixels (drawRow (look, "K-20", false, true), isText), PartsTest::boundsOfPixels (plain, isText));
    EXPECT_EQ (PartsTest::boundsOfPixels (drawRow (look, "K-20", false, false, false, true), isText),
               PartsTest::boundsOfPixels (plain, isText));

    // A separator is an empty row of the same colour.
    const auto separator = drawRow (look, "", false, false, true);
    EXPECT_TRUE (PartsTest::boundsOfPixels (separator, [] (juce::Colour c) { return c != listBackground; }).isEmpty());

    // 75 is the height of three rows. Any pixel left unfilled differs from the list colour and
    // would be found too.
    juce::Image background (juce::Image::ARGB, 115, 75, true);
    {
        juce::Graphics g (background);
        look.drawPopupMenuBackground (g, 115, 75);
    }
    EXPECT_TRUE (PartsTest::boundsOfPixels (background, [] (juce::Colour c) { return c != listBackground; }).isEmpty());
}

TEST (PartsDropDown, FontIsTheEmbeddedTypefaceAtSixteen)
{
    SLV::DropDownLookAndFeel look;
    SLV::DropDown box;
    const auto font = look.getPopupMenuFont();
    EXPECT_EQ (font.getHeight(), 16.0f);
    EXPECT_TRUE (font.getTypefaceName().startsWith ("Source Sans")) << font.getTypefaceName();
    // The closed box and the open list must use the same font, so the chosen text looks the same
    // in both.
    EXPECT_EQ (look.getComboBoxFont (box), font);
}

TEST (PartsDropDown, ClosedBoxShowsOnlyItsCentredChoice)
{
    SLV::DropDown box;
    // The box carries its look as a member and attaches it to itself, so no caller has to set one.
    EXPECT_EQ (&box.getLookAndFeel(), &box.lookAndFeel);
    box.setColour (juce::ComboBox::textColourId, juce::Colour (0xff000000));
    box.setBounds (875, 560, 120, 15);
    box.addItem ("K-20", 1);
    box.addItem ("K-14", 2);
    box.addItem ("K-12", 3);
    box.setSelectedId (2, juce::dontSendNotification);

    auto* label = labelOf (box);
    ASSERT_NE (label, nullptr);
    // The label covers the entire box. Space held back for an arrow would make it narrower and
    // shift the centred text to the left.
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (0, 0, 120, 15));
    EXPECT_EQ (label->getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (label->getFont().getHeight(), 16.0f);
    EXPECT_EQ (label->getText(), "K-14");

    // Nothing but the text: no frame, background or arrow.
    const auto image = PartsTest::snapshot (box);
    const auto ink = PartsTest::boundsOfPixels (image, [] (juce::Colour c) { return c.getAlpha() > 0; });
    ASSERT_FALSE (ink.isEmpty());
    // The middle of the 120 wide box is 60, and the short text must stay between 40 and 80.
    EXPECT_NEAR (ink.getCentreX(), 60, 2);
    EXPECT_GT (ink.getX(), 40);
    EXPECT_LT (ink.getRight(), 80);
    // Two opposite corners would show a frame or background, and the points near the right and
    // left ends would show an arrow or other decoration.
    for (auto point : { juce::Point<int> (0, 0), juce::Point<int> (119, 14), juce::Point<int> (110, 7), juce::Point<int> (2, 7) })
        EXPECT_EQ (image.getPixelAt (point.x, point.y).getAlpha(), 0) << point.toString();
    const auto text = image.getPixelAt (ink.getCentreX(), ink.getCentreY());
    EXPECT_LE (text.getRed(), 0x20);  // black text
}

TEST (PartsDropDown, DestroyedWithItsLookAttached)
{
    // Held by pointer so that destruction happens at a known place. The look is a member of the
    // derived class and dies before the ComboBox part does, so it must be detached first: JUCE
    // asserts when a look is deleted while a component still uses it.
    auto box = std::make_unique<SLV::DropDown>();
    box->addItem ("K-20", 1);
    box->setSelectedId (1, juce::dontSendNotification);
    box.reset();
    SUCCEED();
}
