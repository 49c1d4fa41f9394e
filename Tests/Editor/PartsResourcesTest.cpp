// The embedded resource tables: every picture decodes to the size the controls' frame
// arithmetic relies on, the font loads, and lookups answer only for the table's own names.
#include "PartsTestSupport.h"
#include "ResourceTables.h"

#include <cstring>

namespace
{
struct ImageSize
{
    const char* name;
    int width, height;
    // Selects the table to search: true for SharedResources, false for ProductResources.
    bool shared;
};

// Sizes that other code divides up: a knob strip is 101 frames of 144 rows (14544), the main
// meter's fill is three columns of 40 (120), and the correlation indicator is three frames of 8
// (24).
const ImageSize imageSizes[] = {
    { "About_png", 2080, 1340, false },         { "Background_png", 2080, 1340, false },
    { "KnobComp_png", 144, 14544, false },      { "KnobEQ_png", 144, 14544, false },
    { "KnobExp_png", 144, 14544, false },       { "KnobLim_png", 144, 14544, false },
    { "MeterLMainOff_png", 40, 1000, false },   { "MeterLMainOn_png", 120, 1000, false },
    { "MeterMPeakOff_png", 20, 1000, false },   { "MeterMPeakOn_png", 20, 1000, false },
    { "MeterPointBal_png", 8, 30, false },      { "MeterPointCorr_png", 24, 30, false },
    { "MeterPointOff_png", 220, 30, false },    { "MeterSGROff_png", 10, 1000, false },
    { "MeterSGROn_png", 10, 1000, false },      { "MeterSPeakOff_png", 10, 1000, false },
    { "MeterSPeakOn_png", 10, 1000, false },    { "MeterScale_png", 120, 1020, false },
    { "SwitchRed_png", 24, 48, false },         { "SwitchYellow_png", 24, 48, false },
    { "banner_png", 342, 108, true },           { "settings_png", 46, 108, true },
};

// Data in no known image format gives an invalid image, so callers check isValid before they read
// sizes or pixels.
juce::Image decode (const char* data, int size)
{
    return juce::ImageFileFormat::loadFrom (data, (size_t) size);
}

const char* find (bool shared, const char* name, int& size)
{
    return shared ? SharedResources::findResource (name, size) : ProductResources::findResource (name, size);
}
} // namespace

TEST (PartsResources, EveryPictureDecodesToItsPixelSize)
{
    for (auto& expected : imageSizes)
    {
        SCOPED_TRACE (expected.name);
        // Starting at -1 means that a lookup which finds the data but forgets to set the size
        // fails the check below.
        int size = -1;
        auto* data = find (expected.shared, expected.name, size);
        // The next checks read through this pointer, so a null has to end the test here. That also
        // skips the pictures after it in the table.
        ASSERT_NE (data, nullptr);
        // A PNG signature alone takes 8 bytes, so real data must be longer.
        EXPECT_GT (size, 8);
        EXPECT_EQ (std::memcmp (data, "\x89PNG", 4), 0);

        const auto image = decode (data, size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), expected.width);
        EXPECT_EQ (image.getHeight(), expected.height);
    }
}

TEST (PartsResources, NamedConstantsAreTheTableEntries)
{
    int size = 0;
    // This compares addresses, not contents: the lookup must hand back the very array that the
    // constant names. The call also fills in the size that the following line checks.
    EXPECT_EQ (ProductResources::findResource ("Background_png", size), ProductResources::Background_png);
    EXPECT_EQ (size, ProductResources::Background_pngSize);
    EXPECT_EQ (ProductResources::findResource ("About_png", size), ProductResources::About_png);
    EXPECT_EQ (size, ProductResources::About_pngSize);
    EXPECT_EQ (SharedResources::findResource ("source_sans_pro_otf", size), SharedResources::source_sans_pro_otf);
    EXPECT_EQ (size, SharedResources::source_sans_pro_otfSize);
}

TEST (PartsResources, FontLoadsAsSourceSansPro)
{
    auto typeface = juce::Typeface::createSystemTypefaceFor (SharedResources::source_sans_pro_otf,
                                                             (size_t) SharedResources::source_sans_pro_otfSize);
    ASSERT_NE (typeface, nullptr);
    // Only the start of the name is compared, so the rest of the family name may vary.
    EXPECT_TRUE (typeface->getName().startsWith ("Source Sans")) << typeface->getName();

    const auto font = juce::Font (typeface).withHeight (16.0f);
    EXPECT_GT (font.getStringWidthFloat ("K-14"), 10.0f);
    EXPECT_GT (typeface->getAscent(), 0.5f);
}

TEST (PartsResources, ListsAreInByteOrderOfTheirFileNames)
{
    // Each resource name must be its file name with dots turned into underscores, at the same
    // index in both lists.
    const auto check = [] (const char* const* names, const char* const* files, int count) {
        for (int i = 0; i < count; ++i)
        {
            SCOPED_TRACE (files[i]);
            EXPECT_EQ (juce::String (names[i]), juce::String (files[i]).replaceCharacter ('.', '_'));
            if (i > 0)
            {
                // Strictly less also rules out duplicates. The order is by byte, so capitals come
                // before small letters: "MeterSPeakOn.png" precedes "MeterScale.png" because 'P'
                // is below 'c'.
                EXPECT_LT (std::strcmp (files[i - 1], files[i]), 0);
            }
        }
    };

    // The 20 product entries are all pictures; the 3 shared ones are two pictures and the font.
    EXPECT_EQ (ProductResources::resourceCount, 20);
    EXPECT_EQ (SharedResources::resourceCount, 3);
    check (ProductResources::resourceNames, ProductResources::sourceFileNames, ProductResources::resourceCount);
    check (SharedResources::resourceNames, SharedResources::sourceFileNames, SharedResources::resourceCount);

    EXPECT_STREQ (SharedResources::resourceNames[0], "banner_png");
    EXPECT_STREQ (SharedResources::resourceNames[2], "source_sans_pro_otf");
    EXPECT_STREQ (ProductResources::findSourceFileName ("About_png"), "About.png");
    EXPECT_STREQ (SharedResources::findSourceFileName ("source_sans_pro_otf"), "source_sans_pro.otf");
    // Lookups take the resource name, so the file name with its dot is a miss. A null name is a
    // miss as well.
    EXPECT_EQ (ProductResources::findSourceFileName ("About.png"), nullptr);
    EXPECT_EQ (SharedResources::findSourceFileName (nullptr), nullptr);
}

TEST (PartsResources, NameHashes)
{
    // The values fit hash * 31 + next byte in 32-bit arithmetic that wraps around, which is how a
    // hash can come out negative.
    const std::pair<const char*, int> examples[] = {
        { "About_png", 664639063 },     { "KnobEQ_png", 202485292 },      { "banner_png", -1031345514 },
        { "settings_png", 534696973 },  { "source_sans_pro_otf", 976804999 },
    };
    for (auto& [name, hash] : examples)
        EXPECT_EQ (SLV::resourceNameHash (name), hash) << name;

    // A name outside the table that shares a resource's hash.
    EXPECT_EQ (SLV::resourceNameHash ("BCout_png"), SLV::resourceNameHash ("About_png"));
    // Bytes above 127 count as negative.
    EXPECT_EQ (SLV::resourceNameHash ("\xc3"), -61);
}

TEST (PartsResources, NamesOutsideTheTableGiveNothing)
{
    // A matching hash is not enough, as "BCout_png" shows: the name itself has to be compared too.
    // The other misses differ in case, a trailing space or the table they belong to.
    const std::pair<bool, const char*> misses[] = {
        { false, "x" },          { false, "" },           { false, nullptr },     { false, "about_png" },
        { false, "BCout_png" },  { false, "banner_png" }, { false, "About.png" }, { false, "About_png " },
        { false, "SourceSansPro_otf" }, { false, "MeterScaleSwitch_png" },
        { true, "KnobEQ_png" },  { true, "" },            { true, nullptr },      { true, "Banner_png" },
    };

    for (auto& [shared, name] : misses)
    {
        SCOPED_TRACE (name == nullptr ? "(null)" : name);
        // A value no lookup would leave by chance, so the 0 expected below proves that a miss
        // resets the size.
        int size = 12345;
        EXPECT_EQ (find (shared, name, size), nullptr);
        EXPECT_EQ (size, 0);
    }
}

TEST (PartsResources, KnobStripLookupGivesAPngOfOneHundredAndOneFrames)
{
    int size = 0;
    auto* data = ProductResources::findResource ("KnobEQ_png", size);
    ASSERT_NE (data, nullptr);
    EXPECT_EQ (size, ProductResources::KnobEQ_pngSize);
    const auto strip = juce::ImageCache::getFromMemory (data, size);
    // Both checks are needed: no remainder means whole frames, and 14544 / 101 = 144 equals the
    // strip's width, so the frames are square.
    EXPECT_EQ (strip.getHeight() % 101, 0);
    EXPECT_EQ (strip.getHeight() / 101, strip.getWidth());
}

TEST (PartsResources, KScalePictureMarksZeroAndTheEndsOfEveryColumn)
{
    int size = 0;
    auto* data = ProductResources::findResource ("MeterScale_png", size);
    const auto scale = decode (data, size);
    ASSERT_TRUE (scale.isValid());

    // The scale spends 1000 rows on 48 dB, starting at row 8. Integer division gives 20 rows for 1
    // dB, so this samples row 28.
    const auto background = scale.getPixelAt (1, 8 + 1000 / 48); // an odd reading: no tick
    // How far each column's zero mark lies below full scale, in dB.
    const int zeroDecibels[] = { 20, 14, 12 };

    for (int column = 0; column < 3; ++column)
    {
        SCOPED_TRACE (column);
        const auto x = 40 * column + 1;
        // 0 dBFS at row 8 and -48 dBFS at row 1008 carry a tick.
        EXPECT_NE (scale.getPixelAt (x, 8), background);
        EXPECT_NE (scale.getPixelAt (x, 1008), background);
        // The reading's zero mark is the green one.
        const auto zeroRow = (int) std::lround (8.0 + zeroDecibels[column] * 1000.0 / 48.0);
        const auto zero = scale.getPixelAt (x, zeroRow);
        EXPECT_GT (zero.getGreen(), zero.getRed() + 40) << PartsTest::describe (zero);
        EXPECT_GT (zero.getGreen(), zero.getBlue() + 40) << PartsTest::describe (zero);
    }
}

