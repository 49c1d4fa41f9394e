// Saved states live on in users' projects: a block written by version 3.0.0 must load to the
// same values in every later version, and blocks from other versions (with elements this one
// does not know, or without elements it expects) must load without disturbing the rest.

#include "FixtureValues.h"
#include "ReliabilityRig.h"

#include <gtest/gtest.h>

using namespace SLV;
using namespace SLV::Reliability;

namespace
{
// A file that cannot be read leaves the block empty, because the result of loadFileAsData is not
// looked at here. The size check in FixtureKeepsTheBlockLayout is what reports that case with the
// directory it looked in.
juce::MemoryBlock loadFixture()
{
    juce::MemoryBlock block;
    juce::File (VINTARO_FIXTURE_DIR).getChildFile ("state-v3.0.0.bin").loadFileAsData (block);
    return block;
}

// Each call reads and parses the file again, so a test may edit its tree without changing what
// another test sees. The result is null when the bytes do not carry the framework's binary XML
// header, so callers assert on it before use.
std::unique_ptr<juce::XmlElement> fixtureXml()
{
    const auto block = loadFixture();
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

// Wraps an edited tree in the same header, length and end byte as a real saved state, so it goes
// through the ordinary restore path.
juce::MemoryBlock toBlock (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

/** The value the fixture gives a parameter: listed, or the parameter's default. */
float fixtureValueOf (juce::AudioProcessorParameter& parameter)
{
    const auto id = idOf (&parameter);
    for (const auto& v : fixtureValues)
        if (id == v.id)
            return v.value;
    // This default comes from the running code, not from the fixture. If a parameter's default
    // changes, the expectation moves while the stored value stays, so that parameter then needs
    // its old value listed in fixtureValues.
    return parameter.getDefaultValue();
}

// Looks at direct children only and compares the "id" attribute, whatever the tag. The element
// returned still belongs to the root, and null means that no child has this ID.
juce::XmlElement* findParamElement (juce::XmlElement& root, const juce::String& id)
{
    for (auto* child : root.getChildIterator())
        if (child->getStringAttribute ("id") == id)
            return child;
    return nullptr;
}
} // namespace

TEST (StateCompatibility, FixtureKeepsTheBlockLayout)
{
    const auto block = loadFixture();
    // The frame alone takes 9 bytes: 4 of marker, 4 of length and 1 zero at the end. Stopping here
    // also keeps the unsigned subtraction below from wrapping round and the byte reads inside the
    // block.
    ASSERT_GT (block.getSize(), 9u) << "missing fixture under " << VINTARO_FIXTURE_DIR;
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    // The stored length counts the XML text only, so a block of 109 bytes must say 100.
    EXPECT_EQ ((size_t) juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    auto xml = fixtureXml();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "OK");
    EXPECT_EQ (xml->getNumChildElements(), Parameters::numParameters + Parameters::numOutputParameters);
}

TEST (StateCompatibility, FixtureLoadsToItsValues)
{
    auto processor = createProcessor();
    restoreState (*processor, loadFixture());

    for (auto* parameter : settableParameters (*processor))
        EXPECT_NEAR (parameter->getValue(), fixtureValueOf (*parameter), 1.0e-6f) << idOf (parameter);

    // The restored values reach the signal processor and survive the first blocks: the link
    // switches restored on must not pull partners that were saved apart.
    prepare (*processor, 48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int i = 0; i < 4; ++i)
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
    }
    for (auto* parameter : settableParameters (*processor))
        EXPECT_NEAR (parameter->getValue(), fixtureValueOf (*parameter), 1.0e-6f) << idOf (parameter) << " after processing";
}

TEST (StateCompatibility, UnknownElementsAreIgnoredAndKept)
{
    auto xml = fixtureXml();
    ASSERT_NE (xml, nullptr);
    auto* future = xml->createNewChildElement ("PARAM");
    future->setAttribute ("id", "FutureKnob");
    // 0.25 has an exact binary form, so the exact comparison after the save is not upset by
    // rounding.
    future->setAttribute ("value", 0.25);
    xml->createNewChildElement ("Extra")->setAttribute ("note", "from a later version");
    findParamElement (*xml, "Thresh")->setAttribute ("unit", "dB");

    auto processor = createProcessor();
    restoreState (*processor, toBlock (*xml));

    for (auto* parameter : settableParameters (*processor))
        EXPECT_NEAR (parameter->getValue(), fixtureValueOf (*parameter), 1.0e-6f) << idOf (parameter);

    // Saved from the same instance that was restored, so the unknown element can only be here if
    // the processor carried it from load to save.
    const auto saved = saveState (*processor);
    auto again = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (again, nullptr);
    auto* kept = findParamElement (*again, "FutureKnob");
    ASSERT_NE (kept, nullptr) << "an element of a later version is dropped by the next save";
    EXPECT_DOUBLE_EQ (kept->getDoubleAttribute ("value"), 0.25);
}

TEST (StateCompatibility, MissingElementsKeepCurrentValuesAndAValuelessOneTakesItsDefault)
{
    auto xml = fixtureXml();
    ASSERT_NE (xml, nullptr);
    xml->removeChildElement (findParamElement (*xml, "MetSwi"), true);
    xml->removeChildElement (findParamElement (*xml, "LCeil"), true);
    // The element stays and only its value goes, which is a different case from the two removed
    // above: this one must fall back to the default.
    findParamElement (*xml, "Thresh")->removeAttribute ("value");

    auto processor = createProcessor();
    auto* meterScale = findParameter (*processor, "MetSwi");
    auto* ceiling = findParameter (*processor, "LCeil");
    auto* threshold = findParameter (*processor, "Thresh");
    ASSERT_TRUE (meterScale && ceiling && threshold);
    automate (*meterScale, 0.5f); // K-14
    automate (*ceiling, 0.3f);
    // All three are moved before the restore, since the outcome depends on the state before it:
    // 0.5 and 0.3 must survive, while 0.8 must give way to the default.
    automate (*threshold, 0.8f);

    restoreState (*processor, toBlock (*xml));

    EXPECT_FLOAT_EQ (meterScale->getValue(), 0.5f);
    EXPECT_NEAR (ceiling->getValue(), 0.3f, 1.0e-6f);
    EXPECT_FLOAT_EQ (threshold->getValue(), threshold->getDefaultValue());
    for (auto* parameter : settableParameters (*processor))
    {
        if (parameter != meterScale && parameter != ceiling && parameter != threshold)
        {
            EXPECT_NEAR (parameter->getValue(), fixtureValueOf (*parameter), 1.0e-6f) << idOf (parameter);
        }
    }

    // Elements that the block lacked come last in a later save, in ID order.
    const auto saved = saveState (*processor);
    auto again = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (again, nullptr);
    const int n = again->getNumChildElements();
    ASSERT_GE (n, 2);
    // "MetSwi" was removed first, yet "LCeil" is expected ahead of it, so the order checked is
    // that of the IDs and not of removal. With 20 children these are indices 18 and 19.
    EXPECT_EQ (again->getChildElement (n - 2)->getStringAttribute ("id"), "LCeil");
    EXPECT_EQ (again->getChildElement (n - 1)->getStringAttribute ("id"), "MetSwi");
}
