/*
 * Carries out the editor's requests to the desktop. A window it shows comes back as an object the
 * caller owns, and destroying that object closes the window. The menu and the file chooser share
 * their callback with the framework's lambda through a cell that the destructor empties. Requests
 * go through get(), which reads one static pointer that ScopedDesktopServices swaps and restores.
 */
#include "DesktopServices.h"

#if JUCE_LINUX || JUCE_BSD
 #include <sys/wait.h>
 #include <unistd.h>
#endif

namespace SLV
{
namespace
{
/** Holds a window's callback; cleared when the window is closed by its owner, so a late
    notification from the framework finds nothing to call. */
template <typename Function>
using CallbackCell = std::shared_ptr<Function>;

/** Starts the desktop's document handler on one file without a shell, so that no character
    of the path is interpreted and nothing in the file is ever run. */
bool launchDocumentHandler (const juce::File& document)
{
   #if JUCE_LINUX || JUCE_BSD
    // Built before the fork: in the child of a process with several threads, another thread's lock
    // may stay held for ever, so allocating memory there could hang.
    const auto path = document.getFullPathName().toStdString();

    // Two forks: the grandchild runs the handler and is adopted by init, the child is reaped
    // here at once, so no zombie stays behind in the host.
    const auto child = fork();

    if (child < 0)
        return false;

    if (child == 0)
    {
        // A session of its own detaches the handler from the host's terminal and process group.
        setsid();

        if (fork() == 0)
        {
            const char* argv[] = { "xdg-open", path.c_str(), nullptr };
            execvp (argv[0], const_cast<char* const*> (argv));
        }

        // Also reached by the grandchild if execvp returns, which happens only on failure. _exit
        // skips the exit handlers and stream buffers copied from the host, which exit would run
        // and flush a second time.
        _exit (0);
    }

    int status = 0;
    return waitpid (child, &status, 0) == child;
   #else
    return document.startAsProcess();
   #endif
}

class SystemDesktop final : public DesktopServices
{
public:
    bool openUrl (const juce::URL& url) override
    {
        return url.launchInDefaultBrowser();
    }

    bool openDocument (const juce::File& document) override
    {
        // The extension test ignores case, so Manual.PDF passes; a folder named Manual.pdf does
        // not.
        if (! document.existsAsFile() || ! document.hasFileExtension ("pdf"))
            return false;

        return launchDocumentHandler (document);
    }

    std::unique_ptr<OpenWindow> showMenu (const juce::PopupMenu& menu,
                                          juce::Component& target,
                                          std::function<void (int)> onResult) override
    {
        struct MenuWindow final : OpenWindow
        {
            CallbackCell<std::function<void (int)>> callback;
            std::shared_ptr<bool> isOpen = std::make_shared<bool> (true);

            // The cell is emptied first because dismissing the menu also produces a result. The
            // dismissal closes every active menu, so it is skipped once this one has reported.
            ~MenuWindow() override
            {
                *callback = nullptr;

                if (*isOpen)
                    juce::PopupMenu::dismissAllActiveMenus();
            }
        };

        auto window = std::make_unique<MenuWindow>();
        window->callback = std::make_shared<std::function<void (int)>> (std::move (onResult));

        // Order matters: withMousePosition replaces the target area that withTargetComponent took
        // from the component, so the menu opens at the pointer.
        auto options = juce::PopupMenu::Options()
                           .withTargetComponent (target)
                           .withMousePosition()
                           .withDeletionCheck (target);

        juce::PopupMenu (menu).showMenuAsync (options, [callback = window->callback, isOpen = window->isOpen] (int result)
        {
            *isOpen = false;

            // Called through a copy, since the function may destroy the window and so empty the
            // cell while it is still running. The menu already counts as closed here, so that
            // destructor leaves a newly opened menu alone.
            if (auto function = *callback)
                function (result);
        });

        return window;
    }

    std::unique_ptr<OpenWindow> chooseFileToSave (const juce::String& title,
                                                  const juce::File& startingLocation,
                                                  const juce::String& pattern,
                                                  std::function<void (const juce::File&)> onChosen) override
    {
        struct ChooserWindow final : OpenWindow
        {
            CallbackCell<std::function<void (const juce::File&)>> callback;
            std::unique_ptr<juce::FileChooser> chooser;

            ~ChooserWindow() override
            {
                *callback = nullptr;
                chooser.reset();
            }
        };

        auto window = std::make_unique<ChooserWindow>();
        window->callback = std::make_shared<std::function<void (const juce::File&)>> (std::move (onChosen));
        window->chooser = std::make_unique<juce::FileChooser> (title, startingLocation, pattern, true);

        constexpr auto flags = juce::FileBrowserComponent::saveMode
                             | juce::FileBrowserComponent::canSelectFiles
                             | juce::FileBrowserComponent::warnAboutOverwriting;

        window->chooser->launchAsync (flags, [callback = window->callback] (const juce::FileChooser& chooser)
        {
            // Copied for the same reason as in showMenu. After a cancelled dialog getResult
            // returns a default File.
            if (auto function = *callback)
                function (chooser.getResult());
        });

        return window;
    }

    std::unique_ptr<OpenWindow> showMessage (const juce::String& title,
                                             const juce::String& text,
                                             juce::Component* associatedComponent) override
    {
        // The box is owned here rather than by the framework, so that closing the editor closes
        // the box too and it never refers to a deleted editor.
        struct MessageWindow final : OpenWindow
        {
            std::unique_ptr<juce::AlertWindow> box;
        };

        auto window = std::make_unique<MessageWindow>();
        window->box = std::make_unique<juce::AlertWindow> (title, text, juce::MessageBoxIconType::NoIcon,
                                                           associatedComponent);
        window->box->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));

        // The modal callback can arrive after the owner has deleted the box, hence the safe
        // pointer. The final false keeps the framework from deleting a box that the window owns;
        // OK only hides it.
        juce::Component::SafePointer<juce::AlertWindow> box (window->box.get());
        window->box->enterModalState (true, juce::ModalCallbackFunction::create ([box] (int)
        {
            if (box != nullptr)
                box->setVisible (false);
        }), false);

        return window;
    }

    juce::Rectangle<int> displayUserArea (juce::Rectangle<int> windowArea) override
    {
        auto& desktop = juce::Desktop::getInstance();
        const auto globalScale = (double) desktop.getGlobalScaleFactor();
        const auto& displays = desktop.getDisplays();

        // The framework works in units divided by the global scale. At scale 2 a window at x =
        // 2000 is looked up at 1000, and a user area 960 wide is returned as 1920.
        const auto* display = windowArea.isEmpty()
                                  ? displays.getPrimaryDisplay()
                                  : displays.getDisplayForRect ((windowArea.toDouble() / globalScale).toNearestInt());

        // ScreenFit::fits takes the empty area as room for any size, and keepWindowOnDisplay then
        // leaves the window where it is.
        if (display == nullptr)
            return {};

        return (display->userArea.toDouble() * globalScale).toNearestInt();
    }
};
} // namespace

DesktopServices*& DesktopServices::installed()
{
    static DesktopServices* instance = nullptr;
    return instance;
}

DesktopServices& DesktopServices::system()
{
    static SystemDesktop desktop;
    return desktop;
}

DesktopServices& DesktopServices::get()
{
    if (auto* replacement = installed())
        return *replacement;

    return system();
}

// The replacement is not owned and must outlive this object. Scopes must end in reverse order:
// with A, then B installed, ending B brings back A, and ending A brings back the real desktop.
ScopedDesktopServices::ScopedDesktopServices (DesktopServices& replacement)
    : previous (DesktopServices::installed())
{
    DesktopServices::installed() = &replacement;
}

ScopedDesktopServices::~ScopedDesktopServices()
{
    DesktopServices::installed() = previous;
}
} // namespace SLV
