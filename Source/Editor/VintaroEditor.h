#pragma once

#include "BaseEditor.h"

namespace SLV
{
class VintaroProcessor;

/** The product's panel: a control for each of the 56 indexed parameters (25 knobs, 30 switches,
    the meter-scale drop-down), the 17 meters, the four output level labels and the K-scale
    picture, placed as ProductLayout says. Built on the message thread each time the host opens
    the window; it applies the per-user settings after its knobs exist and makes the scale and
    the RMS meters follow "MetSwi".
*/
class VintaroEditor : public BaseEditor
{
public:
    explicit VintaroEditor (VintaroProcessor& processorToEdit);
    ~VintaroEditor() override;

    /** Space for the level text inside a value label (its width less a one-pixel border). */
    static constexpr int valueLabelTextWidth = 23;

    juce::Font valueLabelFont, captionFont, textBoxFont;
    std::unique_ptr<juce::Label> peakLeftValueLabel, peakRightValueLabel, rmsLeftValueLabel, rmsRightValueLabel;
    VerticalMeter* rmsLeftMeter = nullptr;     ///< the outputRmsLeft meter; owned by the meter registry
    VerticalMeter* rmsRightMeter = nullptr;    ///< the outputRmsRight meter
    std::unique_ptr<juce::ImageComponent> meterScale;

private:
    void createToggle (int x, int y, const char* imageName, int parameterIndex);
    void createKnob (const char* filmStripName, int x, int y, const juce::String& caption, int parameterIndex);
    void createDropDown (int x, int y, int width, int height, int parameterIndex);
    std::unique_ptr<juce::Label> createValueLabel (int x, int meterKey);
    void meterScaleChanged (float value);

    juce::Typeface::Ptr typeface;
    std::unique_ptr<juce::Label>* labelForKey (int meterKey);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VintaroEditor)
};
} // namespace SLV
