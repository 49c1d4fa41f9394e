#include "Menu.h"

#include "BaseEditor.h"
#include "PluginInfo.h"
#include "PresetExport.h"
#include "VintaroProcessor.h"

namespace SLV
{
namespace
{
/** The manual is installed beside the plug-in: next to the binary (LV2 bundle, Standalone)
    or in the bundle's Resources folder (VST3: Contents/<arch>/../Resources). */
juce::File findInstalledManual()
{
    // Inside a plug-in JUCE reports the loaded module here where it can, not the host's
    // executable, so the search starts at the plug-in's own files.
    const auto binaryFolder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    const juce::File candidates[] { binaryFolder.getChildFile ("Vintaro.pdf"),
                                    binaryFolder.getSiblingFile ("Resources").getChildFile ("Vintaro.pdf") };

    for (auto& candidate : candidates)
        if (candidate.existsAsFile())
            return candidate;

    // With neither file present the first path is still returned; openDocument then reports false
    // and handleResult opens the web address instead.
    return candidates[0];
}

juce::String choiceText (juce::RangedAudioParameter* parameter, int index)
{
    if (parameter == nullptr)
        return {};

    const auto choices = [parameter]
    {
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
            return choice->choices;

        return parameter->getAllValueStrings();
    }();

    return juce::isPositiveAndBelow (index, choices.size()) ? choices[index] : juce::String();
}

/** True the first time in this session that writing the settings to this path failed. The
    user is told once: a setting chosen later stays in effect in the open editor all the same,
    and a box after every choice would only be in the way. */
bool isFirstFailureAt (const juce::String& settingsPath)
{
    static juce::StringArray reported;

    if (reported.contains (settingsPath))
        return false;

    reported.add (settingsPath);
    return true;
}
} // namespace

// Keeps only a reference to the editor and works out the paths, touching no knobs. The stored
// values take effect when loadSettings is called.
Menu::Menu (BaseEditor& editor)
    : owner (editor),
      settingsPath (SettingsFile::getDefaultFile().getFullPathName()),
      manualFile (findInstalledManual())
{
}

Menu::~Menu()
{
    closeWindows();
}

void Menu::closeWindows()
{
    openMenu.reset();
    openDialog.reset();
    openMessage.reset();
}

juce::PopupMenu Menu::createPopupMenu() const
{
    juce::PopupMenu knobModeMenu, sensitivityMenu, sizeMenu, menu;

    knobModeMenu.addItem (linear, "Linear", true, knobMode == linear);
    knobModeMenu.addItem (circular, "Circular", true, knobMode == circular);

    sensitivityMenu.addItem (normal, "Normal", true, knobSensitivity == normal);
    sensitivityMenu.addItem (medium, "Medium", true, knobSensitivity == medium);
    sensitivityMenu.addItem (low, "Low", true, knobSensitivity == low);

    const char* sizeTexts[] { "XS (80%)", "S (90%)", "M (100%)", "L (110%)", "XL (150%)", "XXL (200%)" };

    for (int id = guiSizeXS; id <= guiSizeXXL; ++id)
        sizeMenu.addItem (id, sizeTexts[id - guiSizeXS], true, guiSizeInEffect == id);

    menu.addSubMenu ("Knob Mode", knobModeMenu);
    menu.addSubMenu ("Knob Sensitivity", sensitivityMenu);
    menu.addSubMenu ("GUI Size", sizeMenu);
    menu.addSeparator();
    menu.addItem (checkForUpdates, "Check for Updates...");
    menu.addItem (openManual, "Open Manual...");
    menu.addItem (showAbout, "About...");
    menu.addSeparator();
    menu.addItem (pluginInfo, "Plugin/DAW Info...");
    menu.addItem (savePresetItem, "Save Preset...");
    return menu;
}

void Menu::show()
{
    // The callback checks that the editor still exists: the host may close the window while the
    // menu is open, and the menu itself is closed by the editor's destructor.
    juce::Component::SafePointer<juce::Component> editor (&owner);

    // The new menu is created first; the assignment then destroys the previous window object,
    // which closes a menu that is still open.
    openMenu = DesktopServices::get().showMenu (createPopupMenu(), owner, [this, editor] (int itemId)
    {
        if (editor != nullptr)
            handleResult (itemId);
    });
}

void Menu::handleResult (int itemId)
{
    // Setting IDs are passed on unchanged as the setting's value, so renumbering ItemId also
    // changes what the setters and SettingsFile receive.
    switch (itemId)
    {
        case linear:
        case circular:
            setKnobMode (itemId);
            saveSettings();
            break;

        case normal:
        case medium:
        case low:
            setKnobSensitivity (itemId);
            saveSettings();
            break;

        case guiSizeXS:
        case guiSizeS:
        case guiSizeM:
        case guiSizeL:
        case guiSizeXL:
        case guiSizeXXL:
            setGuiSize (itemId);
            saveSettings();
            break;

        case checkForUpdates:
            DesktopServices::get().openUrl (juce::URL (updatePageUrl));
            break;

        case openManual:
            // Only an existing PDF goes to the desktop's document handler; anything else, or a
            // handler that cannot be started, falls back to the download address.
            if (! DesktopServices::get().openDocument (manualFile))
                DesktopServices::get().openUrl (juce::URL (manualUrl));
            break;

        case showAbout:
            // The panel is only raised above its siblings here; About::mouseUp sends it behind
            // them again.
            owner.about.toFront (true);
            break;

        case pluginInfo:
            showPluginInfo();
            break;

        case savePresetItem:
            savePreset();
            break;

        default:
            break;
    }
}

void Menu::loadSettings()
{
    // The setters work on the knobs the editor has at this moment, so the knobs must exist before
    // this call; one added later would miss the drag style and sensitivity.
    const auto stored = SettingsFile::read (juce::File (settingsPath)).settings;
    setKnobMode (stored.knobMode);
    setKnobSensitivity (stored.knobSensitivity);
    setGuiSize (stored.guiSize);
}

void Menu::setKnobMode (int mode)
{
    knobMode = mode;
    const auto target = mode == circular ? juce::Slider::Rotary : juce::Slider::RotaryHorizontalVerticalDrag;

    for (auto* knob : owner.knobs)
    {
        const auto style = knob->getSliderStyle();

        // Linear vertical sliders keep their style in both modes, and knobs that already match are
        // left alone.
        if (style != juce::Slider::LinearVertical && style != target)
            knob->setSliderStyle (target);
    }

    // The live value keeps whatever was passed, but the record is limited to the two modes: 7
    // stays in knobMode, ticks no row and is recorded as linear.
    settings.knobMode = mode == circular ? circular : linear;
}

void Menu::setKnobSensitivity (int sensitivity)
{
    knobSensitivity = sensitivity;
    // This is the mouse travel for the slider's full range, so a larger number makes the knob less
    // sensitive.
    const auto pixels = SettingsFile::dragPixels (sensitivity);

    for (auto* knob : owner.knobs)
        knob->setMouseDragSensitivity (pixels);

    // A value for which SettingsFile has no stored text is recorded as normal, while
    // knobSensitivity keeps the number passed in.
    settings.knobSensitivity = SettingsFile::storedKnobSensitivity (sensitivity).isEmpty() ? normal : sensitivity;
}

void Menu::setGuiSize (int size)
{
    guiSize = size;
    guiSizeInEffect = fittingGuiSize (size, owner.describeScreen());
    owner.applyGuiScale (SettingsFile::scaleFactor (guiSizeInEffect));
    owner.keepWindowOnDisplay();

    // The file keeps the choice, so that the size comes back on a display where it fits.
    settings.guiSize = SettingsFile::storedGuiSize (size).isEmpty() ? guiSizeM : size;
}

void Menu::fitGuiSizeToDisplay()
{
    const auto inEffect = fittingGuiSize (guiSize, owner.describeScreen());

    if (inEffect != guiSizeInEffect)
    {
        guiSizeInEffect = inEffect;
        owner.applyGuiScale (SettingsFile::scaleFactor (inEffect));
    }

    owner.keepWindowOnDisplay();
}

bool Menu::saveSettings()
{
    // A failure keeps the previous file; the setting stays in effect in this editor.
    const auto result = SettingsFile::write (juce::File (settingsPath), settings);

    if (result.failed() && isFirstFailureAt (settingsPath))
        openMessage = DesktopServices::get().showMessage ("Vintaro",
                                                          "The settings could not be saved.\n\n" + result.getErrorMessage(),
                                                          &owner);

    return result.wasOk();
}

void Menu::showPluginInfo()
{
    auto& processor = owner.baseProcessor;
    // Each figure is loaded separately, so a change between two loads can mix older and newer
    // values in the box.
    const auto facts = PluginInfoFacts::collect (processor,
                                                 processor.lastNumInputs.load(),
                                                 processor.lastNumOutputs.load(),
                                                 processor.lastBlockSize.load(),
                                                 processor.lastSampleRate.load());

    openMessage = DesktopServices::get().showMessage ("Vintaro", makePluginInfoText (facts), &owner);
}

juce::File Menu::proposedPresetFile()
{
    // The framework reports the documents folder whether or not it exists; a dialog given a
    // folder that does not exist takes its name for the file name ("Documents", in the home
    // folder). So the dialog starts in a folder that exists, with a name of our own.
    auto folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    if (! folder.isDirectory())
        folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    return folder.getChildFile (presetFileName);
}

void Menu::savePreset()
{
    juce::Component::SafePointer<juce::Component> editor (&owner);

    openDialog = DesktopServices::get().chooseFileToSave (
        "Save Preset...",
        proposedPresetFile(),
        "*.h",
        [this, editor] (const juce::File& file)
        {
            if (editor != nullptr)
                writePreset (file);
        });
}

void Menu::writePreset (const juce::File& file)
{
    if (file == juce::File())
        return;

    // Values are read when the dialog closes, in the order in which the editor created them.
    std::vector<PresetExport::KnobLine> knobLines;
    std::vector<PresetExport::SwitchLine> switchLines;

    for (auto* knob : owner.knobs)
        knobLines.push_back ({ knob->getComponentID(), knob->getValue() });

    for (auto* toggle : owner.toggles)
    {
        const auto on = toggle->getToggleState();
        // The component ID doubles as the parameter ID. Without a matching parameter the lookup
        // gives null, which choiceText turns into empty text.
        const auto id = toggle->getComponentID();
        switchLines.push_back ({ id, on, choiceText (owner.baseProcessor.valueTreeState.getParameter (id), on ? 1 : 0) });
    }

    const auto result = PresetExport::write (file, PresetExport::makeText (knobLines, switchLines));

    // Success shows nothing; a failure replaces any message box that is still open.
    if (result.failed())
        openMessage = DesktopServices::get().showMessage ("Vintaro",
                                                          "The preset could not be saved.\n\n" + result.getErrorMessage(),
                                                          &owner);
}
} // namespace SLV
