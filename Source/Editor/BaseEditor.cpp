#include "BaseEditor.h"

#include "DesktopServices.h"
#include "EditorImages.h"
#include "VintaroProcessor.h"

namespace SLV
{
BaseEditor::BaseEditor (BaseProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit),
      baseProcessor (processorToEdit),
      menu (*this),
      presetManager (processorToEdit)
{
    setOpaque (true);

    const auto picture = productImage ("Background_png");
    editorWidth = picture.getWidth() / 2;
    editorHeight = picture.getHeight() / 2 + bottomBarHeight;

    background.setImagePlacement (juce::RectanglePlacement::centred);
    setBounds (0, 0, editorWidth, editorHeight);

    addAndMakeVisible (background);
    background.addMouseListener (this, true);
    background.setImage (picture);

    addAndMakeVisible (bannerButton);
    bannerButton.setImage (sharedImage ("banner_png"), 2);
    bannerButton.onClick = [] { DesktopServices::get().openUrl (juce::URL (homePageUrl)); };

    addAndMakeVisible (settingsButton);
    settingsButton.setImage (sharedImage ("settings_png"), 2);
    settingsButton.onClick = [this] { menu.show(); };

    aboutButton.setBounds (115, 105, 75, 75);
    addAndMakeVisible (aboutButton);
    aboutButton.onClick = [this] { about.toFront (true); };

    addAndMakeVisible (about);
    about.toBack();
}

BaseEditor::~BaseEditor()
{
    // Menus, dialogs and message boxes go first, so that none of them can act on a half
    // destroyed editor; then the poll stops before the meters it feeds are deleted.
    menu.closeWindows();
    stopTimer();

    for (juce::HashMap<int, Meter*>::Iterator entry (meters); entry.next();)
        delete entry.getValue();

    meters.clear();
}

void BaseEditor::mouseUp (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
        menu.show();
}

void BaseEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));
}

void BaseEditor::resized()
{
    const auto width = editorWidth;
    const auto height = editorHeight;
    const auto bar = bottomBarHeight;

    // The editor has one size: whatever the host or the framework ask for, it returns to it.
    // While the size is being announced to the wrapper, the changed size is let through once.
    if (! announcingSize && getBounds() != juce::Rectangle<int> (0, 0, width, height))
        setBounds (0, 0, width, height);

    background.setBounds (0, 0, width, height - bar);
    bannerButton.setBounds (2, height - bar + 2, 171, 27);
    presetManager.setBounds (width - 500, height - 28, 120, 20);
    settingsButton.setBounds (width - 46, height - 28, 23, 27);
    about.setBounds (0, 0, width, height - bar);
}

int BaseEditor::getControlParameterIndex (juce::Component& component)
{
    const auto id = component.getComponentID();

    if (id.isEmpty())
        return -1;

    if (auto* parameter = baseProcessor.valueTreeState.getParameter (id))
        return parameter->getParameterIndex();

    return -1;
}

namespace
{
/** The LV2 wrapper tells the host the editor's size in its own units and takes no account of
    the global scale, so there the editor scales itself. */
bool wrapperIgnoresGlobalScale (const juce::AudioProcessor& processor)
{
    return processor.wrapperType == juce::AudioProcessor::wrapperType_LV2;
}

/** Where a window lies on the screen, in unscaled desktop units. */
juce::Rectangle<int> unscaledScreenArea (const juce::Component& window)
{
    return (window.getScreenBounds().toDouble() * (double) juce::Desktop::getInstance().getGlobalScaleFactor()).toNearestInt();
}
} // namespace

void BaseEditor::setScaleFactor (float newScale)
{
    hostScale = newScale;

    if (wrapperIgnoresGlobalScale (baseProcessor))
        juce::AudioProcessorEditor::setScaleFactor (hostScale * guiScale);
    else
        juce::AudioProcessorEditor::setScaleFactor (hostScale);
}

void BaseEditor::applyGuiScale (float scale)
{
    guiScale = scale;

    if (wrapperIgnoresGlobalScale (baseProcessor))
    {
        juce::AudioProcessorEditor::setScaleFactor (hostScale * guiScale);
    }
    else
    {
        auto& desktop = juce::Desktop::getInstance();

        // The framework compares exactly; the same factor must not refresh the display list.
        if (! juce::approximatelyEqual (desktop.getGlobalScaleFactor(), scale))
            desktop.setGlobalScaleFactor (scale);
    }

    // A changed scale alone moves no bounds, so a wrapper that sizes the host's window from the
    // editor's bounds (VST3, LV2, Standalone) would keep the old window size. One short change
    // of the editor's height makes every wrapper ask for the size again.
    if (getParentComponent() != nullptr || isOnDesktop())
    {
        {
            const juce::ScopedValueSetter<bool> announcing (announcingSize, true);
            setBounds (0, 0, editorWidth, editorHeight + 1);
        }

        setBounds (0, 0, editorWidth, editorHeight);
    }
}

ScreenFit BaseEditor::describeScreen() const
{
    ScreenFit screen;
    screen.editorWidth = editorWidth;
    screen.editorHeight = editorHeight;

    // Everything is measured in unscaled units: component sizes times the global scale factor
    // where the wrapper follows it, and display areas times the same factor (the desktop).
    const auto globalScale = (double) juce::Desktop::getInstance().getGlobalScaleFactor();
    const auto ownScale = wrapperIgnoresGlobalScale (baseProcessor);
    screen.unitsPerPixel = ownScale ? hostScale * globalScale : hostScale;

    juce::Rectangle<int> windowArea;

    if (auto* peer = getPeer())
    {
        auto* window = getTopLevelComponent();
        const auto inWindow = window->getLocalArea (this, juce::Rectangle<float> (0.0f, 0.0f, (float) editorWidth,
                                                                                  (float) editorHeight));
        const auto edge = [] (double size) { return juce::jmax (0, juce::roundToInt (size)); };
        const auto frameTimes = [&] (double scale)
        {
            return juce::BorderSize<int> (edge (inWindow.getY() * scale), edge (inWindow.getX() * scale),
                                          edge ((window->getHeight() - inWindow.getBottom()) * scale),
                                          edge ((window->getWidth() - inWindow.getRight()) * scale));
        };

        // The window's own parts around the editor are components: drawn at the GUI size where
        // the global scale is the GUI size, at a fixed size where the editor scales itself.
        if (ownScale)
            screen.fixedFrame = frameTimes (globalScale);
        else
            screen.scaledFrame = frameTimes (1.0);

        if (const auto decorations = peer->getFrameSizeIfPresent())
            screen.fixedFrame = screen.fixedFrame.addedTo (*decorations);

        windowArea = unscaledScreenArea (*window);
    }

    screen.userArea = DesktopServices::get().displayUserArea (windowArea);
    return screen;
}

void BaseEditor::keepWindowOnDisplay()
{
    auto* window = dynamic_cast<juce::TopLevelWindow*> (getTopLevelComponent());

    if (window == nullptr || ! window->isOnDesktop())
        return;

    const auto globalScale = (double) juce::Desktop::getInstance().getGlobalScaleFactor();
    const auto bounds = window->getScreenBounds();
    const auto display = DesktopServices::get().displayUserArea (unscaledScreenArea (*window));

    if (display.isEmpty())
        return;

    // In the window's own units, rounded inwards so that no fraction of a pixel sticks out. The
    // top left corner wins: where the window is larger than the display, its title bar is what
    // must stay reachable.
    const auto area = display.toDouble() / globalScale;
    const auto limit = [] (double low, double high, int size, int position)
    {
        const auto first = (int) std::ceil (low);
        return juce::jlimit (first, juce::jmax (first, (int) std::floor (high) - size), position);
    };

    const juce::Point<int> topLeft (limit (area.getX(), area.getRight(), bounds.getWidth(), bounds.getX()),
                                    limit (area.getY(), area.getBottom(), bounds.getHeight(), bounds.getY()));

    if (topLeft != bounds.getTopLeft())
        window->setTopLeftPosition (topLeft);
}

void BaseEditor::parentHierarchyChanged()
{
    const auto hasWindow = getPeer() != nullptr;

    if (hasWindow && ! hadWindow)
    {
        // A wrapper adds the editor to its window before it sizes and places that window, so
        // the decision waits for the messages already queued.
        juce::Component::SafePointer<BaseEditor> editor (this);
        juce::MessageManager::callAsync ([editor]
        {
            if (editor != nullptr && editor->getPeer() != nullptr)
                editor->menu.fitGuiSizeToDisplay();
        });
    }

    hadWindow = hasWindow;
}

void BaseEditor::addMeter (Meter* meter, int meterKey)
{
    if (meter == nullptr)
        return;

    addAndMakeVisible (meter);
    meters.set (meterKey, meter);

    if (! isTimerRunning())
        startTimer (41);
}

void BaseEditor::timerCallback()
{
    if (baseProcessor.dsp == nullptr)
        return;

    for (juce::HashMap<int, Meter*>::Iterator entry (meters); entry.next();)
        entry.getValue()->setValue (baseProcessor.dsp->getMeterValue (entry.getKey()));
}
} // namespace SLV
