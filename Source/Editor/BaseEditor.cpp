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
