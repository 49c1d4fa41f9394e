#pragma once

#include <JuceHeader.h>

#include "DesktopServices.h"
#include "SettingsFile.h"

#include <memory>

namespace SLV
{
class BaseEditor;

/** The editor's settings menu and the keeper of the per-user settings: knob mode, knob
    sensitivity and GUI size. It applies each setting to the editor's knobs or to the window
    scale, writes the settings file after every choice of a setting, and opens the update page,
    the manual, the About panel, the plug-in information box and the preset text export.

    Menus, dialogs and message boxes go through DesktopServices and are owned here, so they
    close with the editor and never call back into a deleted one. Message thread only.
*/
class Menu
{
public:
    /** Menu item IDs; the setting items double as the settings' values. */
    enum ItemId
    {
        linear = 1, circular,
        normal, medium, low,
        guiSizeXS, guiSizeS, guiSizeM, guiSizeL, guiSizeXL, guiSizeXXL,
        checkForUpdates, openManual, showAbout, pluginInfo, savePresetItem
    };

    static constexpr const char* updatePageUrl = "https://solvane.example/account/updates";
    static constexpr const char* manualUrl = "https://solvane.example/downloads/Solvane_Vintaro_Manual.pdf";

    /** The file name that the save dialog of the preset text export proposes. */
    static constexpr const char* presetFileName = "Vintaro Preset.h";

    /** Reads and writes no file. */
    explicit Menu (BaseEditor& owner);
    virtual ~Menu();

    /** The popup menu as it would be shown now, with the current ticks. */
    juce::PopupMenu createPopupMenu() const;

    /** Shows the popup menu without blocking; the chosen item is handled later. */
    void show();

    /** Acts on a chosen item ID; 0 and unknown IDs do nothing. */
    void handleResult (int itemId);

    /** Applies the settings file (or the defaults) to the knobs and the window; writes nothing. */
    void loadSettings();

    /** Store, apply and record one setting; none of them writes the file. A GUI size is
        recorded as chosen, and the window takes the largest size up to it that fits the
        display (guiSizeInEffect). */
    void setKnobMode (int mode);
    void setKnobSensitivity (int sensitivity);
    void setGuiSize (int size);

    /** Decides the GUI size in effect again for the display the editor is on now, and keeps a
        window of the editor's own on that display; called when the editor gets a window. */
    void fitGuiSizeToDisplay();

    /** Writes the current settings to the settings file; false when that failed, in which case
        the previous file is unchanged. The first failure in a session is shown to the user. */
    bool saveSettings();

    /** Shows the plug-in information box. */
    void showPluginInfo();

    /** Writes the preset text into a file (the save dialog's callback); a default File (the
        dialog was cancelled) writes nothing. A failure is shown to the user. */
    void writePreset (const juce::File& file);

    /** Where the save dialog of the preset text export starts: presetFileName in the user's
        documents folder, or in the home folder where there is no documents folder. */
    static juce::File proposedPresetFile();

    /** Closes the popup menu, the save dialog and the message box, if open. */
    void closeWindows();

    BaseEditor& owner;
    int knobMode = 1;
    int knobSensitivity = 3;
    int guiSize = 8;                ///< the GUI size chosen, as the settings file keeps it
    int guiSizeInEffect = 8;        ///< the largest size up to guiSize that fits the display; ticked
    EditorSettings settings;        ///< what the settings file receives
    juce::String settingsPath;      ///< full path of the settings file
    juce::File manualFile;          ///< the PDF installed beside the plug-in; may not exist

protected:
    /** Opens the save dialog for the preset text export and returns at once. */
    void savePreset();

private:
    std::unique_ptr<DesktopServices::OpenWindow> openMenu, openDialog, openMessage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Menu)
};
} // namespace SLV
