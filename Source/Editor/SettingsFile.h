#pragma once

#include <JuceHeader.h>

namespace SLV
{
/** The three per-user editor settings, as the settings menu's item IDs. */
struct EditorSettings
{
    int knobMode = 1;         ///< 1 linear, 2 circular
    int knobSensitivity = 3;  ///< 3 normal, 4 medium, 5 low
    int guiSize = 8;          ///< 6 XS ... 11 XXL; 8 is 100 %

    bool operator== (const EditorSettings& other) const noexcept
    {
        return knobMode == other.knobMode && knobSensitivity == other.knobSensitivity && guiSize == other.guiSize;
    }
    bool operator!= (const EditorSettings& other) const noexcept { return ! operator== (other); }
};

/** Reading and writing the per-user settings file "settings.json".

    The file is one JSON object with the string properties "knob_mode", "knob_sensitivity"
    and "gui_size". Anything the reader does not recognise gives that setting's default; the
    reader never writes, and reads only a regular file of at most maximumSize bytes. The writer
    replaces the file in one step (a new temporary file of a unique name in the same folder,
    then a rename), so a failed write leaves the previous file as it was.
    Message thread only.
*/
namespace SettingsFile
{
    /** Files larger than this are not read at all: a settings file is a few dozen bytes. The
        limit is counted while reading, whatever size the file system reports. */
    constexpr juce::int64 maximumSize = 64 * 1024;

    /** Where the settings of this user live: <user application data>/Solvane/settings.json,
        unless a test has moved the folder with ScopedFolder. */
    juce::File getDefaultFile();

    /** Moves the settings folder for its lifetime, so that tests never touch the user's file. */
    class ScopedFolder
    {
    public:
        explicit ScopedFolder (const juce::File& folder);
        ~ScopedFolder();

    private:
        juce::File previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedFolder)
    };

    /** How a read went. */
    enum class Source
    {
        missing,   ///< nothing (or a folder) at the path: defaults
        file,      ///< the file was read; unrecognised values took their defaults
        unusable   ///< too large, unreadable or not a JSON object: defaults
    };

    struct ReadResult
    {
        EditorSettings settings;
        Source source = Source::missing;
    };

    /** Reads the file; never throws and never writes. */
    ReadResult read (const juce::File& file);

    /** The settings that a text stands for (a JSON object, else all defaults). */
    EditorSettings parse (const juce::String& text);

    /** The file's exact content: the multi-line JSON object with CR LF line ends. */
    juce::String toJson (const EditorSettings& settings);

    /** Writes the settings, creating the folder when needed. A plain file where the folder
        should be is left alone and the write fails. The old file is kept on any failure, and
        nothing else in the folder is opened or replaced. A failure's message names the file
        or folder that could not be written and why. */
    juce::Result write (const juce::File& file, const EditorSettings& settings);

    /** Texts of one setting's value: the stored text ("linear") and the menu text ("Linear");
        empty for a value outside the setting's range. */
    juce::String storedKnobMode (int knobMode);
    juce::String storedKnobSensitivity (int knobSensitivity);
    juce::String storedGuiSize (int guiSize);

    /** Menu item IDs from stored texts, by exact comparison; the default for anything else. */
    int knobModeFromText (const juce::String& text);
    int knobSensitivityFromText (const juce::String& text);
    int guiSizeFromText (const juce::String& text);

    /** Drag distance in pixels for the full range of a knob (215, 290, 370). */
    int dragPixels (int knobSensitivity);

    /** Global window scale of a GUI size (0.8 ... 2.0). */
    float scaleFactor (int guiSize);
} // namespace SettingsFile
} // namespace SLV
