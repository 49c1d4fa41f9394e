// Meters: the lit part of bar meters, the indicator's place and frame, the value label, and
// the guards against values outside 0..1 or not numbers.
#include "Parts/Meter.h"
#include "PartsTestSupport.h"

#include <limits>

namespace
{
// NaN compares false with every number, so a plain pair of checks against 0 and 1 lets it through.
// The cases below expect it to count as 0.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
using Rect = juce::Rectangle<int>;
} // namespace

TEST (PartsMeter, BarFillGeometry)
{
    // The source is in picture pixels and the destination in meter pixels. Each length is
    // truncated on its own: 0.0015 gives 1 row of 1000 but 0 rows of 500, so the two can disagree
    // about whether anything is lit.
    struct Case
    {
        double value;
        bool fromTop;
        Rect source, destination;
    };
    // A 10 x 500 bar over a 10 x 1000 picture.
    const Case cases[] = {
        { 0.5, false, { 0, 500, 10, 500 }, { 0, 250, 10, 250 } },
        { 0.0015, false, { 0, 999, 10, 1 }, { 0, 500, 10, 0 } },   // trunc (0.75): no pixel lit
        { 1.3, false, { 0, 0, 10, 1000 }, { 0, 0, 10, 500 } },
        { -infinity, false, { 0, 1000, 10, 0 }, { 0, 500, 10, 0 } },
        { notANumber, false, { 0, 1000, 10, 0 }, { 0, 500, 10, 0 } },
        { 0.25, true, { 0, 0, 10, 250 }, { 0, 0, 10, 125 } },
        { 0.5, true, { 0, 0, 10, 500 }, { 0, 0, 10, 250 } },
        { 0.0015, true, { 0, 0, 10, 1 }, { 0, 0, 10, 0 } },
        { 1.3, true, { 0, 0, 10, 1000 }, { 0, 0, 10, 500 } },
        { -infinity, true, { 0, 0, 10, 0 }, { 0, 0, 10, 0 } },
        { notANumber, true, { 0, 0, 10, 0 }, { 0, 0, 10, 0 } },
        { infinity, true, { 0, 0, 10, 1000 }, { 0, 0, 10, 500 } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.value) + (c.fromTop ? " from the top" : " from the bottom"));
        // The arguments are the meter's width and height, the width of one picture column, the
        // picture height, the value, the direction and the column. From the bottom, 0.5 lights 500
        // of 1000 source rows starting at row 500, and 250 of 500 meter rows starting at row 250.
        const auto fill = SLV::barMeterFill (10, 500, 10, 1000, c.value, c.fromTop, 0);
        EXPECT_EQ (fill.source, c.source);
        EXPECT_EQ (fill.destination, c.destination);
    }
}

TEST (PartsMeter, FillColumnFollowsTheKScale)
{
    // The RMS meters: 20 x 500 over 40 x 1000, three 40-pixel columns (K-20, K-14, K-12).
    for (int column = 0; column < 3; ++column)
    {
        // The column shifts the source sideways and nothing else: column 2 starts at x = 80, while
        // the destination stays at x = 0. The picture width passed in is that of one column, not
        // of the whole 120-pixel picture.
        const auto fill = SLV::barMeterFill (20, 500, 40, 1000, 0.5, false, column);
        EXPECT_EQ (fill.source, Rect (40 * column, 500, 40, 500));
        EXPECT_EQ (fill.destination, Rect (0, 250, 20, 250));
    }
}

TEST (PartsMeter, IndicatorPositionAndCorrelationFrame)
{
    // The expected places fit 110 * value - 1 after limiting, so 0.5 gives 55 - 1 = 54. At 0 the
    // result is -1, one pixel left of the meter, and callers have to accept that negative place.
    const std::pair<double, int> positions[] = {
        { 0.0, -1 }, { 0.5, 54 }, { 1.0, 109 }, { 1.5, 109 }, { -2.0, -1 }, { notANumber, -1 }, { infinity, 109 },
    };
    for (auto& [value, x] : positions)
        EXPECT_EQ (SLV::indicatorPosition (110, value), x) << value;

    // The frame number falls as the value rises: below 0.1 it is 2, from 0.1 up to just under 0.5
    // it is 1, and from 0.5 it is 0. Both limits belong to the higher band, and 0.0999 and 0.4999
    // pin the other side.
    const std::pair<double, int> frames[] = {
        { 0.05, 2 }, { 0.3, 1 }, { 0.5, 0 }, { 0.75, 0 }, { 0.0999, 2 }, { 0.1, 1 }, { 0.4999, 1 },
        { -1.0, 2 }, { 2.0, 0 }, { notANumber, 2 },
    };
    for (auto& [value, frame] : frames)
        EXPECT_EQ (SLV::correlationFrame (value), frame) << value;
}

namespace
{
// A bar meter over synthetic pictures: a grey background and a fill whose columns have a
// colour for their upper half and another for their lower half, so a source rectangle taken
// from the wrong half or column shows the wrong colour.
struct SyntheticBar
{
    // The pictures named here are placeholders, replaced by hand in the body. The background's
    // width and height are separate fields that assigning an image does not update, so they are
    // set with it. Pictures are twice the meter's size, as the real ones are.
    explicit SyntheticBar (int width = 10, int columns = 3) : meter ("none", "none", { 0, 0, width, 500 })
    {
        meter.backgroundImage = PartsTest::solidImage (width * 2, 1000, background);
        meter.backgroundWidth = width * 2;
        meter.backgroundHeight = 1000;
        // The columns lie side by side: a meter 10 wide with three columns gets a fill picture 60
        // wide, 20 for each column.
        meter.fillImage = juce::Image (juce::Image::ARGB, width * 2 * columns, 1000, true);
        juce::Graphics g (meter.fillImage);
        for (int c = 0; c < columns; ++c)
        {
            g.setColour (upper (c));
            g.fillRect (c * width * 2, 0, width * 2, 500);
            g.setColour (lower (c));
            g.fillRect (c * width * 2, 500, width * 2, 500);
        }
    }

    // Upper halves take even colour numbers and lower halves odd ones, so column 2 uses colours 4
    // and 5 and no two halves share a colour.
    static juce::Colour upper (int column) { return PartsTest::frameColour (2 * column); }
    static juce::Colour lower (int column) { return PartsTest::frameColour (2 * column + 1); }

    // Each call draws the meter anew, so it shows the value set just before without waiting for a
    // repaint from the message loop. The sample is taken at mid-width, away from the side edges.
    juce::Colour at (int y) { return PartsTest::snapshot (meter).getPixelAt (meter.getWidth() / 2, y); }

    const juce::Colour background { 0xff404040 };
    SLV::VerticalMeter meter;
};
} // namespace

TEST (PartsMeter, BarDrawsTheLowerPartOfItsColumnFromTheBottom)
{
    SyntheticBar bar;
    EXPECT_TRUE (PartsTest::near (bar.at (250), bar.background));  // at rest only the background

    for (int column = 0; column < 3; ++column)
    {
        SCOPED_TRACE (column);
        bar.meter.setFillColumn (column);
        bar.meter.setValue (0.5);
        // At 0.5 the lit rows are 250 to 499, so row 100 is still background. Row 400 comes from
        // picture row 800, which lies in the lower half of the column.
        EXPECT_TRUE (PartsTest::near (bar.at (100), bar.background));
        EXPECT_TRUE (PartsTest::near (bar.at (400), SyntheticBar::lower (column))) << PartsTest::describe (bar.at (400));

        bar.meter.setValue (1.0);
        // At full value both halves show: meter row 5 maps to picture row 10 and meter row 495 to
        // row 990. A fill that stretched or repeated one half would fail one of the two checks.
        EXPECT_TRUE (PartsTest::near (bar.at (5), SyntheticBar::upper (column)));
        EXPECT_TRUE (PartsTest::near (bar.at (495), SyntheticBar::lower (column)));
        // Back to 0, so the next column starts from an empty bar.
        bar.meter.setValue (0.0);
    }
}

TEST (PartsMeter, GainReductionBarGrowsFromTheTop)
{
    SyntheticBar bar (5, 1);
    // Without this call the bottom quarter would light up and the checks at rows 60 and 499 would
    // both fail.
    bar.meter.setFillFromTop (true);
    bar.meter.setValue (0.25);
    EXPECT_TRUE (PartsTest::near (bar.at (60), SyntheticBar::upper (0)));   // top 125 pixels lit
    // The lit part ends after row 124 (0.25 * 500 = 125 rows), so row 130 lies just past its edge.
    EXPECT_TRUE (PartsTest::near (bar.at (130), bar.background));
    EXPECT_TRUE (PartsTest::near (bar.at (499), bar.background));
}

TEST (PartsMeter, OutOfRangeValuesShowClampedAndDrawInsideTheMeter)
{
    SyntheticBar bar;
    // All three values come down to 0. Row 499 is the first to light when a bar grows from the
    // bottom, so it would give away even a very short fill.
    for (auto value : { notANumber, -infinity, -0.5 })
    {
        bar.meter.setValue (value);
        EXPECT_EQ (bar.meter.getValue(), 0.0);
        EXPECT_TRUE (PartsTest::near (bar.at (499), bar.background));
    }
    bar.meter.setValue (infinity);
    EXPECT_EQ (bar.meter.getValue(), 1.0);
    // Row 0 is the last to light from the bottom, so its colour shows that the bar is completely
    // full.
    EXPECT_TRUE (PartsTest::near (bar.at (0), SyntheticBar::upper (0)));
}

TEST (PartsMeter, LabelKeepsItsTextUntilTheValueChanges)
{
    SyntheticBar bar;
    juce::Label label ({}, "--");
    // Attaching a label does not write to it; the placeholder text stays until a changed value
    // arrives.
    bar.meter.setValueLabel (&label);
    EXPECT_EQ (label.getText(), "--");

    bar.meter.setValue (0.0);  // the value it already shows
    EXPECT_EQ (label.getText(), "--");

    bar.meter.setValue (1.0);
    EXPECT_EQ (label.getText(), "1");
    bar.meter.setValue (0.5);
    EXPECT_EQ (label.getText(), "0.5");
    // The default text has six significant digits and drops trailing zeros, which is why 1.0
    // became "1" and 0.5 became "0.5" above.
    bar.meter.setValue (0.1234567);
    EXPECT_EQ (label.getText(), "0.123457");

    // A formatter replaces the default text: 0.25 * 100 with one decimal gives "25.0 %". The new
    // value on the next line differs from the shown one, so the label is written again.
    bar.meter.valueFormatter = [] (double v) { return juce::String (v * 100.0, 1) + " %"; };
    bar.meter.setValue (0.25);
    EXPECT_EQ (label.getText(), "25.0 %");
}

TEST (PartsMeter, ValuesOutsideTheRangeAreComparedAfterLimiting)
{
    // Comparing the unlimited value with the shown one would update (and repaint) on every
    // tick while a level sits above full scale; a value that is not a number shows as 0.
    SyntheticBar bar;
    juce::Label label ({}, "--");
    bar.meter.setValueLabel (&label);

    bar.meter.setValue (1.3);
    EXPECT_EQ (label.getText(), "1");
    // The text is overwritten behind the meter's back, so any later write by the meter becomes
    // visible. The next three values all limit to 1, which is already shown, and must leave it
    // alone.
    label.setText ("untouched", juce::dontSendNotification);
    bar.meter.setValue (1.3);
    bar.meter.setValue (7.0);
    bar.meter.setValue (infinity);
    EXPECT_EQ (label.getText(), "untouched");

    // Going from 1 to 0 is a real change, so here the label is written.
    bar.meter.setValue (notANumber);
    EXPECT_EQ (label.getText(), "0");
    label.setText ("untouched", juce::dontSendNotification);
    // NaN is unequal even to itself, so a comparison made before limiting would see a change here
    // every time. After limiting, both this value and -3 are the 0 already shown.
    bar.meter.setValue (notANumber);
    bar.meter.setValue (-3.0);
    EXPECT_EQ (label.getText(), "untouched");
}

namespace
{
struct SyntheticIndicator
{
    SyntheticIndicator() : meter ("none", "none", { 0, 0, 110, 15 })
    {
        meter.backgroundImage = PartsTest::solidImage (220, 30, background);
        // Three frames of 8 x 30 side by side make a strip 24 wide. The frame width set below
        // covers the whole strip until setNumFrames divides it.
        meter.indicatorImage = PartsTest::makeStrip (8, 30, 3, false);
        meter.frameWidth = 24.0f;
        meter.frameHeight = 30.0f;
    }

    // Row 7 is the middle of the meter's 15 rows.
    juce::Colour at (int x) { return PartsTest::snapshot (meter).getPixelAt (x, 7); }

    const juce::Colour background { 0xff303030 };
    SLV::HorizontalMeter meter;
};
} // namespace

TEST (PartsMeter, IndicatorMovesAlongTheScale)
{
    SyntheticIndicator indicator;
    indicator.meter.setNumFrames (1);
    indicator.meter.indicatorImage = PartsTest::solidImage (8, 30, PartsTest::frameColour (5));
    // Assigning a picture leaves the frame width as it was, so setNumFrames is called again to
    // work it out from the new picture: 8 / 1 = 8 instead of 24.
    indicator.meter.setNumFrames (1);
    EXPECT_EQ (indicator.meter.frameWidth, 8.0f);

    indicator.meter.setValue (0.5);  // 4 x 15 at x = 54
    EXPECT_TRUE (PartsTest::near (indicator.at (55), PartsTest::frameColour (5)));
    EXPECT_TRUE (PartsTest::near (indicator.at (56), PartsTest::frameColour (5)));
    // The indicator covers x = 54 to 57, so 52 and 59 lie outside it with a pixel to spare on each
    // side.
    EXPECT_TRUE (PartsTest::near (indicator.at (52), indicator.background));
    EXPECT_TRUE (PartsTest::near (indicator.at (59), indicator.background));

    indicator.meter.setValue (1.0);  // x = 109: its first pixel is the meter's last
    // Three of the indicator's four columns fall beyond the right edge. The tolerance is 40
    // instead of the default 3, so a pixel blended at the edge still counts.
    EXPECT_TRUE (PartsTest::near (indicator.at (109), PartsTest::frameColour (5), 40));
    EXPECT_TRUE (PartsTest::near (indicator.at (100), indicator.background));
}

TEST (PartsMeter, CorrelationShowsItsThreeFrames)
{
    SyntheticIndicator indicator;
    indicator.meter.setNumFrames (3);
    EXPECT_EQ (indicator.meter.frameWidth, 8.0f);

    const std::pair<double, int> cases[] = { { 0.05, 2 }, { 0.3, 1 }, { 0.5, 0 }, { 0.75, 0 } };
    for (auto& [value, frame] : cases)
    {
        SCOPED_TRACE (value);
        indicator.meter.setValue (value);
        EXPECT_EQ (indicator.meter.frame, frame);
        // The place is the indicator's left edge. Adding 2 lands inside its 4-pixel width, for
        // example 54 + 2 = 56 for a value of 0.5.
        const auto x = SLV::indicatorPosition (110, value) + 2;
        EXPECT_TRUE (PartsTest::near (indicator.at (x), PartsTest::frameColour (frame)))
            << PartsTest::describe (indicator.at (x));
    }
}

TEST (PartsMeter, RealPicturesAtRestAndAtFullValue)
{
    // The width is that of the meter on screen, half the width of its background picture.
    struct Bar
    {
        const char *fill, *background;
        int width;
        bool fromTop;
    };
    const Bar bars[] = {
        { "MeterSPeakOn_png", "MeterSPeakOff_png", 5, false }, { "MeterSGROn_png", "MeterSGROff_png", 5, true },
        { "MeterMPeakOn_png", "MeterMPeakOff_png", 10, false }, { "MeterLMainOn_png", "MeterLMainOff_png", 20, false },
    };

    for (auto& bar : bars)
    {
        SCOPED_TRACE (bar.fill);
        SLV::VerticalMeter meter (bar.fill, bar.background, { 25, 25, bar.width, 500 });
        EXPECT_EQ (meter.getBounds(), Rect (25, 25, bar.width, 500));
        EXPECT_EQ (meter.backgroundHeight, 1000);
        EXPECT_EQ (meter.backgroundWidth, bar.width * 2);
        meter.setFillFromTop (bar.fromTop);

        // The resting picture has to be taken before the value is set, as it is the reference for
        // the lit one.
        const auto rest = PartsTest::snapshot (meter);
        meter.setValue (1.0);
        const auto full = PartsTest::snapshot (meter);
        const auto y = bar.fromTop ? 3 : 496;  // the middle of an LED segment
        const auto unlit = rest.getPixelAt (bar.width / 2, y);
        const auto lit = full.getPixelAt (bar.width / 2, y);
        // An opaque pixel shows that the background picture was found and drawn, since a meter
        // without pictures leaves its snapshot transparent.
        EXPECT_EQ (unlit.getAlpha(), 255);
        EXPECT_GT (lit.getBrightness(), unlit.getBrightness() + 0.3f) << PartsTest::describe (unlit) << " " << PartsTest::describe (lit);
    }

    for (auto indicator : { "MeterPointBal_png", "MeterPointCorr_png" })
    {
        SCOPED_TRACE (indicator);
        SLV::HorizontalMeter meter (indicator, "MeterPointOff_png", { 0, 0, 110, 15 });
        // The correlation picture is 24 wide and holds three frames, while the balance picture is
        // a single frame of 8. Both therefore end up with a frame width of 8.
        if (juce::String (indicator).contains ("Corr"))
            meter.setNumFrames (3);
        EXPECT_EQ (meter.frameWidth, 8.0f);
        EXPECT_EQ (meter.frameHeight, 30.0f);

        meter.setValue (0.5);
        const auto middle = PartsTest::snapshot (meter).getPixelAt (56, 7);
        meter.setValue (1.0);
        const auto full = PartsTest::snapshot (meter);
        EXPECT_NE (full.getPixelAt (56, 7), middle);  // the indicator left the middle
        EXPECT_GT (full.getPixelAt (109, 7).getBrightness(), 0.4f);
    }
}

TEST (PartsMeter, MissingPicturesDrawNothing)
{
    SLV::VerticalMeter bar ("NoSuch_png", "NoSuchEither_png", { 0, 0, 10, 500 });
    EXPECT_EQ (bar.backgroundWidth, 0);
    EXPECT_EQ (bar.backgroundHeight, 0);
    // A value above 0 asks for a fill, so drawing has to cope with empty pictures and sizes of 0
    // instead of merely having nothing to show.
    bar.setValue (1.0);
    SLV::HorizontalMeter indicator ("NoSuch_png", "NoSuch_png", { 0, 0, 110, 15 });
    indicator.setNumFrames (3);
    indicator.setValue (0.5);

    for (juce::Component* meter : { (juce::Component*) &bar, (juce::Component*) &indicator })
    {
        // A single pixel that is not fully transparent would make the box non-empty.
        const auto ink = PartsTest::boundsOfPixels (PartsTest::snapshot (*meter), [] (juce::Colour c) { return c.getAlpha() > 0; });
        EXPECT_TRUE (ink.isEmpty());
    }
}
