#pragma once

#include "BaseDsp.h"
#include "ParameterLink.h"
#include "Program.h"

#include <JuceHeader.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

namespace SLV
{
/** The product-neutral processor: stereo buses, the parameter state and the tables that map
    parameter indices to parameters, the per-block push of parameter changes into the signal
    processor, the output parameters that carry its gain reductions to the host, the programs,
    the latency and the saved state.

    Construction, programs, state and editor run on the message thread (or the host's thread
    for them); processBlock, processBlockBypassed and the push on the audio thread.
*/
class BaseProcessor : public juce::AudioProcessor,
                      private juce::Timer
{
public:
    static constexpr int parameterCapacity = 64;
    static constexpr int outputParameterCapacity = 64;
    static constexpr int programCapacity = 32;

    /** Milliseconds between the message thread's notices of partners moved by links. */
    static constexpr int partnerNoticeInterval = 30;

    /** Smallest change of a parameter value that is passed on to the signal processor. */
    static constexpr float pushThreshold = 0.0001f;

    BaseProcessor();
    ~BaseProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    /** Stores the settings, prepares the signal processor and reports its latency. Message thread. */
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;

    /** Pushes changed parameters, publishes the output values, then processes in place. Audio thread. */
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    /** Pushes changed parameters, then passes the audio through the signal processor's latency
        delay. Audio thread. */
    void processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    bool supportsDoublePrecisionProcessing() const override { return true; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    /** The framework's generic editor. */
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override;
    int getCurrentProgram() override;

    /** Sets every indexed parameter from a program (index clamped). The first call after a
        restored state, before a block has been processed, is skipped (see skipNextProgramChange). */
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    /** Writes the parameter state as the framework's XML byte block. */
    void getStateInformation (juce::MemoryBlock& destData) override;

    /** Restores a block written by getStateInformation; any other bytes change nothing. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Equal main input and output sets of one or two channels. */
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    // Read by the editor, the tests and the offline host.

    /** The signal processor; set once by the product constructor, deleted by its destructor. */
    std::unique_ptr<BaseDsp> dsp;

    /** The parameter state: value adapters and the state tree of type "OK". */
    juce::AudioProcessorValueTreeState valueTreeState;

    /** Parameter ID by parameter index; the first numParameters entries are set. */
    std::array<juce::String, parameterCapacity> parameterIDs;
    int numParameters = 0;

    /** Output parameter ID by output index; the first numOutputParameters entries are set. */
    std::array<juce::String, outputParameterCapacity> outputParameterIDs;
    int numOutputParameters = 0;

    /** The programs; the first numPrograms entries are set. Written only during construction. */
    std::array<Program, programCapacity> programs;
    int numPrograms = 0;

    /** Settings of the last prepareToPlay. Written by prepareToPlay, read by the editor. */
    std::atomic<double> lastSampleRate { 0.0 };
    std::atomic<int> lastBlockSize { 0 };
    std::atomic<int> lastNumInputs { 0 };
    std::atomic<int> lastNumOutputs { 0 };

    /** Type of the parameter state's tree, and so the root tag of a saved state. */
    static const juce::Identifier stateType;

protected:
    //==============================================================================
    /** Creates the product's indexed parameters, output parameters and links. Called once
        by the product constructor. */
    virtual void createParameters() = 0;

    /** Called on the audio thread after each value pushed into the signal processor; must
        return at once. */
    virtual void onParameterPushed (int index, float value);

    /** Adds the product's programs. Called once by the product constructor. */
    virtual void createPrograms() {}

    /** Stops the notices of moved partners; a product calls it before it deletes its links. */
    void stopPartnerNotices() { stopTimer(); }

    /** Gives the parameter state its tree; call after the last parameter is created. */
    void createStateTree();

    //==============================================================================
    // Parameter factory, for createParameters; call in the parameters' host order.

    void addFloatParameter (int index, const juce::String& name, float defaultValue,
                            const juce::AudioParameterFloatAttributes& attributes);
    void createFloatParameter (int index, const juce::String& name, float defaultValue,
                               float minValue, float maxValue, const juce::String& unit, bool isMeta);
    void createCustomFloatParameter (int index, const juce::String& name, float defaultValue,
                                     std::function<juce::String (float, int)> valueToText,
                                     std::function<float (const juce::String&)> textToValue);
    void createChoiceParameter (int index, const juce::String& name, const juce::StringArray& choices,
                                int defaultIndex, bool isMeta);
    void createOutputParameter (int index, const juce::String& name, juce::AudioProcessorParameter::Category category);

    /** Couples two existing parameters; the caller owns the returned link. */
    ParameterLink* linkParameters (int indexA, int indexB, ParameterLink::Mode mode);

    /** Adds a program; indices from 0 upwards, each once. */
    void addProgram (int index, const juce::String& name, const float* values, int numValues);

    /** Sends changed parameters (all of them when forced) to the signal processor. Audio thread. */
    void pushParametersToDsp();

    /** Hands the signal processor's output values, as the previous block left them, to the
        output parameters. Audio thread, processed blocks only. */
    void publishOutputValues();

    //==============================================================================
    /** Armed by a restored state (and again by the first preparation while no block has been
        processed since one): the next program change is then the host's own and is skipped. */
    std::atomic<bool> skipNextProgramChange { false };
    std::atomic<bool> stateRestoredSinceLastBlock { false };
    std::atomic<bool> forceParameterPush { false };

    std::array<juce::RangedAudioParameter*, outputParameterCapacity> outputParameters {};
    std::array<std::atomic<float>*, parameterCapacity> parameterValues {};
    std::array<float, parameterCapacity> lastPushedValues {};

    /** Every link under both of its indices; the entries do not own the links. */
    std::multimap<int, ParameterLink*> links;

    int currentProgram = 0;

    /** Parameters that a link has moved (bit = parameter index) and whose new value the host
        has still to be told of again; set on any thread, taken by the timer. */
    std::atomic<std::uint64_t> partnersMovedByLinks { 0 };

    /** Set while a program is applied or a state restored: the links then move no partner. */
    std::atomic<bool> applyingStoredValues { false };

    /** Holds applyingStoredValues set for its lifetime. */
    struct ScopedStoredValues
    {
        explicit ScopedStoredValues (std::atomic<bool>& f) noexcept : flag (f), previous (f.exchange (true)) {}
        ~ScopedStoredValues() { flag = previous; }
        std::atomic<bool>& flag;
        const bool previous;
    };

private:
    /** Tells the host again of every partner a link has moved since the last tick. */
    void timerCallback() override;

    template <typename Sample>
    void processAudio (juce::AudioBuffer<Sample>& buffer);

    template <typename Sample>
    void processAudioBypassed (juce::AudioBuffer<Sample>& buffer, juce::MidiBuffer& midi);

    /** Channels the signal processor reads and writes: the prepared count, at most two. */
    int channelsNeeded() const noexcept;

    void registerParameter (int index, const juce::String& name, float defaultValue,
                            std::unique_ptr<juce::RangedAudioParameter> parameter);

    bool hasBeenPrepared = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BaseProcessor)
};
} // namespace SLV
