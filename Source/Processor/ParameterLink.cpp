#include "ParameterLink.h"

ParameterLink::ParameterLink (juce::AudioProcessorValueTreeState& state, const juce::String& firstID,
                              const juce::String& secondID, Mode linkMode, const std::atomic<bool>& applyingStoredValues)
    : valueTreeState (state), idA (firstID), idB (secondID), mode (linkMode), applying (applyingStoredValues)
{
    valueTreeState.addParameterListener (idA, this);
    valueTreeState.addParameterListener (idB, this);

    if (auto* a = valueTreeState.getParameter (idA))
        lastValueA = a->getValue();
    if (auto* b = valueTreeState.getParameter (idB))
        lastValueB = b->getValue();
}

void ParameterLink::markMovedPartnersIn (std::atomic<std::uint64_t>& movedParameters, int firstIndex, int secondIndex) noexcept
{
    jassert (juce::isPositiveAndBelow (firstIndex, 64) && juce::isPositiveAndBelow (secondIndex, 64));
    moved = &movedParameters;
    bitA = std::uint64_t { 1 } << (firstIndex & 63);
    bitB = std::uint64_t { 1 } << (secondIndex & 63);
}

ParameterLink::~ParameterLink()
{
    valueTreeState.removeParameterListener (idA, this);
    valueTreeState.removeParameterListener (idB, this);
}

bool ParameterLink::announceAgain (const juce::String& parameterID)
{
    auto* parameter = valueTreeState.getParameter (parameterID);

    if (parameter == nullptr)
        return true;

    // The same guard as a move: the parameter's own notification is only recorded, so telling
    // the host again moves no partner and marks nothing.
    if (isUpdating.exchange (true))
        return false;

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->getValue());
    parameter->endChangeGesture();
    isUpdating = false;
    return true;
}

void ParameterLink::parameterChanged (const juce::String& parameterID, float newValue)
{
    auto* changed = valueTreeState.getParameter (parameterID);

    if (changed == nullptr)
        return;

    const float a = changed->convertTo0to1 (newValue);
    const bool isFirst = parameterID == idA;
    auto& lastOfChanged = isFirst ? lastValueA : lastValueB;

    // A disabled link and values set by a program or a restored state are only recorded.
    if (! enabled.load() || applying.load())
    {
        lastOfChanged = a;
        return;
    }

    auto* partner = valueTreeState.getParameter (isFirst ? idB : idA);

    if (partner == nullptr)
    {
        lastOfChanged = a;
        return;
    }

    // Taking the guard in one step matters: each parameter's notification holds that
    // parameter's listener lock, so if two threads moved the two parameters at once and both
    // went on to move the partner, each would wait for the lock the other holds. Whoever takes
    // the guard second only records its value; so does the partner's own notification of the
    // move made here.
    if (isUpdating.exchange (true))
    {
        lastOfChanged = a;
        return;
    }

    struct ClearOnExit
    {
        std::atomic<bool>& flag;
        ~ClearOnExit() { flag = false; }
    } clearOnExit { isUpdating };

    const float f = lastOfChanged.load();
    const float g = partner->getValue();
    float l = a;

    if (mode == relative)
        l = (a - f) + g;
    else if (mode == inverted)
        l = g - (a - f);

    lastOfChanged = a;

    // The partner's range would confine the value anyway; confining it here keeps the host
    // from being told of a value outside 0..1 (or not a number).
    l = l >= 0.0f ? juce::jmin (l, 1.0f) : 0.0f;

    partner->beginChangeGesture();
    partner->setValueNotifyingHost (l);
    partner->endChangeGesture();

    // This may run on the audio thread (a host's change during playback): one lock-free
    // bit, no allocation, no lock.
    static_assert (std::atomic<std::uint64_t>::is_always_lock_free);

    if (moved != nullptr)
        moved->fetch_or (isFirst ? bitB : bitA, std::memory_order_release);
}
