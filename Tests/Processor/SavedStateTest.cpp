// The saved state: its exact bytes, the round trip, the root rule, and blocks that must
// change nothing.

#include "ProcessorTestSupport.h"
#include "SavedState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace SLV
{
namespace
{
using Testing::set;
using Testing::value;

// The children's order in a fresh processor's state: by ID, code point by code point.
const char* const stateOrder[] {
    "Attack", "CAG", "CByp", "CompAtt", "CompGain", "CompRel", "CompRtio", "CompThr", "EQ Mode", "ExpByp",
    "GR Compressor", "GR Expander", "GR Limiter", "GainInvr", "GainLnk", "HgBndLnk", "HgSlfLnk", "L/R|M/S", "LByp",
    "LCeil", "LGain", "LRel", "LwBndLnk", "LwSlfLnk", "MGain", "MGainByp", "MHiBand", "MHiBdByp", "MHiShByp",
    "MHiShlf", "MLoBand", "MLowShlf", "MLwBdByp", "MLwShByp", "MMdBdByp", "MMidBand", "MakeUp", "MdBndLnk", "MetSwi",
    "MidByp", "MidSolo", "Power", "Ratio", "Release", "SGain", "SGainByp", "SHiBand", "SHiBdByp", "SHiShByp",
    "SHiShlf", "SLoBand", "SLowShlf", "SLwBdByp", "SLwShByp", "SMdBdByp", "SMidBand", "SideByp", "SideSolo", "Thresh",
};

juce::MemoryBlock stateOf (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

/** A block around any bytes, with the length field and magic number as given. */
juce::MemoryBlock rawBlock (const std::string& text, int lengthField, juce::uint32 magic = 0x21324356)
{
    // Integers are written low byte first, so the default magic number comes out as 56 43 32 21.
    // The length field is not checked against the text, which lets tests write blocks whose header
    // is wrong.
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt (lengthField);
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

/** A well-formed block around a text. */
juce::MemoryBlock blockWithText (const juce::String& text)
{
    // The length is counted in UTF-8 bytes, not in characters, so it is taken from the converted
    // string.
    const auto bytes = text.toStdString();
    return rawBlock (bytes, (int) bytes.size());
}

/** The saved text of a processor, without header and zero byte. */
juce::String textOf (const juce::MemoryBlock& block)
{
    // Eight header bytes are skipped in front, and the 9 also takes off the closing zero. The
    // block must therefore hold at least 9 bytes.
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

/** Every indexed and output parameter's normalised value. */
std::vector<float> allValues (BaseProcessor& processor)
{
    // Values come in the order of getParameters(), so the lists of two processors can be compared
    // position by position.
    std::vector<float> values;
    for (auto* p : processor.getParameters())
        values.push_back (p->getValue());
    return values;
}

/** A processor whose every indexed parameter is away from its default. */
void moveEverything (BaseProcessor& processor)
{
    // With the links on, setting one parameter could move its partner and undo a value set earlier
    // in the loop. The cast is to a reference, so any other kind of processor throws.
    for (auto& link : dynamic_cast<VintaroProcessor&> (processor).parameterLinks)
        link->enabled = false;

    for (int i = 0; i < Parameters::numParameters; ++i)
    {
        const auto& info = Parameters::table[(size_t) i];
        // A switch is flipped: with two choices, default position 1 gives 1 - 1 / 1 = 0, and
        // default 0 gives 1. The other parameters get a value of their own by index, such as 0.139
        // for index 3, so two mixed-up parameters would show. The largest possible, at index 55,
        // is 0.815, still inside 0..1.
        const float v = Parameters::numChoices (info) > 0 ? 1.0f - info.defaultValue / (float) (Parameters::numChoices (info) - 1)
                                                          : 0.1f + 0.013f * (float) i;
        set (processor, info.id, v);
    }
}

TEST (SavedState, FreshStateHasTheExactLayout)
{
    VintaroProcessor processor;
    const auto block = stateOf (processor);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    // Guards the byte reads and the subtraction of 9 below, which would wrap around for a shorter
    // block.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    // The length field counts the text alone, without the 8 header bytes and the closing zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // The whole text, with every default written as the parameter state keeps it.
    juce::String expected ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <OK>");
    for (auto* id : stateOrder)
    {
        auto* p = processor.valueTreeState.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        // The state keeps raw values, so the normalised default is converted before it is written
        // out.
        const float raw = p->convertFrom0to1 (p->getDefaultValue());
        // Only these three raw defaults are expected. A parameter with any other default yields a
        // question mark here and makes the comparison of the whole text fail.
        const char* text = raw == 0.0f ? "0.0" : raw == 1.0f ? "1.0" : raw == 0.5f ? "0.5" : "?";
        expected << "<PARAM id=\"" << id << "\" value=\"" << text << "\"/>";
    }
    expected << "</OK>";

    EXPECT_EQ (textOf (block), expected);
    // The search covers only the text and stops short of the closing zero, which would otherwise
    // be found.
    EXPECT_EQ (std::memchr (bytes + 8, 0, block.getSize() - 9), nullptr) << "no zero byte inside the text";
    EXPECT_FALSE (textOf (block).containsChar ('\n'));
}

TEST (SavedState, ChoiceValuesAreStoredAsPositions)
{
    VintaroProcessor processor;
    set (processor, "MetSwi", 1.0f);
    // Normalised 1.0 on a choice of three is the last position, 1.0 * 2 = 2.
    EXPECT_TRUE (textOf (stateOf (processor)).contains ("<PARAM id=\"MetSwi\" value=\"2.0\"/>"));
}

TEST (SavedState, RoundTripIntoAFreshProcessor)
{
    VintaroProcessor source;
    moveEverything (source);
    const auto block = stateOf (source);

    // The links were switched off in the source only. If a link moved a partner during the
    // restore, the value would differ from the source here.
    VintaroProcessor target;
    target.setStateInformation (block.getData(), (int) block.getSize());

    const auto expected = allValues (source);
    const auto restored = allValues (target);
    ASSERT_EQ (restored.size(), expected.size());
    // The values have been through decimal text, so a tiny tolerance is allowed.
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (restored[i], expected[i], 1e-6f) << target.getParameters()[(int) i]->getName (100);

    // Saving again gives the same bytes.
    EXPECT_EQ (stateOf (target), block);
}

TEST (SavedState, RootTagIsComparedIgnoringCase)
{
    VintaroProcessor source;
    set (source, "Thresh", 0.25f);
    auto text = textOf (stateOf (source));

    for (auto* root : { "ok", "Ok", "oK" })
    {
        VintaroProcessor target;
        // Both tags are changed so that the XML stays well formed, and blockWithText works out the
        // length anew.
        const auto block = blockWithText (text.replace ("<OK>", juce::String ("<") + root + ">").replace ("</OK>", juce::String ("</") + root + ">"));
        target.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_FLOAT_EQ (value (target, "Thresh"), 0.25f) << root;
    }

    VintaroProcessor target;
    // Well-formed XML with a valid header, so the name of the root is the only reason left to
    // refuse it. Thresh then stays at 0.0 instead of taking 0.25.
    const auto wrongRoot = blockWithText (text.replace ("<OK>", "<State>").replace ("</OK>", "</State>"));
    target.setStateInformation (wrongRoot.getData(), (int) wrongRoot.getSize());
    EXPECT_FLOAT_EQ (value (target, "Thresh"), 0.0f);
}

TEST (SavedState, BadBlocksChangeNothing)
{
    VintaroProcessor source;
    moveEverything (source);
    const auto good = stateOf (source);
    const auto text = textOf (good);

    std::vector<std::pair<const char*, juce::MemoryBlock>> bad;
    bad.push_back ({ "empty", {} });
    // Just the header, with no text behind it.
    bad.push_back ({ "eight bytes", juce::MemoryBlock (good.getData(), 8) });
    const auto bytes = text.toStdString();
    const int n = (int) bytes.size();
    // Overwrites the third character of the given ID, the r in Thresh, and keeps the length as it
    // was. The ID must occur in the text, as a failed search is not handled.
    auto withByte = [&] (const char* id, char c)
    {
        auto copy = bytes;
        copy[copy.find (id) + 2] = c;
        return rawBlock (copy, n);
    };

    // Differs from the right magic number in its lowest bit only.
    bad.push_back ({ "wrong magic", rawBlock (bytes, n, 0x21324357) });
    bad.push_back ({ "length zero", rawBlock (bytes, 0) });
    bad.push_back ({ "length negative", rawBlock (bytes, -5) });
    bad.push_back ({ "cut XML", juce::MemoryBlock (good.getData(), good.getSize() / 2) });
    // The closing root tag is among the 20 bytes removed, while the header still gives the full
    // length.
    bad.push_back ({ "cut XML, long length", rawBlock (bytes.substr (0, bytes.size() - 20), n) });
    bad.push_back ({ "not XML", blockWithText ("hello") });
    // The pattern matches the end of both the opening and the closing tag, so the XML remains well
    // formed.
    bad.push_back ({ "wrong root", blockWithText (text.replace ("OK>", "Settings>")) });
    // The byte 0xff cannot occur anywhere in UTF-8.
    bad.push_back ({ "invalid UTF-8", withByte ("Thresh", (char) 0xff) });
    bad.push_back ({ "zero inside the text", withByte ("Thresh", 0) });
    // The string is built with a count because a plain "\0" literal would give an empty one. The
    // length grows by one to take in the extra byte.
    bad.push_back ({ "text starts with zero", rawBlock (std::string (1, '\0') + bytes, n + 1) });

    for (auto& [name, block] : bad)
    {
        // A fresh target for each block, so that a block wrongly accepted is reported under its
        // own name and does not affect the next.
        VintaroProcessor target;
        const auto before = allValues (target);
        // A ValueTree is a handle to shared data, so a plain copy would change along with the
        // original. copyState() gives an independent one. Comparing the trees also catches
        // elements that were added or lost without moving a parameter.
        const auto treeBefore = target.valueTreeState.copyState();
        target.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (allValues (target), before) << name;
        EXPECT_TRUE (target.valueTreeState.state.isEquivalentTo (treeBefore)) << name;
    }

    VintaroProcessor target;
    const auto before = allValues (target);
    // A null pointer with a positive size, then good data with a negative size; neither may be
    // read.
    target.setStateInformation (nullptr, 100);
    target.setStateInformation (good.getData(), -1);
    EXPECT_EQ (allValues (target), before);
}

TEST (SavedState, ALengthBeyondTheDataReadsTheBytesPresent)
{
    VintaroProcessor source;
    set (source, "CompThr", 0.5f);
    const auto text = textOf (stateOf (source));

    VintaroProcessor target;
    const auto bytes = text.toStdString();
    // The header claims 1 GiB. Unlike the cut block with a long length above, the text here is
    // complete, so reading just what is there gives valid XML.
    const auto block = rawBlock (bytes, 1 << 30);
    target.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FLOAT_EQ (value (target, "CompThr"), 0.5f);
}

TEST (SavedState, MissingElementKeepsItsValueAndComesLastInTheNextSave)
{
    VintaroProcessor source;
    set (source, "Ratio", 0.5f);
    // The replacement relies on the exact text of a saved default. The source's Ratio shows that
    // the rest of the block is still applied.
    auto text = textOf (stateOf (source)).replace ("<PARAM id=\"MetSwi\" value=\"0.0\"/>", "");

    VintaroProcessor target;
    set (target, "MetSwi", 0.5f);
    const auto block = blockWithText (text);
    target.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_FLOAT_EQ (value (target, "Ratio"), 0.5f);
    EXPECT_FLOAT_EQ (value (target, "MetSwi"), 0.5f);
    // A sorted state has MetSwi between MdBndLnk and MidByp. Here it was absent from the restored
    // tree, so it is added again behind all the others, as position 1.
    EXPECT_TRUE (textOf (stateOf (target)).endsWith ("<PARAM id=\"MetSwi\" value=\"1.0\"/></OK>"));
}

TEST (SavedState, ElementWithoutValueGivesTheDefaultAndUnknownElementsStay)
{
    VintaroProcessor target;
    // Moved off its default first, so that falling back to the default can be told from being left
    // alone.
    set (target, "MetSwi", 1.0f);

    VintaroProcessor source;
    auto text = textOf (stateOf (source))
                    .replace ("<PARAM id=\"MetSwi\" value=\"0.0\"/>", "<PARAM id=\"MetSwi\"/><PARAM id=\"Unknown\" value=\"3\"/>");
    const auto block = blockWithText (text);
    target.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_FLOAT_EQ (value (target, "MetSwi"), 0.0f);
    // The unknown element stays in the tree and is saved again with its text untouched, 3 and not
    // 3.0.
    EXPECT_TRUE (textOf (stateOf (target)).contains ("<PARAM id=\"Unknown\" value=\"3\"/>"));
}

TEST (SavedState, ValuesOutsideTheRangeAreConfinedAndNotANumberChangesNothing)
{
    VintaroProcessor source;
    auto text = textOf (stateOf (source))
                    .replace ("<PARAM id=\"Thresh\" value=\"0.0\"/>", "<PARAM id=\"Thresh\" value=\"7\"/>")
                    .replace ("<PARAM id=\"Ratio\" value=\"0.0\"/>", "<PARAM id=\"Ratio\" value=\"nan\"/>")
                    .replace ("<PARAM id=\"LGain\" value=\"0.0\"/>", "<PARAM id=\"LGain\" value=\"loud\"/>");

    VintaroProcessor target;
    // Both start at 0.25, so a value that is kept can be told from one that is set to 0.
    set (target, "Ratio", 0.25f);
    set (target, "LGain", 0.25f);
    const auto block = blockWithText (text);
    target.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_FLOAT_EQ (value (target, "Thresh"), 1.0f);
    EXPECT_FLOAT_EQ (value (target, "Ratio"), 0.25f);
    EXPECT_FLOAT_EQ (value (target, "LGain"), 0.0f); // a text reads as 0, like any other
}

TEST (SavedState, RestoringKeepsProgramAndGuard)
{
    VintaroProcessor target;
    VintaroProcessor source;
    set (source, "Thresh", 0.5f);
    const auto block = stateOf (source);

    target.setStateInformation (block.getData(), (int) block.getSize());

    // The restore has armed the guard: the host's next program change is skipped.
    target.setCurrentProgram (1);
    // The guard works straight after the restore, with no preparation or block in between.
    EXPECT_EQ (target.getCurrentProgram(), 0);
    EXPECT_FLOAT_EQ (value (target, "Thresh"), 0.5f);
}

TEST (SavedStateSafety, DeepNestingAndDocumentTypesAreRefusedWithoutRecursion)
{
    std::string deep ("<?xml version=\"1.0\"?> ");
    // Elements are opened and never closed. A reader that calls itself for each level would run
    // out of stack long before 200000, so the depth has to be noticed without descending.
    for (int i = 0; i < 200000; ++i)
        deep += "<OK>";
    const auto nested = rawBlock (deep, (int) deep.size());
    EXPECT_EQ (readStateXml (nested.getData(), (int) nested.getSize()), nullptr);

    // Nesting hidden behind attribute text that only looks like a closing tag.
    juce::String hidden ("<OK>");
    // The slash belongs to the attribute's text. A depth count that took it for the end of an
    // empty element would see no nesting at all here.
    for (int i = 0; i < 100; ++i)
        hidden << "<a b=\"/\">";
    const auto hiddenBlock = blockWithText (hidden);
    EXPECT_EQ (readStateXml (hiddenBlock.getData(), (int) hiddenBlock.getSize()), nullptr);

    // The entity is defined by two references to itself, so expanding it would never end.
    const auto entities = blockWithText ("<!DOCTYPE OK [<!ENTITY a \"&a;&a;\">]><OK><PARAM id=\"&a;\" value=\"1\"/></OK>");
    EXPECT_EQ (readStateXml (entities.getData(), (int) entities.getSize()), nullptr);

    // The product's own blocks, with escaped attribute text, still read.
    VintaroProcessor processor;
    const auto good = stateOf (processor);
    EXPECT_NE (readStateXml (good.getData(), (int) good.getSize()), nullptr);
    // Built-in escapes must not be refused along with declared entities, and the escaped text
    // resembles an element's end once it is decoded.
    const auto escaped = blockWithText ("<OK><PARAM id=\"a&amp;b&lt;c/&gt;\" value=\"1\"/></OK>");
    EXPECT_NE (readStateXml (escaped.getData(), (int) escaped.getSize()), nullptr);
}

TEST (SavedStateSafety, RandomAndMutatedBlocksNeverCrashAndLeaveValuesInRange)
{
    VintaroProcessor source;
    moveEverything (source);
    const auto good = stateOf (source);

    // The generator's sequence is fixed by the C++ standard, so with a constant seed a failing
    // round can be repeated.
    std::mt19937 random (20261227);
    // One target takes all the blocks, so whatever an accepted one leaves behind is the starting
    // point for the next.
    VintaroProcessor target;

    for (int round = 0; round < 2000; ++round)
    {
        juce::MemoryBlock block (good);
        auto* bytes = static_cast<juce::uint8*> (block.getData());

        if (round % 4 == 0)
        {
            // Pure noise of any size, sometimes behind a valid header.
            block.setSize (random() % 64, true);
            // Resizing may move the data, so the pointer is fetched again before it is used.
            bytes = static_cast<juce::uint8*> (block.getData());
            for (size_t i = 0; i < block.getSize(); ++i)
                bytes[i] = (juce::uint8) random();
            // Every second noise round gets the good header if there is room for its 8 bytes. That
            // takes the noise past the header checks, with a length far beyond the bytes present.
            if (block.getSize() >= 8 && round % 8 == 0)
                std::memcpy (bytes, good.getData(), 8);
        }
        else
        {
            const int flips = 1 + (int) (random() % 8);
            // Writes 1 to 8 random bytes anywhere in the block, header and closing zero included.
            for (int f = 0; f < flips; ++f)
                bytes[random() % block.getSize()] = (juce::uint8) random();
            // Some of the altered blocks are also cut, to a length from 0 up to one byte less than
            // the whole.
            if (round % 3 == 0)
                block.setSize (random() % block.getSize(), false);
        }

        target.setStateInformation (block.getData(), (int) block.getSize());
    }

    for (auto* p : target.getParameters())
    {
        const float v = p->getValue();
        // Not-a-number fails both comparisons, so this catches it as well as values out of range.
        EXPECT_TRUE (v >= 0.0f && v <= 1.0f) << p->getName (100) << " " << v;
    }
}
} // namespace
} // namespace SLV
