#pragma once

#include <JuceHeader.h>

#include "GuiSizeFit.h"
#include "Menu.h"
#include "Parts/About.h"
#include "Parts/DropDown.h"
#include "Parts/ImageButton.h"
#include "Parts/Knob.h"
#include "Parts/Meter.h"
#include "Parts/PresetManager.h"
#include "Parts/Toggle.h"

namespace SLV
{
class BaseProcessor;

/** The product-neutral editor frame: a fixed-size window over the background picture with a
    29-pixel bottom bar (banner and settings buttons), the About panel with its hotspot, a preset
    box that is laid out but never shown, the lists that own the product's controls and their
    attachments, the meter registry polled every 41 ms, and the settings menu.

    Everything here runs on the message thread.
*/
class BaseEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    /** Builds the frame for a processor that outlives it. */
    explicit BaseEditor (BaseProcessor& processorToEdit);

    /** Closes the menu and its windows, deletes the registered meters, then the members. */
    ~BaseEditor() override;

    /** A release of the right mouse button over the background or the bare bottom bar shows
        the settings menu. */
    void mouseUp (const juce::MouseEvent&) override;

    /** Black under everything; only the bottom bar shows it. */
    void paint (juce::Graphics&) override;

    /** Pins the editor to (0, 0, editorWidth, editorHeight) and places the frame's children. */
    void resized() override;

    /** The host parameter index of the parameter whose ID is the component's ID; -1 for a
        component without one. */
    int getControlParameterIndex (juce::Component&) override;

    /** Keeps the host's scale; in formats whose wrapper ignores the global scale (LV2), the GUI
        size is applied here too. */
    void setScaleFactor (float newScale) override;

    /** Shows a meter, adds it as a child, registers it under its key (the registry owns it) and
        starts the 41 ms poll on the first call. A null meter is ignored. */
    void addMeter (Meter* meter, int meterKey);

    /** Applies a GUI size scale (0.8 ... 2.0) to the window: through the framework's global
        scale factor, or, where the wrapper does not follow that factor, through the editor's own
        scale; then tells the wrapper that the window size changed. Called by the menu. */
    void applyGuiScale (float scale);

    /** What decides which GUI sizes fit: the user area of the display the editor's window is
        on (the main display's while it has no window), the editor's size in unscaled units and
        the window's frame as far as it is known: what lies between the editor and the edge of
        its window (drawn at the GUI size), and the window manager's decorations. */
    ScreenFit describeScreen() const;

    /** Moves a window of the editor's own (the Standalone's) so that it lies on the display it
        is on, as far as its size allows; a window embedded in a host's is never moved. */
    void keepWindowOnDisplay();

    /** When the editor gets a window, the GUI size in effect is decided again for the display
        that window is on, once the window has its place and size. */
    void parentHierarchyChanged() override;

    /** True while the meter poll runs. */
    bool isMeterTimerRunning() const noexcept { return isTimerRunning(); }

    /** The maker's home page, opened by the banner button. */
    static constexpr const char* homePageUrl = "https://solvane.example/";

    BaseProcessor& baseProcessor;                 ///< programs, parameter state and signal processor
    int bottomBarHeight = 29;                     ///< height of the bar below the picture
    Menu menu;                                    ///< settings menu and settings file
    int editorWidth = 0;                          ///< background width / 2 (1040)
    int editorHeight = 0;                         ///< background height / 2 + bottom bar (699)
    juce::ImageComponent background;              ///< the panel picture
    ImageButton settingsButton;                   ///< shows the settings menu
    TransparentButton aboutButton { "TransparentButton" };  ///< invisible hotspot for the About panel
    ImageButton bannerButton;                     ///< opens the maker's home page
    PresetManager presetManager;                  ///< laid out, never added
    About about;                                  ///< the About panel, behind the background until shown
    juce::OwnedArray<DropDown> dropDowns;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ComboBoxAttachment> dropDownAttachments;
    juce::OwnedArray<Knob> knobs;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> knobAttachments;
    juce::OwnedArray<Toggle> toggles;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ButtonAttachment> toggleAttachments;
    juce::HashMap<int, Meter*> meters;            ///< the meter registry; owns the meters
    juce::OwnedArray<juce::ParameterAttachment> parameterAttachments;

private:
    void timerCallback() override;

    float hostScale = 1.0f;      ///< the host's own scale (setScaleFactor)
    float guiScale = 1.0f;       ///< the GUI size of the menu
    bool announcingSize = false; ///< lets the window size change once so the wrapper re-reads it
    bool hadWindow = false;      ///< the editor was in a window at the last change of its parents

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BaseEditor)
};
} // namespace SLV
