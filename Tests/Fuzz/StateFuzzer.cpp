// Saved states come from the host's project file, which may be damaged or come from another
// version. setStateInformation must never crash; a block that is not a valid state must
// change nothing; a valid one must leave every parameter inside its range and the processing
// finite.

#include "ReliabilityRig.h"
#include "SavedState.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace SLV::Reliability;

namespace
{
struct Rig
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<juce::AudioProcessor> processor = createProcessor();
    juce::MemoryBlock baseline;
    std::map<juce::String, float> baselineValues;
    juce::AudioBuffer<float> buffer { 2, 64 };
    juce::MidiBuffer midi;

    Rig()
    {
        prepare (*processor, 48000.0, 64);
        baseline = saveState (*processor);
        baselineValues = parameterValues (*processor);
    }
};

Rig& rig()
{
    static Rig instance;
    return instance;
}

[[noreturn]] void fail (const char* what, const juce::String& detail = {})
{
    std::fprintf (stderr, "state fuzzer: %s %s\n", what, detail.toRawUTF8());
    std::abort();
}

/** A valid state block: the header with a positive length, then (up to that length, the data
    and the first zero byte) well-formed UTF-8 XML whose root is "OK" in any case. The header
    and the text are checked here; the XML is read by the processor's own reader, which also
    refuses what would make the framework's reader slow or deep (and the framework's reader
    runs past the end of malformed UTF-8, so it is never given the raw bytes). */
bool isValidState (const uint8_t* data, size_t size)
{
    if (size <= 8 || juce::ByteOrder::littleEndianInt (data) != 0x21324356u)
        return false;
    const auto length = (int) juce::ByteOrder::littleEndianInt (data + 4);
    if (length <= 0)
        return false;
    const auto available = std::min ((size_t) length, size - 8);
    std::string text ((const char*) data + 8, available);
    text.resize (std::strlen (text.c_str()));
    if (! juce::CharPointer_UTF8::isValidString (text.c_str(), (int) text.size()))
        return false;
    auto xml = SLV::readStateXml (data, (int) size);
    return xml != nullptr && xml->hasTagName ("OK");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;

    auto& r = rig();
    r.processor->setStateInformation (data, (int) size);
    const auto after = parameterValues (*r.processor);

    if (! isValidState (data, size))
    {
        if (after != r.baselineValues)
            fail ("an invalid block changed parameter values");
        return 0;
    }

    for (const auto& [id, value] : after)
        if (! (value >= 0.0f && value <= 1.0f))
            fail ("a restored value outside 0..1:", id + " = " + juce::String (value));

    r.buffer.clear();
    r.buffer.setSample (0, 0, 1.0f);
    r.buffer.setSample (1, 7, -0.5f);
    r.processor->processBlock (r.buffer, r.midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < r.buffer.getNumSamples(); ++i)
            if (! std::isfinite (r.buffer.getSample (c, i)))
                fail ("output not finite after a restore");

    restoreState (*r.processor, r.baseline);
    return 0;
}
