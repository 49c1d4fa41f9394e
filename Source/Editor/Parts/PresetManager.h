#pragma once

#include <JuceHeader.h>

namespace SLV
{
/** The preset box: a drop-down of the processor's named programs (item ID = program index + 1)
    that applies the chosen one with setCurrentProgram. Message thread only. */
class PresetManager : public juce::Component
{
public:
    /** Lists the processor's programs with a name, once; the processor must outlive the box. */
    explicit PresetManager (juce::AudioProcessor& processor);
    ~PresetManager() override;

    /** The drop-down fills the box. */
    void resized() override;

    /** Applies the chosen item's program (its item ID - 1). */
    void selectPreset();

    juce::AudioProcessor& processor;   ///< program source and target
    juce::ComboBox comboBox;           ///< the list, the only child

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
} // namespace SLV
