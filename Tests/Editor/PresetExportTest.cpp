// The preset text export's text and its one-step write.
#include "PresetExport.h"

#include <gtest/gtest.h>

namespace
{
namespace PresetExport = SLV::PresetExport;

TEST (PresetExportText, NumbersAsTheStandardStreamWritesThem)
{
    // Six significant digits without trailing zeros. Values below 0.0001 and from a million up
    // switch to an exponent, and 0.9999995 rounds up to "1".
    const std::pair<double, const char*> cases[] {
        { 0.0, "0" }, { 1.0, "1" }, { 0.5, "0.5" }, { 1.0 / 3.0, "0.333333" }, { 2.0 / 3.0, "0.666667" },
        { 0.00005, "5e-05" }, { 0.0001, "0.0001" }, { 0.25, "0.25" }, { 0.999999, "0.999999" },
        { 0.9999995, "1" }, { 123456.7, "123457" }, { 1.0e6, "1e+06" }, { -0.125, "-0.125" },
    };

    for (auto& [value, text] : cases)
        EXPECT_EQ (PresetExport::formatValue (value), text) << value;
}

TEST (PresetExportText, HeaderKnobLinesThenSwitchLinesWithCrLf)
{
    // Lines follow the order of the lists, knobs first. A switch line holds 1 or 0 and then the
    // switch's text; with an empty text the space after the number remains, as in "Unknown: 1 ".
    const auto text = PresetExport::makeText (
        { { "Thresh", 0.0 }, { "Release", 0.5 }, { "CompThr", 1.0 } },
        { { "Power", true, "On" }, { "L/R|M/S", false, "L/R" }, { "EQ Mode", true, "FIR" }, { "Unknown", true, "" } });

    EXPECT_EQ (text, "Preset for Vintaro\r\n"
                     "\r\n"
                     "Thresh: 0\r\n"
                     "Release: 0.5\r\n"
                     "CompThr: 1\r\n"
                     "Power: 1 On\r\n"
                     "L/R|M/S: 0 L/R\r\n"
                     "EQ Mode: 1 FIR\r\n"
                     "Unknown: 1 \r\n");
}

class PresetFolder : public ::testing::Test
{
protected:
    // The random name keeps runs apart. If the folder cannot be created, the assertion keeps the
    // test body from running.
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("vintaro-preset-test-" + juce::Uuid().toString());
        ASSERT_TRUE (folder.createDirectory().wasOk());
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder;
};

TEST_F (PresetFolder, ReplacesTheWholeFileInOneStep)
{
    const auto file = folder.getChildFile ("preset.h");
    // The old text is 1200 characters and the new one 22, so a write that did not shorten the file
    // would leave old text at the end.
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("old content\n", 100)));

    ASSERT_TRUE (PresetExport::write (file, "Preset for Vintaro\r\n\r\n").wasOk());
    EXPECT_EQ (file.loadFileAsString(), "Preset for Vintaro\r\n\r\n");

    // Same text again gives the same file, and no temporary file is left behind.
    ASSERT_TRUE (PresetExport::write (file, "Preset for Vintaro\r\n\r\n").wasOk());
    EXPECT_EQ (file.getSize(), 22);
    // Counted without and then with hidden files, so a leftover is noticed even if it is hidden.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST_F (PresetFolder, ReportsAFileThatCannotBeWritten)
{
    // The export does not create missing folders; it fails and leaves the path absent.
    EXPECT_TRUE (PresetExport::write (folder.getChildFile ("missing").getChildFile ("preset.h"), "x").failed());
    EXPECT_FALSE (folder.getChildFile ("missing").exists());

    // A folder already holding the target's name must make the write fail and must survive it.
    const auto aFolder = folder.getChildFile ("folder.h");
    ASSERT_TRUE (aFolder.createDirectory().wasOk());
    EXPECT_TRUE (PresetExport::write (aFolder, "x").failed());
    EXPECT_TRUE (aFolder.isDirectory());

    EXPECT_TRUE (PresetExport::write (juce::File(), "x").failed());
}
} // namespace
