// The product panel: every child the editor adds, in creation order, with its kind, component ID
// and bounds; one control per parameter; the host index of each component; the fixed size.
#include "EditorTestHost.h"

#include "Parts/EmbeddedFont.h"
#include "Parts/LevelLabel.h"
#include "ProductLayout.h"

#include <map>
#include <set>
#include <vector>

namespace
{
using namespace EditorTest;

enum Kind { T, K, V, H, D, S, L };   // toggle, knob, vertical meter, horizontal meter, drop-down, scale, label

// One expected child of the editor. The bounds are relative to the editor's top-left corner.
struct Row
{
    Kind kind;
    const char* id;    // component ID; "" for elements without a parameter
    int x, y, w, h;
};

// The panel, element by element in creation order (1 to 78).
const Row panel[] {
    { T, "Power", 50, 634, 12, 12 },
    { K, "Thresh", 39, 29, 72, 91 }, { K, "Ratio", 39, 164, 72, 91 },
    { K, "Attack", 39, 299, 72, 91 }, { K, "Release", 39, 429, 72, 91 },
    { T, "ExpByp", 50, 549, 12, 12 },
    { V, "", 135, 25, 5, 500 }, { V, "", 145, 25, 5, 500 }, { V, "", 165, 25, 5, 500 },
    { K, "MHiShlf", 214, 29, 72, 91 }, { T, "MHiShByp", 309, 59, 12, 12 }, { T, "HgSlfLnk", 324, 59, 12, 12 },
    { T, "SHiShByp", 339, 59, 12, 12 }, { K, "SHiShlf", 374, 29, 72, 91 },
    { K, "MHiBand", 214, 129, 72, 91 }, { T, "MHiBdByp", 309, 159, 12, 12 }, { T, "HgBndLnk", 324, 159, 12, 12 },
    { T, "SHiBdByp", 339, 159, 12, 12 }, { K, "SHiBand", 374, 129, 72, 91 },
    { K, "MMidBand", 214, 229, 72, 91 }, { T, "MMdBdByp", 309, 259, 12, 12 }, { T, "MdBndLnk", 324, 259, 12, 12 },
    { T, "SMdBdByp", 339, 259, 12, 12 }, { K, "SMidBand", 374, 229, 72, 91 },
    { K, "MLoBand", 214, 329, 72, 91 }, { T, "MLwBdByp", 309, 359, 12, 12 }, { T, "LwBndLnk", 324, 359, 12, 12 },
    { T, "SLwBdByp", 339, 359, 12, 12 }, { K, "SLoBand", 374, 329, 72, 91 },
    { K, "MLowShlf", 214, 429, 72, 91 }, { T, "MLwShByp", 309, 459, 12, 12 }, { T, "LwSlfLnk", 324, 459, 12, 12 },
    { T, "SLwShByp", 339, 459, 12, 12 }, { K, "SLowShlf", 374, 429, 72, 91 },
    { K, "MGain", 214, 529, 72, 91 }, { T, "MGainByp", 309, 559, 12, 12 }, { T, "GainLnk", 324, 549, 12, 12 },
    { T, "SGainByp", 339, 559, 12, 12 }, { K, "SGain", 374, 529, 72, 91 },
    { T, "GainInvr", 324, 569, 12, 12 },
    { T, "MidByp", 245, 629, 12, 12 }, { T, "MidSolo", 245, 649, 12, 12 },
    { T, "SideByp", 405, 629, 12, 12 }, { T, "SideSolo", 405, 649, 12, 12 },
    { T, "L/R|M/S", 310, 629, 12, 12 }, { T, "EQ Mode", 340, 629, 12, 12 },
    { V, "", 475, 25, 5, 500 }, { V, "", 485, 25, 5, 500 },
    { K, "CompThr", 529, 29, 72, 91 }, { K, "CompRtio", 529, 129, 72, 91 }, { K, "CompAtt", 529, 229, 72, 91 },
    { K, "CompRel", 529, 329, 72, 91 }, { K, "CompGain", 529, 429, 72, 91 },
    { T, "CAG", 540, 544, 12, 12 }, { T, "CByp", 540, 564, 12, 12 },
    { V, "", 625, 25, 5, 500 }, { V, "", 635, 25, 5, 500 }, { V, "", 655, 25, 5, 500 },
    { K, "LGain", 699, 29, 72, 91 }, { K, "LCeil", 699, 164, 72, 91 },
    { K, "LRel", 699, 299, 72, 91 }, { K, "MakeUp", 699, 429, 72, 91 },
    { T, "LByp", 710, 544, 12, 12 },
    { V, "", 795, 25, 5, 500 }, { V, "", 805, 25, 5, 500 }, { V, "", 825, 25, 5, 500 },
    { D, "MetSwi", 875, 560, 120, 15 },
    { V, "", 890, 25, 10, 500 }, { V, "", 970, 25, 10, 500 }, { V, "", 905, 25, 20, 500 }, { V, "", 945, 25, 20, 500 },
    { H, "", 880, 605, 110, 15 },
    { S, "", 925, 21, 20, 510 },
    { H, "", 880, 625, 110, 15 },
    { L, "", 875, 535, 25, 15 }, { L, "", 905, 535, 25, 15 }, { L, "", 940, 535, 25, 15 }, { L, "", 970, 535, 25, 15 },
};

// The first cast that succeeds decides, and classes derived from a listed one count as that kind
// too, so a subclass of juce::Label is an L. An unknown child records a failure and still returns
// a kind, so the caller can carry on with the remaining elements.
Kind kindOf (juce::Component* c)
{
    if (dynamic_cast<SLV::Toggle*> (c) != nullptr) return T;
    if (dynamic_cast<SLV::Knob*> (c) != nullptr) return K;
    if (dynamic_cast<SLV::VerticalMeter*> (c) != nullptr) return V;
    if (dynamic_cast<SLV::HorizontalMeter*> (c) != nullptr) return H;
    if (dynamic_cast<SLV::DropDown*> (c) != nullptr) return D;
    if (dynamic_cast<juce::ImageComponent*> (c) != nullptr) return S;
    if (dynamic_cast<juce::Label*> (c) != nullptr) return L;
    ADD_FAILURE() << "unexpected child " << c->getName();
    return L;
}

constexpr int numFrameChildren = 5;   // about panel, background, banner, settings button, hotspot

using EditorLayout = EditorFixture;

TEST_F (EditorLayout, EveryChildInCreationOrderWithKindIdAndBounds)
{
    auto& e = openEditor();
    // The loops below count to a literal 78, so the length of the table is tied to it here. Both
    // counts are asserted because the loops index by them.
    ASSERT_EQ (std::size (panel), 78u);
    ASSERT_EQ (e.getNumChildComponents(), numFrameChildren + 78);

    // The frame's own children come first, the About panel at the very back.
    EXPECT_EQ (e.getChildComponent (0), &e.about);
    EXPECT_EQ (e.getChildComponent (1), &e.background);
    EXPECT_EQ (e.getChildComponent (2), &e.bannerButton);
    EXPECT_EQ (e.getChildComponent (3), &e.settingsButton);
    EXPECT_EQ (e.getChildComponent (4), &e.aboutButton);

    for (int i = 0; i < 78; ++i)
    {
        SCOPED_TRACE ("element " + std::to_string (i + 1));
        // The children of the frame shift the panel: element 0 of the table is child 5.
        auto* child = e.getChildComponent (numFrameChildren + i);
        const auto& row = panel[i];
        EXPECT_EQ (kindOf (child), row.kind);
        EXPECT_EQ (child->getComponentID(), juce::String (row.id));
        EXPECT_EQ (child->getBounds(), juce::Rectangle<int> (row.x, row.y, row.w, row.h));
        EXPECT_TRUE (child->isVisible());
    }

    // The data table the editor is built from says the same.
    const auto& elements = SLV::ProductLayout::elements();
    for (int i = 0; i < 78; ++i)
        EXPECT_EQ (elements[(size_t) i].getBounds(), juce::Rectangle<int> (panel[i].x, panel[i].y, panel[i].w, panel[i].h)) << i + 1;
}

TEST_F (EditorLayout, ListsHoldTheControlsInCreationOrderWithAttachments)
{
    auto& e = openEditor();
    // Asserted rather than expected because the loops below index these three lists. 25 knobs, 30
    // toggles and one drop-down make 56 controls, the number of parameters counted in the next
    // test. With the 17 meters, the scale and the four labels they add up to the 78 elements.
    ASSERT_EQ (e.knobs.size(), 25);
    ASSERT_EQ (e.toggles.size(), 30);
    ASSERT_EQ (e.dropDowns.size(), 1);
    EXPECT_EQ (e.knobAttachments.size(), 25);
    EXPECT_EQ (e.toggleAttachments.size(), 30);
    EXPECT_EQ (e.dropDownAttachments.size(), 1);
    EXPECT_EQ (e.parameterAttachments.size(), 1);
    EXPECT_EQ (e.meters.size(), 17);

    std::vector<juce::String> knobIds, toggleIds;
    for (auto& row : panel)
    {
        // Picking the rows of one kind keeps their order, so the n-th knob of the panel has to be
        // the n-th entry of the editor's list. An element moved in the table shifts the indices
        // used elsewhere in these tests.
        if (row.kind == K) knobIds.push_back (row.id);
        if (row.kind == T) toggleIds.push_back (row.id);
    }

    for (int i = 0; i < 25; ++i)
        EXPECT_EQ (e.knobs[i]->getComponentID(), knobIds[(size_t) i]);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ (e.toggles[i]->getComponentID(), toggleIds[(size_t) i]);

    // Attached: a knob shows its parameter's value and moves it.
    auto* thresh = e.knobs[16];   // "CompThr", default 1
    EXPECT_DOUBLE_EQ (thresh->getValue(), 1.0);
    // The synchronous notification makes the attachment write the parameter before the next line
    // reads it. An asynchronous one would wait for the message loop.
    thresh->setValue (0.25, juce::sendNotificationSync);
    EXPECT_NEAR (processor->valueTreeState.getParameter ("CompThr")->getValue(), 0.25f, 1e-6f);
}

TEST_F (EditorLayout, EveryParameterIndexHasExactlyOneControl)
{
    auto& e = openEditor();
    std::map<juce::String, int> controlsPerId;

    for (auto* child : e.getChildren())
        if (child->getComponentID().isNotEmpty())
            ++controlsPerId[child->getComponentID()];

    for (int index = 0; index < 56; ++index)
    {
        const auto& id = processor->parameterIDs[(size_t) index];
        // Looking up an ID that has no control adds it with the count 0, so it fails here and not
        // through a missing entry.
        EXPECT_EQ (controlsPerId[id], 1) << index << " " << id;
    }

    // The lookups above have put the parameter IDs into the map. A size of 56 then means that no
    // child carries an ID from outside that list.
    EXPECT_EQ (controlsPerId.size(), 56u);

    // Uses count, as the index operator would add the very IDs whose absence is being checked.
    for (auto* id : { "GR Expander", "GR Compressor", "GR Limiter" })
        EXPECT_EQ (controlsPerId.count (id), 0u) << id;
}

TEST_F (EditorLayout, ControlsMapToTheirHostParameterIndex)
{
    auto& e = openEditor();
    int controls = 0;

    for (auto* child : e.getChildren())
    {
        const auto id = child->getComponentID();

        if (id.isEmpty())
        {
            // Meters, labels, the scale and the frame's own parts carry no ID, and -1 is the
            // answer for a component without a parameter.
            EXPECT_EQ (e.getControlParameterIndex (*child), -1);
            continue;
        }

        auto* parameter = processor->valueTreeState.getParameter (id);
        // The lookup gives null for an unknown ID, so this has to stop the test before the
        // parameter is used.
        ASSERT_NE (parameter, nullptr) << id;
        EXPECT_EQ (e.getControlParameterIndex (*child), parameter->getParameterIndex()) << id;
        ++controls;
    }

    EXPECT_EQ (controls, 56);
    EXPECT_EQ (e.getControlParameterIndex (*e.dropDowns[0]), processor->valueTreeState.getParameter ("MetSwi")->getParameterIndex());

    // The casts give the list one common element type, which the compiler cannot deduce from
    // pointers to different classes.
    for (juce::Component* c : { (juce::Component*) &e.background, (juce::Component*) &e.bannerButton,
                                (juce::Component*) &e.about, (juce::Component*) &e.settingsButton })
        EXPECT_EQ (e.getControlParameterIndex (*c), -1);

    // An ID that no parameter has must give -1 too, and not only an empty one.
    juce::Component stranger;
    stranger.setComponentID ("NoSuchParameter");
    EXPECT_EQ (e.getControlParameterIndex (stranger), -1);
}

TEST_F (EditorLayout, TheFrameAndItsBottomBar)
{
    auto& e = openEditor();
    // The height is the panel's 670 plus a bar of 29 below it. The banner button starts at 672 and
    // ends exactly at the lower edge, 672 + 27 = 699.
    EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 1040, 699));
    EXPECT_EQ (e.editorWidth, 1040);
    EXPECT_EQ (e.editorHeight, 699);
    EXPECT_EQ (e.background.getBounds(), juce::Rectangle<int> (0, 0, 1040, 670));
    EXPECT_EQ (e.bannerButton.getBounds(), juce::Rectangle<int> (2, 672, 171, 27));
    EXPECT_EQ (e.presetManager.getBounds(), juce::Rectangle<int> (540, 671, 120, 20));
    EXPECT_EQ (e.settingsButton.getBounds(), juce::Rectangle<int> (994, 671, 23, 27));
    // The About panel has the same bounds as the background, so it covers the panel but leaves the
    // bottom bar free.
    EXPECT_EQ (e.about.getBounds(), juce::Rectangle<int> (0, 0, 1040, 670));
    EXPECT_EQ (e.aboutButton.getBounds(), juce::Rectangle<int> (33, 583, 145, 40));
    EXPECT_EQ (e.about.versionLabel.getPosition(), juce::Point<int> (830, 35));

    // The preset box is laid out but never shown.
    EXPECT_EQ (e.presetManager.getParentComponent(), nullptr);
    EXPECT_TRUE (e.isMeterTimerRunning());
}

TEST_F (EditorLayout, SnapsBackToItsOneSize)
{
    auto& e = openEditor();
    std::vector<juce::Rectangle<int>> before;
    // The bounds are kept in child order, so the comparison below also fails if a resize changes
    // that order.
    for (auto* child : e.getChildren())
        before.push_back (child->getBounds());

    // One size is smaller and one is exactly double with its corner moved. In both cases the
    // editor must return to its size and to the position 0, 0.
    for (auto size : { juce::Rectangle<int> (0, 0, 500, 300), juce::Rectangle<int> (10, 20, 2080, 1398) })
    {
        e.setBounds (size);
        EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 1040, 699));

        for (int i = 0; i < e.getNumChildComponents(); ++i)
            EXPECT_EQ (e.getChildComponent (i)->getBounds(), before[(size_t) i]) << i;
    }
}

TEST_F (EditorLayout, SameBoundsAtEveryGuiSize)
{
    auto& e = openEditor();
    std::vector<juce::Rectangle<int>> before;
    for (auto* child : e.getChildren())
        before.push_back (child->getBounds());

    const float scales[] { 0.8f, 0.9f, 1.0f, 1.1f, 1.5f, 2.0f };

    for (int size = 6; size <= 11; ++size)
    {
        // The choice acts through the desktop's global scale factor, which is applied outside the
        // component's own coordinates. That is why neither the editor's bounds nor its children's
        // may change.
        e.menu.setGuiSize (size);
        // Sizes 6 to 11 map to the table from its start: size 9, for example, is entry 3, a factor
        // of 1.1.
        EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), scales[size - 6]);
        EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 1040, 699));

        for (int i = 0; i < e.getNumChildComponents(); ++i)
            EXPECT_EQ (e.getChildComponent (i)->getBounds(), before[(size_t) i]) << size << " " << i;
    }
}

TEST_F (EditorLayout, MeterScaleAndRmsMetersFollowTheScaleChoice)
{
    // The parameter is set before an editor exists, so the first checks see what the editor takes
    // over on opening and not its reaction to a change.
    processor = std::make_unique<SLV::VintaroProcessor>();
    auto* scale = processor->valueTreeState.getParameter ("MetSwi");
    // The parameter is set in normalised form, so the choice index 2 has to be converted first.
    scale->setValueNotifyingHost (scale->convertTo0to1 (2.0f));

    auto& e = openEditor();
    using RP = juce::RectanglePlacement;
    // The placement selects which part of the scale image lines up with the component: right for
    // choice 2, middle for 1 and left for 0. The RMS meters use the same number as their fill
    // column.
    EXPECT_EQ (e.meterScale->getImagePlacement().getFlags(), RP::fillDestination | RP::xRight);
    EXPECT_EQ (e.rmsLeftMeter->fillColumn, 2);
    EXPECT_EQ (e.rmsRightMeter->fillColumn, 2);

    // Choosing "K-14" in the drop-down moves the parameter, the scale and both meters at once.
    e.dropDowns[0]->setSelectedId (2, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (scale->convertFrom0to1 (scale->getValue()), 1.0f);
    EXPECT_EQ (e.meterScale->getImagePlacement().getFlags(), RP::fillDestination | RP::xMid);
    EXPECT_EQ (e.rmsLeftMeter->fillColumn, 1);
    EXPECT_EQ (e.rmsRightMeter->fillColumn, 1);

    e.dropDowns[0]->setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (e.meterScale->getImagePlacement().getFlags(), RP::fillDestination | RP::xLeft);
    EXPECT_EQ (e.rmsLeftMeter->fillColumn, 0);

    EXPECT_EQ (e.dropDowns[0]->getItemText (0), "K-20");
    EXPECT_EQ (e.dropDowns[0]->getItemText (2), "K-12");
    EXPECT_EQ (e.dropDowns[0]->getItemId (2), 3);
}

TEST_F (EditorLayout, EachValueLabelShowsTheLevelOfTheMeterItStandsUnder)
{
    auto& e = openEditor();
    // Finds a label by its place on the panel and not by a list index, so the test ties what the
    // user sees under a meter to that meter's value. Without a match it gives null, which the loop
    // below rules out for the four places.
    auto labelAt = [&e] (int x) -> juce::Label*
    {
        for (auto* child : e.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && child->getX() == x && child->getY() == 535)
                return label;
        return nullptr;
    };

    for (int x : { 875, 905, 940, 970 })
    {
        ASSERT_NE (labelAt (x), nullptr) << x;
        EXPECT_EQ (labelAt (x)->getText(), "--") << x;
    }

    // Distinct display values on the four meters: 0 dB, -12 dB, -24 dB, -36 dB.
    e.meters[11]->setValue (1.0);
    e.meters[13]->setValue (0.75);
    e.meters[14]->setValue (0.5);
    e.meters[12]->setValue (0.25);

    auto levelOf = [&] (int x) { return labelAt (x)->getText().getDoubleValue(); };
    EXPECT_NEAR (levelOf (875), 0.0, 0.05);     // peak left, under the meter at 890
    // The wide tolerance allows for a label that has dropped its decimal to fit.
    EXPECT_NEAR (levelOf (905), -12.0, 0.5);    // RMS left, under 905 to 925
    EXPECT_NEAR (levelOf (940), -24.0, 0.5);    // RMS right, under 945 to 965
    EXPECT_NEAR (levelOf (970), -36.0, 0.5);    // peak right, under 970 to 980

    // Below the bottom of the range the label says so instead of showing a number.
    e.meters[12]->setValue (0.0);
    EXPECT_EQ (labelAt (970)->getText(), "--");
}

// Ink of a level label's text on screen: 0 on the light area (as in the shot's top-left corner),
// 1 for black. Ink (x, y, threshold) tells whether a pixel reaches a share of a peak.
struct LabelInk
{
    // Keeps a reference to the image, which therefore has to outlive this object. The pixel access
    // opens on the member shot, so shot must stay declared before pixels.
    explicit LabelInk (const juce::Image& shotToRead) : shot (shotToRead), pixels (shot, juce::Image::BitmapData::readOnly)
    {
        // This pixel is the reference for the whole image. It has to lie on the light area and
        // must not be black, as the ink is divided by its brightness.
        paper = pixels.getPixelColour (0, 0).getPerceivedBrightness();
    }

    // With a paper brightness of 0.8, a pixel at 0.2 has an ink of 0.75. Pixels brighter than the
    // paper count as 0 and not as negative ink.
    float at (int x, int y) const { return juce::jmax (0.0f, (paper - pixels.getPixelColour (x, y).getPerceivedBrightness()) / paper); }

    // The range excludes toX, and an empty one gives 0.
    float peak (int fromX, int toX) const
    {
        float result = 0.0f;
        for (int x = fromX; x < toX; ++x)
            for (int y = 0; y < shot.getHeight(); ++y)
                result = juce::jmax (result, at (x, y));
        return result;
    }

    /** The first and one past the last row in which a column of the range reaches the share. */
    juce::Range<int> rows (int fromX, int toX, float level) const
    {
        // The limits start crossed over. If no pixel reaches the level, top stays at the height of
        // the image and the result is an empty range there.
        int top = shot.getHeight(), bottom = 0;
        for (int x = fromX; x < toX; ++x)
            for (int y = 0; y < shot.getHeight(); ++y)
                if (at (x, y) >= level)
                {
                    top = juce::jmin (top, y);
                    bottom = juce::jmax (bottom, y + 1);
                }
        return { top, juce::jmax (top, bottom) };
    }

    const juce::Image& shot;
    juce::Image::BitmapData pixels;
    float paper = 1.0f;
};

TEST_F (EditorLayout, OutputLevelMinusReadsAsClearlyAsTheDigits)
{
    auto& e = openEditor();
    struct Case { double value; const char* text; };
    // The texts follow from the 48 dB range: 0.9373 gives -3.01 and 0.01 gives -47.52, each
    // rounded to one decimal. They put digits of different widths behind the minus.
    const Case cases[] { { 0.75, "-12.0" }, { 0.9373, "-3.0" }, { 0.01, "-47.5" }, { 0.5, "-24.0" } };

    for (float scale : { 1.0f, 2.0f })
        for (auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.text) + " at " + juce::String (scale));
            e.meters[13]->setValue (c.value);
            // The pixel positions below assume this very text, so a different one ends the test
            // here.
            ASSERT_EQ (e.rmsLeftValueLabel->getText(), c.text);

            // Inside the light area's rim, which is darker than the area itself.
            const auto shot = e.createComponentSnapshot (e.rmsLeftValueLabel->getBounds().reduced (1, 2), true, scale);
            // The cut-out is 23 by 11 pixels for a label of 25 by 15, twice that at 200 %. Without
            // the rim, its corner pixel can serve as the paper colour.
            const LabelInk ink (shot);

            // Finds the left edge of the minus: the first column with at least a quarter of full
            // ink, so that faint smoothing beside the glyph does not count.
            int first = 0;
            while (first < shot.getWidth() && ink.peak (first, first + 1) < 0.25f)
                ++first;

            // The minus: the first three pixels of ink (six at 200 %); the digits: from a pixel on.
            const auto minusEnd = first + juce::roundToInt (3 * scale);
            // One pixel is left between the minus and the digits, two at 200 %, so the soft edge
            // of one is not measured as part of the other.
            const auto digitsStart = first + juce::roundToInt (4 * scale);
            // Also catches a picture without ink, where the search above runs to the right edge.
            ASSERT_LT (digitsStart, shot.getWidth());

            const auto digitPeak = ink.peak (digitsStart, shot.getWidth());
            // Rows count from half of the darkest ink on, which leaves out the pale smoothing
            // above and below the digits.
            const auto digitRows = ink.rows (digitsStart, shot.getWidth(), 0.5f * digitPeak);

            // Every column of the minus as dark as the digits' darkest ink, in one solid row (two at
            // 200 %) rather than two pale ones, and in the middle third of the digits' height.
            for (int x = first; x < minusEnd; ++x)
                EXPECT_GE (ink.peak (x, x + 1), digitPeak - 0.02f) << "column " << x;

            const auto minusRows = ink.rows (first, minusEnd, 0.5f * digitPeak);
            EXPECT_LE (minusRows.getLength(), juce::roundToInt (scale));
            // For digits in rows 2 to 10, a third is 2.67 rows, so the middle of the minus has to
            // lie between 4.67 and 7.33.
            const auto third = (float) digitRows.getLength() / 3.0f;
            const auto middle = 0.5f * (float) (minusRows.getStart() + minusRows.getEnd());
            EXPECT_GT (middle, (float) digitRows.getStart() + third);
            EXPECT_LT (middle, (float) digitRows.getEnd() - third);
        }
}

TEST (OutputLevelText, AsManyDigitsAsFitTheLabel)
{
    const auto font = SLV::makeEmbeddedFont (SLV::createEmbeddedTypeface(), 11.0f);   // the labels' font
    const int width = SLV::VintaroEditor::valueLabelTextWidth;

    struct Case { double value; double decibels; };
    // The last case sits a hair above the bottom of the range and must still give a number, while
    // 0.0 further down gives dashes.
    const Case cases[] { { 1.0, 0.0 }, { 0.9373, -3.01 }, { 0.75, -12.0 }, { 0.5, -24.0 }, { 0.01, -47.52 }, { 1.0e-6, -48.0 } };

    for (auto& c : cases)
    {
        const auto text = SLV::ProductLayout::formatOutputLevel (c.value, font, width);
        EXPECT_LE (SLV::LevelLabel::textWidth (font, text), (float) width) << text;
        // Half a decibel is the most that rounding to a whole number can add when the decimal does
        // not fit.
        EXPECT_NEAR (text.getDoubleValue(), c.decibels, 0.5) << text;
        // None of these levels lies between 0 and -1 dB, so a text starting like this would be a
        // zero that kept its sign.
        EXPECT_FALSE (text.startsWith ("-0")) << text;
    }

    EXPECT_EQ (SLV::ProductLayout::formatOutputLevel (1.0, font, width), "0.0");
    EXPECT_EQ (SLV::ProductLayout::formatOutputLevel (0.9373, font, width), "-3.0");

    // NaN compares false with everything, so it needs the same answer as a level below the range
    // without passing as a valid one.
    for (double below : { 0.0, -0.2, -5.52, std::nan ("") })
        EXPECT_EQ (SLV::ProductLayout::formatOutputLevel (below, font, width), "--") << below;

    // A narrower label drops the decimal instead of cutting the number.
    EXPECT_EQ (SLV::ProductLayout::formatOutputLevel (0.5, font, 1), "-24");
}
} // namespace

namespace
{
TEST_F (EditorLayout, PresetBoxListsTheProgramsAndSelectsByItemId)
{
    processor = std::make_unique<SLV::VintaroProcessor>();
    // The order is that of a host: channel layout and rate first, then prepare, then a block of at
    // most the prepared size.
    processor->setPlayConfigDetails (2, 2, 48000.0, 64);
    processor->prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    buffer.clear();
    processor->processBlock (buffer, midi);   // a running processor, as the editor finds it in a host

    auto& e = openEditor();
    auto& box = e.presetManager.comboBox;
    ASSERT_EQ (box.getNumItems(), 6);

    const char* names[] { "Default", "Alpenfrisch", "BergPanorama", "Eisbock", "Pfundig", "Almenrausch" };
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (box.getItemText (i), names[i]);
        // The ID is the program number plus one, as 0 would mean no selection.
        EXPECT_EQ (box.getItemId (i), i + 1);
    }

    box.setSelectedId (4, juce::sendNotificationSync);
    // ID 4 is the fourth entry, "Eisbock", and program 3. The box is not on screen, yet choosing
    // in it must switch the program at once, before the next line reads it.
    EXPECT_EQ (processor->getCurrentProgram(), 3);
    box.setSelectedId (6, juce::sendNotificationSync);
    EXPECT_EQ (processor->getCurrentProgram(), 5);
}
} // namespace
