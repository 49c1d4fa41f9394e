#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <cstdint>

/** Couples two parameters of the processor: a change of either one moves the other.

    The link listens to the parameter state and moves the partner on the thread that changed
    the first parameter. It moves nothing while it is disabled or while the processor applies
    a program or restores a state (the flag given at construction); it then only records the
    new values, so a later move starts from where both parameters stand.

    Each partner it moves is also marked in a bit set (bit = the partner's parameter index):
    a plug-in wrapper may drop the partner's notice while it is inside its own change
    callback, so the processor tells the host again from the message thread.
*/
class ParameterLink : public juce::AudioProcessorValueTreeState::Listener
{
public:
    /** How the partner follows a change. */
    enum Mode : int
    {
        absolute = 0, ///< the partner takes the new normalised value
        relative = 1, ///< the partner moves by the same change
        inverted = 2  ///< the partner moves by the opposite change
    };

    /** Starts listening to both parameters and records their values; disabled at first.
        Message thread, after both parameters exist. */
    ParameterLink (juce::AudioProcessorValueTreeState& state, const juce::String& firstID,
                   const juce::String& secondID, Mode mode, const std::atomic<bool>& applyingStoredValues);

    /** Marks each moved partner in `movedParameters`, at bit `firstIndex` or `secondIndex`
        (each below 64); set once, before the link is enabled. */
    void markMovedPartnersIn (std::atomic<std::uint64_t>& movedParameters, int firstIndex, int secondIndex) noexcept;

    /** Stops listening to both parameters. */
    ~ParameterLink() override;

    /** Listener callback for either parameter, with its raw value. Any thread. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** Tells the host once more of one of the two parameters' current value (begin gesture,
        value, end gesture) without moving the other one. False, and nothing told, while the
        link is moving a partner on another thread. Message thread. */
    bool announceAgain (const juce::String& parameterID);

    /** Whether the link moves partners; switched on the audio thread by the link switches. */
    std::atomic<bool> enabled { false };

    Mode getMode() const noexcept { return mode; }
    const juce::String& getFirstID() const noexcept { return idA; }
    const juce::String& getSecondID() const noexcept { return idB; }

private:
    std::atomic<bool> isUpdating { false };
    juce::AudioProcessorValueTreeState& valueTreeState;
    const juce::String idA, idB;
    std::atomic<float> lastValueA { 0.0f }, lastValueB { 0.0f };
    const Mode mode;
    const std::atomic<bool>& applying;
    std::atomic<std::uint64_t>* moved = nullptr;
    std::uint64_t bitA = 0, bitB = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterLink)
};
