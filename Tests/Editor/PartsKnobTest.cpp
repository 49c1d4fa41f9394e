// Knobs and switches: which film-strip frame shows, where the caption and value box go, how
// dragging moves the value in both knob modes, and the switches' frames and double click.
#include "Parts/EmbeddedFont.h"
#include "Parts/Knob.h"
#include "PartsTestSupport.h"
#include "ResourceTables.h"
#include "Parts/Toggle.h"

#include <cmath>
#include <limits>

namespace
{
// Every comparison with this value is false, so range checks alone do not catch it. It stands in
// the case table below to pin the frame chosen for it.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// A knob set up for the tests below. Members are destroyed in reverse order, so the knob and the
// look it owns go first, while the font the look points to and the typeface behind it still exist.
// Keep knob as the last member.
struct ProductKnob
{
    ProductKnob()
    {
        // With 101 frames over the range 0 to 1, each frame stands for a step of 0.01, and the
        // last frame belongs to the top value alone. The frames are 144 pixels wide for a knob 72
        // wide, so they are drawn at half size.
        knob.setFilmStrip (PartsTest::makeStrip (144, 144, 101), 101);
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 72, 15);
        // The height is made of 72 for the picture, a gap of 4 and 15 for the value box, together
        // 91.
        knob.setBounds (0, 0, 72, 91);
        knob.setRange (0.0, 1.0);
        // The knob takes over the look, but the look gets just the address of the font, which must
        // therefore outlive it.
        knob.setOwnedLookAndFeel (std::make_unique<SLV::KnobLookAndFeel> (&textBoxFont));
    }

    juce::Typeface::Ptr typeface = SLV::createEmbeddedTypeface();
    juce::Font captionFont = SLV::makeEmbeddedFont (typeface, 12.0f);
    juce::Font textBoxFont = SLV::makeEmbeddedFont (typeface, 13.0f);
    SLV::Knob knob;
};

// Searches the direct children by type, because the slider creates its value box itself. Gives
// null when the slider has no box, so callers check before use.
juce::Label* valueBoxOf (juce::Component& knob)
{
    for (auto* child : knob.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}
} // namespace

TEST (PartsKnob, FrameIndexForValues)
{
    // The position is scaled by 100, the number of frames less one, and cut down rather than
    // rounded: 0.004 gives 0.4 and frame 0, 0.999 gives 99.9 and frame 99. Rounding would show the
    // last frame before the value reaches the top.
    const std::pair<double, int> cases[] = {
        { 0.0, 0 }, { 0.004, 0 }, { 0.5, 50 }, { 0.999, 99 }, { 1.0, 100 },
        // Outside the range or not a number: still a frame of the strip.
        { -0.5, 0 }, { 1.5, 100 }, { notANumber, 0 }, { infinity, 100 }, { -infinity, 0 },
    };
    for (auto& [value, frame] : cases)
        EXPECT_EQ (SLV::knobFrameIndex (value, 0.0, 1.0, 101), frame) << value;

    // The position is taken relative to the range: 5 in 0 to 10 is one half, hence frame 50.
    EXPECT_EQ (SLV::knobFrameIndex (5.0, 0.0, 10.0, 101), 50);
    // Minimum and maximum are equal here, so a plain division by the length of the range would
    // divide by zero.
    EXPECT_EQ (SLV::knobFrameIndex (0.5, 1.0, 1.0, 101), 0);   // empty range
    EXPECT_EQ (SLV::knobFrameIndex (0.5, 0.0, 1.0, 0), 0);     // no strip
}

TEST (PartsKnob, DrawsTheFrameOfItsValueIntoTheTopSquare)
{
    ProductKnob product;
    auto& knob = product.knob;
    EXPECT_EQ (knob.frameWidth, 144);
    EXPECT_EQ (knob.frameHeight, 144);

    for (auto [value, frame] : { std::pair<double, int> { 0.0, 0 }, { 0.004, 0 }, { 0.5, 50 }, { 0.999, 99 }, { 1.0, 100 } })
    {
        SCOPED_TRACE (value);
        knob.setValue (value, juce::dontSendNotification);
        const auto image = PartsTest::snapshot (knob);
        // Two points near opposite corners and the centre show that one frame fills the square. A
        // strip drawn at a wrong offset or scale would bring in a neighbour, whose red differs by
        // 37 or 163, far above the tolerance of 3.
        for (auto point : { juce::Point<int> (4, 4), juce::Point<int> (36, 36), juce::Point<int> (67, 67) })
            EXPECT_TRUE (PartsTest::near (image.getPixelAt (point.x, point.y), PartsTest::frameColour (frame)))
                << PartsTest::describe (image.getPixelAt (point.x, point.y)) << " at " << point.toString();
        // Nothing of the strip below the 72 x 72 square, left of the value box.
        EXPECT_EQ (image.getPixelAt (36, 73).getAlpha(), 0);
    }
}

TEST (PartsKnob, CaptionIsCentredGreyOverThePicture)
{
    ProductKnob product;
    auto& knob = product.knob;
    // Without the value box and with an all black strip, whatever is brighter than black in the
    // snapshot must come from the caption.
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setFilmStrip (PartsTest::solidImage (144, 144 * 101, juce::Colours::black), 101);

    // The brightness limit leaves out the black picture, the alpha test the transparent area below
    // it.
    const auto inkIn = [] (const juce::Image& image) {
        return PartsTest::boundsOfPixels (image, [] (juce::Colour c) { return c.getAlpha() > 0 && c.getBrightness() > 0.05f; });
    };

    EXPECT_TRUE (inkIn (PartsTest::snapshot (knob)).isEmpty());  // empty caption draws nothing

    knob.setCaption ("Release", &product.captionFont);
    const auto image = PartsTest::snapshot (knob);
    const auto ink = inkIn (image);
    ASSERT_FALSE (ink.isEmpty());
    // The centre of the 72 pixel square is 36 in both directions. Centring over the whole height
    // of 91 would put the text near 45 and fail the vertical check.
    EXPECT_NEAR (ink.getCentreX(), 36, 2);
    EXPECT_NEAR (ink.getCentreY(), 36, 3);
    EXPECT_LT (ink.getBottom(), 72);
    EXPECT_GT (ink.getWidth(), 25);

    // Over the black picture the text's fully covered pixels are its grey (a large font has
    // strokes wide enough to cover whole pixels), and nothing is lighter.
    const auto bigFont = SLV::makeEmbeddedFont (product.typeface, 40.0f);
    knob.setCaption ("Gain", &bigFont);
    const auto big = PartsTest::snapshot (knob);
    juce::uint8 brightest = 0;
    for (int y = 0; y < 72; ++y)
        for (int x = 0; x < 72; ++x)
        {
            const auto c = big.getPixelAt (x, y);
            // Unequal red and blue would mean a tinted caption. The black pixels around the text
            // pass as well.
            EXPECT_EQ (c.getRed(), c.getBlue());
            brightest = std::max (brightest, c.getRed());
        }
    // The two limits allow 136 to 138 of 255. The lower one fails for a darker grey or strokes too
    // thin to cover a pixel, the upper one for a lighter grey.
    EXPECT_GE (brightest, 0x88);
    EXPECT_LE (brightest, 0x8a);
}

TEST (PartsKnob, ValueBoxSitsUnderThePictureInBlackWithoutOutline)
{
    ProductKnob product;
    auto* box = valueBoxOf (product.knob);
    ASSERT_NE (box, nullptr);
    // In JUCE the look creates a slider's value box. The fixture sets the box style before the
    // look, so this type also shows that the box was made anew when the look was set.
    EXPECT_NE (dynamic_cast<SLV::CustomLabel*> (box), nullptr);
    EXPECT_EQ (box->getBounds(), juce::Rectangle<int> (0, 76, 72, 15));
    EXPECT_EQ (box->getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (box->getFont().getHeight(), 13.0f);
    EXPECT_TRUE (box->getFont().getTypefaceName().startsWith ("Source Sans"));

    // The first two hex digits are the alpha, so 0x00000000 is fully transparent and means that no
    // outline is seen.
    const std::pair<int, juce::uint32> colours[] = {
        { juce::Label::textColourId, 0xff000000 },           { juce::Label::textWhenEditingColourId, 0xff000000 },
        { juce::Label::outlineColourId, 0x00000000 },        { juce::TextEditor::textColourId, 0xff000000 },
        { juce::TextEditor::highlightedTextColourId, 0xff000000 }, { juce::TextEditor::outlineColourId, 0x00000000 },
        { juce::TextEditor::focusedOutlineColourId, 0x00000000 },  { juce::TextEditor::highlightColourId, 0xffb4d7ff },
    };
    for (auto& [id, colour] : colours)
        EXPECT_EQ (box->findColour (id).getARGB(), colour) << std::hex << id;

    // Editing: a centred editor with the light blue selection and no outline.
    box->showEditor();
    // The editor exists only while the label is being edited, so this pointer must not be used
    // after hideEditor.
    auto* editor = box->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (editor->findColour (juce::TextEditor::highlightColourId).getARGB(), 0xffb4d7ffu);
    EXPECT_EQ (editor->findColour (juce::TextEditor::outlineColourId).getAlpha(), 0);
    EXPECT_EQ (editor->findColour (juce::TextEditor::focusedOutlineColourId).getAlpha(), 0);
    EXPECT_EQ (editor->findColour (juce::TextEditor::textColourId).getARGB(), 0xff000000u);
    // Passing true discards the editor's text, so the knob's value is not changed by closing it.
    box->hideEditor (true);
}

TEST (PartsKnob, LayoutIgnoresTheSlidersOwnTextBoxPlace)
{
    ProductKnob product;
    auto& look = *product.knob.lookAndFeel;
    // Place and size differ on purpose from the expected box, so the test fails if the layout
    // takes either from the slider.
    product.knob.setTextBoxStyle (juce::Slider::TextBoxAbove, false, 40, 30);
    const auto layout = look.getSliderLayout (product.knob);
    EXPECT_EQ (layout.sliderBounds, juce::Rectangle<int> (0, 0, 72, 72));   // the picture: the drag's centre
    EXPECT_EQ (layout.textBoxBounds, juce::Rectangle<int> (0, 76, 72, 15));

    // A slider that is not a knob keeps the whole slider as its area.
    juce::Slider slider;
    slider.setBounds (0, 0, 72, 91);
    EXPECT_EQ (look.getSliderLayout (slider).sliderBounds, juce::Rectangle<int> (0, 0, 72, 91));
}

TEST (PartsKnob, NeitherSnapsNorTreatsRightClicksSpecially)
{
    ProductKnob product;
    EXPECT_EQ (product.knob.snapValue (0.123456, juce::Slider::absoluteDrag), 0.123456);
    EXPECT_EQ (product.knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
}

namespace
{
// Presses at start, drags to each point in turn, releases; returns the value afterwards.
double drag (SLV::Knob& knob, juce::Point<float> start, std::initializer_list<juce::Point<float>> path)
{
    // The handlers are called directly, without a window. Each event carries the same press point
    // while its position moves on, as in a real drag.
    knob.mouseDown (PartsTest::mouseEvent (knob, start, start));
    auto last = start;
    for (auto point : path)
    {
        knob.mouseDrag (PartsTest::mouseEvent (knob, point, start));
        last = point;
    }
    knob.mouseUp (PartsTest::mouseEvent (knob, last, start));
    return knob.getValue();
}
} // namespace

TEST (PartsKnob, LinearDragMovesByDistanceOverSensitivity)
{
    // The settings menu's sensitivities give these drag lengths for the full range.
    for (auto pixels : { 250, 500, 1000 })
    {
        SCOPED_TRACE (pixels);
        ProductKnob product;
        auto& knob = product.knob;
        knob.setMouseDragSensitivity (pixels);
        knob.setValue (0.5, juce::dontSendNotification);

        const juce::Point<float> start (36.0f, 36.0f);
        // Upwards raises the value: 50 pixels at a sensitivity of 250 add 0.2 and give 0.7, at
        // 1000 they add 0.05 and give 0.55. No drag in this test reaches an end of the range,
        // where clamping would hide a wrong distance.
        EXPECT_NEAR (drag (knob, start, { start.translated (0.0f, -50.0f) }), 0.5 + 50.0 / pixels, 1.0e-6);

        // The drag before has moved the value, so it goes back to the middle to keep the expected
        // sums independent.
        knob.setValue (0.5, juce::dontSendNotification);
        EXPECT_NEAR (drag (knob, start, { start.translated (25.0f, 0.0f) }), 0.5 + 25.0 / pixels, 1.0e-6);

        knob.setValue (0.5, juce::dontSendNotification);
        EXPECT_NEAR (drag (knob, start, { start.translated (0.0f, 40.0f) }), 0.5 - 40.0 / pixels, 1.0e-6);
    }
}

namespace
{
// Decodes a film strip from the program's own resources. The image cache can hand the same decoded
// picture to several tests, so treat it as read only.
juce::Image realFilmStrip (const char* name)
{
    int size = 0;
    auto* data = ProductResources::findResource (name, size);
    return juce::ImageCache::getFromMemory (data, size);
}

// The direction (degrees, 0 straight up, clockwise positive) in which one frame of a film strip
// draws its pointer: the mean direction of the white pixels in the ring between the knob's cap
// and its value arc.
double drawnPointerAngle (juce::Image strip, int frame)
{
    const auto size = strip.getWidth();
    const auto centre = size / 2.0;
    // Maps one square frame of the vertical strip; frame 50 of a 144 pixel strip starts at row
    // 7200. The coordinates in the loop then count from the top left of that frame.
    const juce::Image::BitmapData pixels (strip, 0, frame * size, size, size, juce::Image::BitmapData::readOnly);
    double sumX = 0.0, sumY = 0.0;

    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const auto colour = pixels.getPixelColour (x, y);
            // The added half moves to the centre of the pixel. With a centre of 72, columns 71 and
            // 72 lie at -0.5 and +0.5, so the frame is measured evenly on both sides.
            const auto dx = x + 0.5 - centre, dy = y + 0.5 - centre;
            const auto radius = std::hypot (dx, dy);

            // Opaque, bright and nearly colourless pixels count as white, which leaves out soft
            // edges and the coloured arc. For a 144 pixel frame the ring runs from 36 to about 60
            // pixels from the centre.
            if (colour.getAlpha() == 255 && colour.getBrightness() > 0.9f && colour.getSaturation() < 0.15f
                && radius > 0.25 * size && radius < 0.42 * size)
            {
                // Dividing by the radius gives each pixel the same weight, however far out it
                // lies. Summing directions also avoids averaging angles across the jump at 180
                // degrees.
                sumX += dx / radius;
                sumY += dy / radius;
            }
        }

    // Image rows grow downwards, hence the minus sign: a pointer straight up gives 0 degrees, one
    // to the right gives 90.
    return juce::radiansToDegrees (std::atan2 (sumX, -sumY));
}
} // namespace

TEST (PartsKnob, CircularDragPutsThePointerUnderTheMouse)
{
    // A press at the top, then a drag to a point at a known angle from the centre of the picture
    // (36, 36): the knob shows the frame whose pointer points there, give or take one frame.
    // Beyond either end the knob stops at that end.
    const double angles[] { -135.0, -100.0, -45.0, -10.0, 0.0, 30.0, 90.0, 120.0, 135.0, 160.0, -160.0 };
    const juce::Point<float> centre (36.0f, 36.0f);

    for (auto name : { "KnobComp_png", "KnobEQ_png", "KnobExp_png", "KnobLim_png" })
    {
        SCOPED_TRACE (name);
        const auto strip = realFilmStrip (name);
        ProductKnob product;
        auto& knob = product.knob;
        knob.setFilmStrip (strip, 101);
        // This style selects the circular mode, in which the angle around the centre sets the
        // value.
        knob.setSliderStyle (juce::Slider::Rotary);
        ASSERT_EQ (knob.frameHeight, 144);

        // The angles are measured from the pictures themselves, so the test compares the knob with
        // what the user sees and not with an assumed even spacing.
        double drawn[101];
        for (int frame = 0; frame < 101; ++frame)
            drawn[frame] = drawnPointerAngle (strip, frame);

        // Two distances from the centre show that the angle alone decides. The value is not reset
        // between drags, so the result must not depend on where the knob stood before.
        for (auto angle : angles)
            for (auto radius : { 20.0f, 34.0f })
            {
                SCOPED_TRACE (juce::String (angle) + " degrees at " + juce::String (radius) + " pixels");
                const auto radians = (float) juce::degreesToRadians (angle);
                // Zero degrees is up and angles run clockwise: 90 degrees at 20 pixels gives the
                // point (56, 36).
                const auto target = centre.translated (radius * std::sin (radians), -radius * std::cos (radians));
                drag (knob, centre.translated (0.0f, -25.0f), { target });

                // Targets in the gap at the bottom count as the nearer end: 160 becomes 135 and
                // -160 becomes -135.
                const auto aim = juce::jlimit (-135.0, 135.0, angle);
                int nearest = 0;
                for (int frame = 1; frame < 101; ++frame)
                    if (std::abs (drawn[frame] - aim) < std::abs (drawn[nearest] - aim))
                        nearest = frame;

                // One frame of tolerance is about 2.7 degrees, the 270 degrees of travel divided
                // into 100 steps.
                EXPECT_LE (std::abs (knob.getCurrentFrame() - nearest), 1)
                    << "value " << knob.getValue() << " shows frame " << knob.getCurrentFrame() << " drawn at "
                    << drawn[knob.getCurrentFrame()] << " degrees";
            }
    }

    // The same drag in linear mode moves by distance, not angle.
    ProductKnob product;
    // A new knob with the slider's default sensitivity of 250: 30 pixels to the right add 0.12 and
    // give 0.62. In circular mode the same point lies at 90 degrees and would give about 0.83.
    auto& knob = product.knob;
    knob.setValue (0.5, juce::dontSendNotification);
    EXPECT_NEAR (drag (knob, centre, { centre.translated (30.0f, 0.0f) }), 0.5 + 30.0 / 250.0, 1.0e-6);
}

TEST (PartsKnob, DestroyingAKnobDetachesItsLook)
{
    // Held by pointer so that the test decides when the knob is destroyed. The check is that the
    // reset below runs without a crash.
    auto product = std::make_unique<ProductKnob>();
    EXPECT_EQ (&product->knob.getLookAndFeel(), product->knob.lookAndFeel.get());
    product.reset();  // the slider part must not see a deleted look
    SUCCEED();
}

//==============================================================================
TEST (PartsToggle, FrameRowByStateAndInversion)
{
    // The lower row is chosen when the state and the inversion flag are equal, the upper row when
    // they differ.
    EXPECT_EQ (SLV::toggleFrameRow (false, true), 0);
    EXPECT_EQ (SLV::toggleFrameRow (true, true), 1);
    EXPECT_EQ (SLV::toggleFrameRow (true, false), 0);
    EXPECT_EQ (SLV::toggleFrameRow (false, false), 1);
}

TEST (PartsToggle, ProductSwitchShowsUpperFrameOffAndLowerFrameOn)
{
    SLV::Toggle toggle;
    toggle.setImage (PartsTest::makeStrip (24, 24, 2));
    toggle.invertFrames = true;
    toggle.setBounds (0, 0, 12, 12);
    EXPECT_EQ (toggle.frameWidth, 24);
    EXPECT_EQ (toggle.frameHeight, 24);

    // Draws a new snapshot on each call, so changes to the state or the plain invertFrames field
    // show without a repaint request.
    const auto centreOf = [&toggle] { return PartsTest::snapshot (toggle).getPixelAt (6, 6); };
    EXPECT_TRUE (PartsTest::near (centreOf(), PartsTest::frameColour (0))) << PartsTest::describe (centreOf());
    toggle.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (PartsTest::near (centreOf(), PartsTest::frameColour (1))) << PartsTest::describe (centreOf());

    toggle.invertFrames = false;
    EXPECT_TRUE (PartsTest::near (centreOf(), PartsTest::frameColour (0)));
    toggle.setToggleState (false, juce::dontSendNotification);
    EXPECT_TRUE (PartsTest::near (centreOf(), PartsTest::frameColour (1)));

    // The corners are drawn too: the frame fills the whole switch.
    toggle.setToggleState (true, juce::dontSendNotification);
    toggle.invertFrames = true;
    const auto image = PartsTest::snapshot (toggle);
    // Scaling can blend pixels at the border, hence the wider tolerance of 20. It still tells the
    // two frames apart, whose channels differ by 37, 91 and 53.
    EXPECT_TRUE (PartsTest::near (image.getPixelAt (0, 0), PartsTest::frameColour (1), 20));
    EXPECT_TRUE (PartsTest::near (image.getPixelAt (11, 11), PartsTest::frameColour (1), 20));
}

TEST (PartsToggle, WithoutAPictureDrawsNothing)
{
    SLV::Toggle toggle;
    toggle.setImage ({});
    toggle.setBounds (0, 0, 12, 12);
    EXPECT_EQ (toggle.frameHeight, 0);
    // The empty box means that no pixel has any alpha, so a missing picture leaves the switch
    // fully transparent.
    const auto ink = PartsTest::boundsOfPixels (PartsTest::snapshot (toggle), [] (juce::Colour c) { return c.getAlpha() > 0; });
    EXPECT_TRUE (ink.isEmpty());
}

TEST (PartsToggle, DoubleClickTogglesOncePerClick)
{
    SLV::Toggle toggle;
    juce::Component& mouse = toggle;  // the button keeps its handlers protected
    toggle.setBounds (0, 0, 12, 12);
    toggle.setVisible (true);  // a hidden button ignores presses
    int clicks = 0;
    toggle.onClick = [&clicks] { ++clicks; };

    const juce::Point<float> p (6.0f, 6.0f);
    mouse.mouseDown (PartsTest::mouseEvent (toggle, p, p, 1));
    mouse.mouseUp (PartsTest::mouseEvent (toggle, p, p, 1));
    EXPECT_TRUE (toggle.getToggleState());

    mouse.mouseDown (PartsTest::mouseEvent (toggle, p, p, 2));
    mouse.mouseDoubleClick (PartsTest::mouseEvent (toggle, p, p, 2));
    EXPECT_TRUE (toggle.isDown());  // still pressed until the second release
    mouse.mouseUp (PartsTest::mouseEvent (toggle, p, p, 2));

    // Each press and release pair gives one click, so the switch goes on and then off again. A
    // double click handler that toggled too would make three clicks and leave it on.
    EXPECT_EQ (clicks, 2);
    EXPECT_FALSE (toggle.getToggleState());
}

TEST (PartsToggle, RealSwitchPicturesAtRestAndOn)
{
    for (auto name : { "SwitchRed_png", "SwitchYellow_png" })
    {
        SCOPED_TRACE (name);
        int size = 0;
        auto* data = ProductResources::findResource (name, size);
        SLV::Toggle toggle;
        toggle.setImage (juce::ImageCache::getFromMemory (data, size));
        toggle.invertFrames = true;
        toggle.setBounds (0, 0, 12, 12);

        const auto off = PartsTest::snapshot (toggle).getPixelAt (6, 6);
        toggle.setToggleState (true, juce::dontSendNotification);
        const auto on = PartsTest::snapshot (toggle).getPixelAt (6, 6);
        EXPECT_EQ (off.getAlpha(), 255);
        // Brightness runs from 0 to 1, so the lit picture must be lighter by almost a third of the
        // scale.
        EXPECT_GT (on.getBrightness(), off.getBrightness() + 0.3f) << PartsTest::describe (off) << " " << PartsTest::describe (on);
    }
}

TEST (PartsKnob, RealFilmStripsAtRestAndAtFullValue)
{
    for (auto name : { "KnobComp_png", "KnobEQ_png", "KnobExp_png", "KnobLim_png" })
    {
        SCOPED_TRACE (name);
        ProductKnob product;
        auto& knob = product.knob;
        knob.setFilmStrip (realFilmStrip (name), 101);
        // Fails early when a strip does not hold 101 square frames, before the pixel checks give
        // misleading results.
        ASSERT_EQ (knob.frameHeight, 144);

        knob.setValue (0.0, juce::dontSendNotification);
        const auto rest = PartsTest::snapshot (knob);
        knob.setValue (1.0, juce::dontSendNotification);
        const auto full = PartsTest::snapshot (knob);

        // Counts differing pixels in the 72 by 72 picture alone, so the changed number in the
        // value box cannot make the test pass.
        int changed = 0;
        for (int y = 0; y < 72; ++y)
            for (int x = 0; x < 72; ++x)
                changed += rest.getPixelAt (x, y) != full.getPixelAt (x, y) ? 1 : 0;
        EXPECT_GT (changed, 40);  // the pointer (and the value arc) moved

        // The centre, where the grey caption goes, is dark in every position.
        for (auto* image : { &rest, &full })
        {
            const auto centre = image->getPixelAt (36, 36);
            EXPECT_EQ (centre.getAlpha(), 255);
            // The grey has a brightness of about 0.54, so the picture under the caption must stay
            // below about 0.24 to keep the text readable.
            EXPECT_LT (centre.getBrightness() + 0.3f, juce::Colour (0xff8a8a8a).getBrightness());
        }
        // Outside the knob's circle the panel shows through.
        EXPECT_EQ (rest.getPixelAt (0, 0).getAlpha(), 0);
    }
}
