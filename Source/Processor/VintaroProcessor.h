#pragma once

#include <JuceHeader.h>

namespace SLV
{
class BaseDsp;

/** Placeholder product processor until the processor core lands. */
class BaseProcessor : public juce::AudioProcessor
{
public:
    BaseProcessor();
    ~BaseProcessor() override;
    const juce::String getName() const override { return "Vintaro"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return new juce::GenericAudioProcessorEditor (*this); }
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

class VintaroProcessor : public BaseProcessor
{
};
} // namespace SLV
