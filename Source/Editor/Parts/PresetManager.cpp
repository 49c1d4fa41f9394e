#include "PresetManager.h"

namespace SLV
{
PresetManager::PresetManager (juce::AudioProcessor& processorToUse) : processor (processorToUse)
{
    comboBox.setTextWhenNothingSelected ("No preset Selected");

    for (int i = 0; i < processor.getNumPrograms(); ++i)
    {
        const auto name = processor.getProgramName (i);
        if (name.isNotEmpty())
            comboBox.addItem (name, i + 1);
    }

    comboBox.onChange = [this] { selectPreset(); };
    addAndMakeVisible (comboBox);
}

PresetManager::~PresetManager() = default;

void PresetManager::resized() { comboBox.setBounds (0, 0, getWidth(), getHeight()); }

void PresetManager::selectPreset()
{
    // The item ID holds the program index, which stays right when a nameless program is skipped.
    const auto id = comboBox.getSelectedId();
    if (id > 0)
        processor.setCurrentProgram (id - 1);
}
} // namespace SLV
