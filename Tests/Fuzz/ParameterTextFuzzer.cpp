// Hosts hand typed text to every parameter's text-to-value function. For any text, each
// parameter the host can set must return a finite value inside 0..1, and its own text for that
// value must read back without failing. The three gain-reduction outputs keep the framework's
// default text conversion, which reads "nan" as not a number; they are read-only meters, so
// for them only the absence of crashes is required.

#include "ReliabilityRig.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace SLV::Reliability;

namespace
{
struct Rig
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<juce::AudioProcessor> processor = createProcessor();
};

Rig& rig()
{
    static Rig instance;
    return instance;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Hosts pass text as valid UTF-8; invalid byte sequences are the framework's concern.
    if (size > 4096 || ! juce::CharPointer_UTF8::isValidString ((const char*) data, (int) size))
        return 0;

    const auto text = juce::String::fromUTF8 ((const char*) data, (int) size);
    for (auto* parameter : rig().processor->getParameters())
    {
        const float value = parameter->getValueForText (text);
        if (isOutputParameterId (idOf (parameter)))
            continue;
        if (! (std::isfinite (value) && value >= 0.0f && value <= 1.0f))
        {
            std::fprintf (stderr, "parameter %s: text \"%s\" gives %g\n", idOf (parameter).toRawUTF8(),
                          text.toRawUTF8(), (double) value);
            std::abort();
        }
        (void) parameter->getValueForText (parameter->getText (value, 1024));
    }
    return 0;
}
