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

ParameterLink::~ParameterLink()
{
    valueTreeState.removeParameterListener (idA, this);
    valueTreeState.removeParameterListener (idB, this);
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
}
