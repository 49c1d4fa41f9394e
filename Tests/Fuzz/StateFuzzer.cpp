// Saved states come from the host's project file, which may be damaged or come from another
// version. setStateInformation must never crash; a block that is not a valid state must
// change nothing; a valid one must leave every parameter inside its range and the processing
// finite, and the state saved after it must hold each element's attributes once, carry every
// parameter's current value, and restore and save again to the same bytes.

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
    return SLV::readStateTree (data, (int) size).isValid();
}

/** Checks a save: no element under the root repeats an attribute, and every element whose id
    names a parameter holds that parameter's current value as a number. */
void checkSave (juce::AudioProcessor& processor, const juce::MemoryBlock& block)
{
    const auto xml = SLV::readStateXml (block.getData(), (int) block.getSize());

    if (xml == nullptr)
        fail ("a save the reader refuses");

    for (const auto* child : xml->getChildIterator())
    {
        const auto element = child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

        for (int i = 0; i < child->getNumAttributes(); ++i)
            for (int j = i + 1; j < child->getNumAttributes(); ++j)
                if (child->getAttributeName (i) == child->getAttributeName (j))
                    fail ("a save repeats an attribute:", element);

        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (findParameter (processor, child->getStringAttribute ("id"))))
        {
            const auto text = child->getStringAttribute ("value");
            const auto current = parameter->convertFrom0to1 (parameter->getValue());

            if (text.isEmpty() || ! text.containsOnly ("0123456789.-e") || (float) text.getDoubleValue() != current)
                fail ("a save without the current value", juce::String (current) + ": " + element);
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) SLV::maximumStateSize)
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

    // Save, restore that save, save again: the same bytes, and the same values.
    const auto saved = saveState (*r.processor);
    checkSave (*r.processor, saved);
    restoreState (*r.processor, saved);

    if (parameterValues (*r.processor) != after)
        fail ("restoring a save changed parameter values");

    if (saveState (*r.processor) != saved)
        fail ("a restored save saves differently:", juce::String::fromUTF8 ((const char*) saved.getData() + 8, (int) saved.getSize() - 9));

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
