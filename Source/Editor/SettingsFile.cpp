#include "SettingsFile.h"

#include "RegularFileReader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace SLV::SettingsFile
{
namespace
{
struct Choice
{
    int id;
    const char* stored;
};

constexpr Choice knobModes[] { { 1, "linear" }, { 2, "circular" } };
constexpr Choice sensitivities[] { { 3, "normal" }, { 4, "medium" }, { 5, "low" } };
constexpr Choice guiSizes[] { { 6, "xs" }, { 7, "s" }, { 8, "m" }, { 9, "l" }, { 10, "xl" }, { 11, "xxl" } };

template <size_t n>
juce::String storedText (const Choice (&choices)[n], int id)
{
    for (auto& c : choices)
        if (c.id == id)
            return c.stored;

    return {};
}

template <size_t n>
int idFromText (const Choice (&choices)[n], const juce::String& text, int fallback)
{
    for (auto& c : choices)
        if (text == c.stored)   // exact and case-sensitive
            return c.id;

    return fallback;
}

/** Only a JSON object holds settings; the framework counts an array as an object too. */
bool isJsonObject (const juce::var& value)
{
    return value.getDynamicObject() != nullptr && ! value.isArray();
}

/** The text of the last failed system call, for the messages below. */
juce::String systemError()
{
    return std::strerror (errno);
}

/** Creates a new, empty file of a unique name beside the target and returns its descriptor, or
    -1. Nothing that is already there is opened: O_EXCL with O_NOFOLLOW refuses an existing
    file and a symbolic link alike, so a link planted beside the settings never redirects the
    write. */
int createTemporarySibling (const juce::File& target, juce::File& created)
{
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        const auto candidate = target.getSiblingFile (target.getFileName() + "."
                                                      + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())
                                                      + ".tmp");
        const auto fd = ::open (candidate.getFullPathName().toRawUTF8(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);

        if (fd >= 0)
        {
            created = candidate;
            return fd;
        }

        if (errno != EEXIST)
            return -1;
    }

    errno = EEXIST;
    return -1;
}

/** Writes all bytes and forces them to the disk, so that the rename never puts a file in
    place whose content is still only in memory. */
bool writeAll (int fd, const std::string& text)
{
    for (size_t done = 0; done < text.size();)
    {
        const auto n = ::write (fd, text.data() + done, text.size() - done);

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
            return false;

        done += (size_t) n;
    }

    return ::fsync (fd) == 0;
}

juce::File& folderOverride()
{
    static juce::File folder;
    return folder;
}

/** The text of a property, in the form a string has in the file; a property that is not a
    string is compared in its text form, so it never matches a stored text by accident. */
juce::String propertyText (const juce::var& object, const char* key, const char* fallback)
{
    return object.getProperty (key, fallback).toString();
}
} // namespace

juce::File getDefaultFile()
{
    auto folder = folderOverride();

    if (folder == juce::File())
        folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Solvane");

    return folder.getChildFile ("settings.json");
}

ScopedFolder::ScopedFolder (const juce::File& folder) : previous (folderOverride())
{
    folderOverride() = folder;
}

ScopedFolder::~ScopedFolder()
{
    folderOverride() = previous;
}

EditorSettings parse (const juce::String& text)
{
    const auto value = juce::JSON::parse (text);
    EditorSettings settings;

    // A void value or an array has no properties, so every setting takes its default.
    if (! isJsonObject (value))
        return settings;

    settings.knobMode = knobModeFromText (propertyText (value, "knob_mode", "linear"));
    settings.knobSensitivity = knobSensitivityFromText (propertyText (value, "knob_sensitivity", "normal"));
    settings.guiSize = guiSizeFromText (propertyText (value, "gui_size", "m"));
    return settings;
}

ReadResult read (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    juce::MemoryBlock bytes;

    if (readRegularFile (file, (size_t) maximumSize, bytes).failed())
        return { {}, Source::unusable };

    // The framework's text conversion skips a UTF-8 byte-order mark, which some editors add.
    // It also reads a few bytes past the end of a file that is only a byte-order mark or ends
    // inside a character, so it is given zero bytes to read there.
    const auto size = (int) bytes.getSize();
    bytes.append ("\0\0\0\0\0\0\0\0", 8);
    const auto text = juce::String::createStringFromData (bytes.getData(), size);

    if (! isJsonObject (juce::JSON::parse (text)))
        return { {}, Source::unusable };

    return { parse (text), Source::file };
}

juce::String toJson (const EditorSettings& settings)
{
    // Written by hand: the file's layout is fixed byte for byte (two-space indent, CR LF, no
    // line end after the closing brace), whatever the framework's JSON writer would choose.
    const juce::String newLine ("\r\n");
    auto property = [] (const char* key, const juce::String& value)
    {
        return "  " + juce::JSON::toString (juce::String (key)) + ": " + juce::JSON::toString (value);
    };

    return "{" + newLine
         + property ("knob_mode", storedKnobMode (settings.knobMode)) + "," + newLine
         + property ("knob_sensitivity", storedKnobSensitivity (settings.knobSensitivity)) + "," + newLine
         + property ("gui_size", storedGuiSize (settings.guiSize)) + newLine
         + "}";
}

juce::Result write (const juce::File& file, const EditorSettings& settings)
{
    const auto folder = file.getParentDirectory();

    if (! folder.isDirectory())
    {
        // Whatever stands in the folder's place belongs to someone else: never delete it.
        if (folder.exists())
            return juce::Result::fail ("A file stands where the settings folder should be: " + folder.getFullPathName());

        const auto created = folder.createDirectory();

        if (created.failed())
            return juce::Result::fail ("Cannot create the settings folder " + folder.getFullPathName() + ": "
                                       + created.getErrorMessage());
    }

    if (file.isDirectory())
        return juce::Result::fail ("A folder stands where the settings file should be: " + file.getFullPathName());

    juce::File temporary;
    const auto fd = createTemporarySibling (file, temporary);

    if (fd < 0)
        return juce::Result::fail ("Cannot create a file in the settings folder " + folder.getFullPathName()
                                   + ": " + systemError());

    const auto written = writeAll (fd, toJson (settings).toStdString());
    const auto reason = written ? juce::String() : systemError();

    if (::close (fd) != 0 || ! written)
    {
        ::unlink (temporary.getFullPathName().toRawUTF8());
        return juce::Result::fail ("Cannot write the settings file " + file.getFullPathName() + ": "
                                   + (written ? systemError() : reason));
    }

    // rename replaces the old file in one step; until it succeeds, the old file is untouched.
    if (std::rename (temporary.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
    {
        const auto renameReason = systemError();
        ::unlink (temporary.getFullPathName().toRawUTF8());
        return juce::Result::fail ("Cannot replace the settings file " + file.getFullPathName() + ": " + renameReason);
    }

    return juce::Result::ok();
}

juce::String storedKnobMode (int knobMode) { return storedText (knobModes, knobMode); }
juce::String storedKnobSensitivity (int knobSensitivity) { return storedText (sensitivities, knobSensitivity); }
juce::String storedGuiSize (int guiSize) { return storedText (guiSizes, guiSize); }

int knobModeFromText (const juce::String& text) { return idFromText (knobModes, text, 1); }
int knobSensitivityFromText (const juce::String& text) { return idFromText (sensitivities, text, 3); }
int guiSizeFromText (const juce::String& text) { return idFromText (guiSizes, text, 8); }

int dragPixels (int knobSensitivity)
{
    switch (knobSensitivity)
    {
        case 4: return 290;
        case 5: return 370;
        default: return 215;
    }
}

float scaleFactor (int guiSize)
{
    switch (guiSize)
    {
        case 6: return 0.8f;
        case 7: return 0.9f;
        case 9: return 1.1f;
        case 10: return 1.5f;
        case 11: return 2.0f;
        default: return 1.0f;
    }
}
} // namespace SLV::SettingsFile
