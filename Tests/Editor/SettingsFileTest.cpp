// The per-user settings file: what the reader makes of every kind of file, the exact bytes the
// writer produces, and that a failed write never costs the user the previous file.
#include "SettingsFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace
{
using SLV::EditorSettings;
namespace SettingsFile = SLV::SettingsFile;
using Source = SettingsFile::Source;

class SettingsFolder : public ::testing::Test
{
protected:
    // Only the outer folder is created. The settings folder and file are just paths at this point,
    // so tests can see whether a write creates them.
    void SetUp() override
    {
        // A folder of its own per case: CTest runs the cases in parallel processes, and with a
        // shared name one case's clean-up deleted the folder another case was using.
        home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("vintaro-settings-test-" + juce::Uuid().toString());
        ASSERT_TRUE (home.createDirectory().wasOk());
        folder = home.getChildFile ("Solvane");
        file = folder.getChildFile ("settings.json");
    }

    void TearDown() override { home.deleteRecursively(); }

    // A failed assertion in here ends the helper but not the test that called it. Missing parent
    // folders are created first.
    void writeBytes (const juce::File& target, const juce::String& text)
    {
        ASSERT_TRUE (target.getParentDirectory().createDirectory().wasOk());
        // replaceWithData deletes the file for empty data, so an empty file is created directly.
        ASSERT_TRUE (text.isEmpty() ? target.create().wasOk()
                                    : target.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }

    /** Names of everything in the settings folder, sorted. */
    juce::StringArray folderContent() const
    {
        juce::StringArray names;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());

        names.sort (false);
        return names;
    }

    juce::File home, folder, file;
};

/** Lowers the largest file this process may write, so that a write fails half way whoever runs
    the test (permission bits do not stop root). */
struct ScopedFileSizeLimit
{
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);   // a failed write, not a killed process
        ::getrlimit (RLIMIT_FSIZE, &previous);
        auto lowered = previous;
        lowered.rlim_cur = bytes;
        ::setrlimit (RLIMIT_FSIZE, &lowered);
    }

    ~ScopedFileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};

struct ReadCase
{
    const char* name;
    const char* content;   // null: nothing at the path
    // The numbers are the ids of knob mode, sensitivity and size, in that order. The three ranges
    // do not overlap: 1 to 2, 3 to 5 and 6 to 11.
    EditorSettings expected;
    Source source;
};

// The defaults are the ids 1, 3 and 8, stored as "linear", "normal" and "m".
const EditorSettings defaults {};

TEST_F (SettingsFolder, ReadsEveryKindOfFile)
{
    // The source is "file" as soon as the top level is a JSON object, even when no key in it is
    // usable. Each key falls back to its default on its own, so one bad value does not discard the
    // others.
    const ReadCase cases[] {
        { "missing", nullptr, defaults, Source::missing },
        { "empty", "", defaults, Source::unusable },
        { "not JSON", "knob_mode=circular", defaults, Source::unusable },
        { "broken JSON", "{ \"knob_mode\": \"circular\"", defaults, Source::unusable },
        { "array", "[\"circular\", \"low\", \"xl\"]", defaults, Source::unusable },
        { "string", "\"circular\"", defaults, Source::unusable },
        { "all three", "{\"knob_mode\":\"circular\",\"knob_sensitivity\":\"low\",\"gui_size\":\"xs\"}", { 2, 5, 6 }, Source::file },
        { "wrong types", "{\"knob_mode\":2,\"knob_sensitivity\":true,\"gui_size\":[\"xl\"]}", defaults, Source::file },
        { "number as text is not a value", "{\"gui_size\":10}", defaults, Source::file },
        { "letter case matters", "{\"knob_mode\":\"Circular\",\"knob_sensitivity\":\"LOW\",\"gui_size\":\"XL\"}", defaults, Source::file },
        { "unknown values", "{\"knob_mode\":\"spiral\",\"knob_sensitivity\":\"high\",\"gui_size\":\"xxxl\"}", defaults, Source::file },
        { "one key only", "{\"gui_size\":\"xl\"}", { 1, 3, 10 }, Source::file },
        { "two keys", "{\"knob_mode\":\"circular\",\"gui_size\":\"xxl\"}", { 2, 3, 11 }, Source::file },
        { "extra keys are ignored", "{\"theme\":\"dark\",\"knob_sensitivity\":\"medium\",\"gui_size\":\"s\",\"x\":[1,2]}", { 1, 4, 7 }, Source::file },
        { "byte-order mark", "\xEF\xBB\xBF{\"knob_sensitivity\":\"low\",\"gui_size\":\"l\"}", { 1, 5, 9 }, Source::file },
        { "white space and CR LF", "\r\n\t {\r\n  \"knob_mode\" : \"circular\"\r\n}\r\n", { 2, 3, 8 }, Source::file },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Removes the previous case's file, so that a case with null content really starts with
        // nothing at the path.
        file.deleteFile();

        if (c.content != nullptr)
            writeBytes (file, juce::String::fromUTF8 (c.content));

        // Taken before the read, so a reader that changed the file would be caught below.
        const auto before = file.existsAsFile() ? file.loadFileAsString() : juce::String();
        const auto result = SettingsFile::read (file);

        EXPECT_EQ (result.settings.knobMode, c.expected.knobMode);
        EXPECT_EQ (result.settings.knobSensitivity, c.expected.knobSensitivity);
        EXPECT_EQ (result.settings.guiSize, c.expected.guiSize);
        EXPECT_EQ (result.source, c.source);

        // Reading never writes: a missing file stays missing, a bad one stays as it was.
        EXPECT_EQ (file.existsAsFile(), c.content != nullptr);
        if (c.content != nullptr)
        {
            EXPECT_EQ (file.loadFileAsString(), before);
        }
    }
}

TEST_F (SettingsFolder, AFolderWhereTheFileShouldBeGivesDefaults)
{
    // A folder at the path is not a file, so the source is "missing" and not "unusable".
    ASSERT_TRUE (file.createDirectory().wasOk());
    const auto result = SettingsFile::read (file);
    EXPECT_EQ (result.settings, defaults);
    EXPECT_EQ (result.source, Source::missing);
    EXPECT_TRUE (file.isDirectory());
}

// A FIFO would block the editor's constructor until something writes to it, and a device such
// as /dev/zero never ends: neither is read, and both give the defaults at once.
TEST_F (SettingsFolder, ReadsNothingButARegularFile)
{
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto fifo = folder.getChildFile ("fifo.json");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto linkToZero = folder.getChildFile ("zero.json");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (linkToZero, true));

    const juce::File cases[] { fifo, juce::File ("/dev/zero"), linkToZero, juce::File ("/dev/null") };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.getFullPathName());
        const auto result = SettingsFile::read (c);
        EXPECT_EQ (result.settings, defaults);
        EXPECT_EQ (result.source, Source::unusable);
    }

    // The same through the settings folder the editor reads.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (file, true));
    SettingsFile::ScopedFolder moved (folder);
    EXPECT_EQ (SettingsFile::read (SettingsFile::getDefaultFile()).source, Source::unusable);
}

TEST_F (SettingsFolder, OversizedFileIsNotReadAndNotTouched)
{
    // Spaces after the object are valid JSON, so padding changes nothing but the size. The text is
    // plain ASCII, so its length in characters is also its length in bytes.
    const juce::String json ("{\"knob_mode\":\"circular\"}");
    const auto limit = (int) SettingsFile::maximumSize;

    // Exactly at the limit the file is still read ...
    writeBytes (file, json + juce::String::repeatedString (" ", limit - json.length()));
    ASSERT_EQ (file.getSize(), SettingsFile::maximumSize);
    // Mode 2 is not the default, so seeing it proves that the file was read.
    EXPECT_EQ (SettingsFile::read (file).settings.knobMode, 2);

    // ... one byte more and it is ignored as a whole, and left as it is.
    writeBytes (file, json + juce::String::repeatedString (" ", limit - json.length() + 1));
    const auto result = SettingsFile::read (file);
    EXPECT_EQ (result.settings, defaults);
    EXPECT_EQ (result.source, Source::unusable);
    EXPECT_EQ (file.getSize(), SettingsFile::maximumSize + 1);
}

TEST_F (SettingsFolder, WritesTheDefaultsByteForByte)
{
    ASSERT_TRUE (SettingsFile::write (file, defaults).wasOk());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const std::string expected = "{\r\n"
                                 "  \"knob_mode\": \"linear\",\r\n"
                                 "  \"knob_sensitivity\": \"normal\",\r\n"
                                 "  \"gui_size\": \"m\"\r\n"
                                 "}";
    EXPECT_EQ (std::string ((const char*) bytes.getData(), bytes.getSize()), expected);
    EXPECT_EQ (folderContent(), juce::StringArray ("settings.json")) << "the temporary file is left behind";
}

TEST_F (SettingsFolder, EveryCombinationSurvivesARoundTrip)
{
    // 2 modes, 3 sensitivities and 6 sizes make 36 combinations. The file is not deleted in
    // between, so each write after the first also has to replace an existing file.
    for (int mode = 1; mode <= 2; ++mode)
        for (int sensitivity = 3; sensitivity <= 5; ++sensitivity)
            for (int size = 6; size <= 11; ++size)
            {
                const EditorSettings settings { mode, sensitivity, size };
                SCOPED_TRACE (SettingsFile::toJson (settings).toStdString());
                ASSERT_TRUE (SettingsFile::write (file, settings).wasOk());
                const auto result = SettingsFile::read (file);
                EXPECT_EQ (result.source, Source::file);
                EXPECT_EQ (result.settings, settings);
            }
}

TEST_F (SettingsFolder, CreatesAMissingFolder)
{
    // Confirms the starting point: without it the test could pass with a folder that was already
    // there.
    ASSERT_FALSE (folder.exists());
    ASSERT_TRUE (SettingsFile::write (file, { 2, 4, 10 }).wasOk());
    // The extra parentheses keep the preprocessor from splitting the braces at their commas into
    // separate macro arguments.
    EXPECT_EQ (SettingsFile::read (file).settings, (EditorSettings { 2, 4, 10 }));
}

TEST_F (SettingsFolder, FailedWriteKeepsTheOldFile)
{
    ASSERT_TRUE (SettingsFile::write (file, { 2, 5, 11 }).wasOk());
    const auto before = file.loadFileAsString();

    {
        // The new content is longer than the limit: the write must fail, say where, and leave
        // the old settings and no temporary file behind.
        ScopedFileSizeLimit limit (16);
        const auto result = SettingsFile::write (file, defaults);
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (file.getFullPathName())) << result.getErrorMessage();
    }

    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_EQ (folderContent(), juce::StringArray ("settings.json"));
}

// The temporary file gets a new, unique name and is created exclusively: whatever stands at
// a name someone could guess, a symbolic link above all, is neither followed nor replaced.
TEST_F (SettingsFolder, WhatStandsBesideTheFileIsLeftAlone)
{
    const auto victim = home.getChildFile ("victim.txt");
    const auto missingTarget = home.getChildFile ("never-created.txt");

    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> plant;
    };

    const Case cases[] {
        { "stale plain file", [this] (const juce::File& f) { writeBytes (f, "half written"); } },
        { "folder", [] (const juce::File& f) { ASSERT_TRUE (f.createDirectory().wasOk()); } },
        { "link to another file", [&victim] (const juce::File& f) { ASSERT_TRUE (victim.createSymbolicLink (f, true)); } },
        { "link to nothing", [&missingTarget] (const juce::File& f) { ASSERT_TRUE (missingTarget.createSymbolicLink (f, true)); } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory().wasOk());
        writeBytes (victim, "someone else's data");
        const auto planted = file.getSiblingFile ("settings.json.tmp");
        c.plant (planted);

        ASSERT_TRUE (SettingsFile::write (file, { 2, 3, 8 }).wasOk());
        EXPECT_EQ (SettingsFile::read (file).settings, (EditorSettings { 2, 3, 8 }));
        EXPECT_EQ (victim.loadFileAsString(), "someone else's data");
        EXPECT_FALSE (missingTarget.exists());
        EXPECT_TRUE (planted.exists() || planted.isSymbolicLink());
        EXPECT_EQ (folderContent(), juce::StringArray ("settings.json", "settings.json.tmp"));
    }
}

TEST_F (SettingsFolder, NeverDeletesAFileThatIsNotOurs)
{
    // A plain file where the settings folder belongs.
    writeBytes (folder, "someone else's data");
    EXPECT_TRUE (SettingsFile::write (file, defaults).failed());
    EXPECT_TRUE (folder.existsAsFile());
    EXPECT_EQ (folder.loadFileAsString(), "someone else's data");

    // A folder where the settings file belongs.
    folder.deleteFile();
    ASSERT_TRUE (file.createDirectory().wasOk());
    // The file inside shows that the folder was neither removed nor emptied by the failed write.
    ASSERT_TRUE (file.getChildFile ("keep").replaceWithText ("x"));
    EXPECT_TRUE (SettingsFile::write (file, defaults).failed());
    EXPECT_TRUE (file.getChildFile ("keep").existsAsFile());
}

TEST_F (SettingsFolder, TheFolderCanBeMovedForTests)
{
    // This path is only compared, never read or written, so running the test does not touch the
    // user's own settings.
    const auto userFile = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                              .getChildFile ("Solvane").getChildFile ("settings.json");
    EXPECT_EQ (SettingsFile::getDefaultFile(), userFile);

    {
        // The redirection takes the folder that holds settings.json and lasts until the end of
        // this block. The check after the block confirms that the usual path is back.
        SettingsFile::ScopedFolder moved (folder);
        EXPECT_EQ (SettingsFile::getDefaultFile(), file);
    }

    EXPECT_EQ (SettingsFile::getDefaultFile(), userFile);
}

TEST (SettingsValues, TextsDragDistancesAndScales)
{
    // Each row is checked in both directions, from id to stored text and back, so the two
    // conversions cannot drift apart.
    struct Row { int id; const char* stored; };
    const Row modes[] { { 1, "linear" }, { 2, "circular" } };
    const Row sensitivities[] { { 3, "normal" }, { 4, "medium" }, { 5, "low" } };
    const Row sizes[] { { 6, "xs" }, { 7, "s" }, { 8, "m" }, { 9, "l" }, { 10, "xl" }, { 11, "xxl" } };

    for (auto& r : modes)
    {
        EXPECT_EQ (SettingsFile::storedKnobMode (r.id), r.stored);
        EXPECT_EQ (SettingsFile::knobModeFromText (r.stored), r.id);
    }
    for (auto& r : sensitivities)
    {
        EXPECT_EQ (SettingsFile::storedKnobSensitivity (r.id), r.stored);
        EXPECT_EQ (SettingsFile::knobSensitivityFromText (r.stored), r.id);
    }
    for (auto& r : sizes)
    {
        EXPECT_EQ (SettingsFile::storedGuiSize (r.id), r.stored);
        EXPECT_EQ (SettingsFile::guiSizeFromText (r.stored), r.id);
    }

    // The distance grows as the sensitivity falls: "low" asks for 370 pixels where "normal" asks
    // for 215.
    EXPECT_EQ (SettingsFile::dragPixels (3), 215);
    EXPECT_EQ (SettingsFile::dragPixels (4), 290);
    EXPECT_EQ (SettingsFile::dragPixels (5), 370);

    // Indexed by size - 6, as the size ids start at 6. The default size 8 picks entry 2, a scale
    // of 1.0.
    const float scales[] { 0.8f, 0.9f, 1.0f, 1.1f, 1.5f, 2.0f };
    for (int size = 6; size <= 11; ++size)
        EXPECT_FLOAT_EQ (SettingsFile::scaleFactor (size), scales[size - 6]);
}
} // namespace
