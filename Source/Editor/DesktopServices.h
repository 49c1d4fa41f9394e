#pragma once

#include <JuceHeader.h>

#include <functional>
#include <memory>

namespace SLV
{
/** Everything the editor hands to the desktop or asks of it: web pages, documents, the popup
    menu, the save dialog, message boxes and the displays' areas.

    The editor reaches the desktop only through the current instance, so tests install their
    own (ScopedDesktopServices) and never start a process or wait for a dialog. All calls are
    made on the message thread.
*/
class DesktopServices
{
public:
    /** Something the desktop shows until it closes; destroying it closes it at once and
        guarantees that its callback will not be called afterwards. */
    class OpenWindow
    {
    public:
        virtual ~OpenWindow() = default;
    };

    virtual ~DesktopServices() = default;

    /** Opens a web address in the default browser; false when nothing could be started. */
    virtual bool openUrl (const juce::URL& url) = 0;

    /** Opens a PDF document with the desktop's handler for it (never runs the file); false
        when the file is not an existing .pdf or no handler could be started. */
    virtual bool openDocument (const juce::File& document) = 0;

    /** Shows a popup menu over the given component; onResult receives the chosen item ID,
        0 when it was dismissed. The returned window dismisses the menu when destroyed. */
    virtual std::unique_ptr<OpenWindow> showMenu (const juce::PopupMenu& menu,
                                                  juce::Component& target,
                                                  std::function<void (int)> onResult) = 0;

    /** Asks for a file to save into; onChosen receives the file, or a default File when the
        dialog was cancelled. The returned window owns the dialog. */
    virtual std::unique_ptr<OpenWindow> chooseFileToSave (const juce::String& title,
                                                          const juce::File& startingLocation,
                                                          const juce::String& pattern,
                                                          std::function<void (const juce::File&)> onChosen) = 0;

    /** Shows a message box with one "OK" button, near the given component. */
    virtual std::unique_ptr<OpenWindow> showMessage (const juce::String& title,
                                                     const juce::String& text,
                                                     juce::Component* associatedComponent) = 0;

    /** The user area (the display less task bars and docks) of the display that shows most of
        a window's area, or of the main display for an empty area; empty when there is no
        display. Both areas are in unscaled desktop units: the framework's display areas
        multiplied by its global scale factor. */
    virtual juce::Rectangle<int> displayUserArea (juce::Rectangle<int> windowArea) = 0;

    /** The instance the editor uses: the one installed last, else the real desktop. */
    static DesktopServices& get();

    /** The real desktop, as the plug-in uses it. */
    static DesktopServices& system();

private:
    friend class ScopedDesktopServices;
    static DesktopServices*& installed();
};

/** Replaces the desktop for its lifetime (tests). Message thread. */
class ScopedDesktopServices
{
public:
    explicit ScopedDesktopServices (DesktopServices& replacement);
    ~ScopedDesktopServices();

private:
    DesktopServices* previous;
    JUCE_DECLARE_NON_COPYABLE (ScopedDesktopServices)
};
} // namespace SLV
