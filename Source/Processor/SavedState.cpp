#include "SavedState.h"

#include "BaseProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace SLV
{
namespace
{
constexpr juce::uint32 stateMagic = 0x21324356; // "VC2!", the framework's XML block

/** Deepest element nesting in XML text, counted without the XML reader (which would recurse
    once per level). Quoted attribute text, comments and processing instructions do not count. */
int elementDepth (const char* text, size_t length) noexcept
{
    int depth = 0, deepest = 0;
    size_t i = 0;

    while (i < length)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }

        const char next = i + 1 < length ? text[i + 1] : 0;

        if (next == '?' || next == '!')
        {
            const char* end = next == '?' ? "?>" : ">";
            const auto* found = std::strstr (text + i + 2, end);
            i = found == nullptr ? length : (size_t) (found - text) + std::strlen (end);
            continue;
        }

        // Inside a tag a quote opens attribute text only after '=', as the XML reader reads it.
        const bool closing = next == '/';
        char quote = 0, lastNonSpace = 0;
        size_t j = i + 1;

        for (; j < length; ++j)
        {
            const char c = text[j];

            if (quote != 0)
            {
                if (c == quote)
                {
                    quote = 0;
                    lastNonSpace = c;
                }
                continue;
            }

            if ((c == '"' || c == '\'') && lastNonSpace == '=')
                quote = c;
            else if (c == '>')
                break;

            if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
                lastNonSpace = c;
        }

        const bool selfClosing = j < length && j > i + 1 && text[j - 1] == '/';

        if (closing)
            depth = juce::jmax (0, depth - 1);
        else if (! selfClosing)
            deepest = juce::jmax (deepest, ++depth);
        else
            deepest = juce::jmax (deepest, depth + 1);

        i = j + 1;
    }

    return deepest;
}
/** True when a processing instruction stands anywhere but in the leading XML declaration.
    The framework's XML reader never leaves its loop when one is followed by text inside an
    element, and no state this plug-in writes has one, so such a block is refused. */
bool hasProcessingInstructionAfterDeclaration (const char* text) noexcept
{
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n')
        ++text;

    if (std::strncmp (text, "<?", 2) == 0)
    {
        const auto* end = std::strstr (text + 2, "?>");

        if (end == nullptr)
            return true;

        text = end + 2;
    }

    return std::strstr (text, "<?") != nullptr;
}

/** True when no element of the tree carries more than maximumStateAttributes attributes. The
    framework's XML writer looks each attribute up among those written before it, so an element
    with a hundred thousand of them, which fits into a block, takes half a minute to save. */
bool hasFewAttributes (const juce::XmlElement& element)
{
    if (element.getNumAttributes() > maximumStateAttributes)
        return false;

    for (const auto* child : element.getChildIterator())
        if (! hasFewAttributes (*child))
            return false;

    return true;
}

/** A copy of a tree in which each element keeps only the first of properties that share a
    name. The framework keeps them all, reads the first and writes the last, so a later save
    would bring back a value that the restore never used. */
juce::ValueTree withoutRepeatedProperties (const juce::ValueTree& tree)
{
    juce::ValueTree copy (tree.getType());

    for (int i = 0; i < tree.getNumProperties(); ++i)
        if (const auto name = tree.getPropertyName (i); ! copy.hasProperty (name))
            copy.setProperty (name, tree.getProperty (name), nullptr);

    for (const auto& child : tree)
        copy.appendChild (withoutRepeatedProperties (child), nullptr);

    return copy;
}

const juce::Identifier idProperty ("id"), valueProperty ("value");
} // namespace

std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || sizeInBytes > maximumStateSize)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != stateMagic)
        return {};

    const auto textLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (textLength <= 0)
        return {};

    // A length beyond the data reads only the bytes present; the text ends at its first zero.
    const auto available = (size_t) juce::jmin (sizeInBytes - 8, textLength);
    const auto* text = bytes + 8;
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, available));
    const auto length = zero != nullptr ? (size_t) (zero - text) : available;

    // A terminated copy, so that nothing below can read past the caller's bytes.
    juce::HeapBlock<char> copy (length + 1, true);
    std::memcpy (copy.get(), text, length);

    if (! juce::CharPointer_UTF8::isValidString (copy.get(), (int) length))
        return {};

    if (std::strstr (copy.get(), "<!DOCTYPE") != nullptr)
        return {};

    if (elementDepth (copy.get(), length) > maximumStateDepth)
        return {};

    if (hasProcessingInstructionAfterDeclaration (copy.get()))
        return {};

    auto xml = juce::parseXML (juce::String::fromUTF8 (copy.get(), (int) length));

    if (xml == nullptr || ! hasFewAttributes (*xml))
        return {};

    return xml;
}

juce::ValueTree readStateTree (const void* data, int sizeInBytes)
{
    const auto xml = readStateXml (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (BaseProcessor::stateType.toString()))
        return {};

    const auto tree = juce::ValueTree::fromXml (*xml);
    return tree.isValid() ? withoutRepeatedProperties (tree) : juce::ValueTree();
}

void BaseProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = valueTreeState.copyState();

    // The parameter state writes a value into its tree only for a parameter that moved since
    // it last did, so an element restored without a value or with a text that is no number,
    // or the earlier of two elements with the same ID, would be written back as the block
    // had it. Every element of a parameter carries its current value instead.
    for (auto child : state)
        if (auto* parameter = valueTreeState.getParameter (child.getProperty (idProperty).toString()))
            child.setProperty (valueProperty, parameter->convertFrom0to1 (parameter->getValue()), nullptr);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void BaseProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto tree = readStateTree (data, sizeInBytes);

    if (! tree.isValid())
        return;

    // A value that reads as not a number would reach the parameter unchecked (the range does
    // not confine it): such a parameter keeps its current value instead.
    for (auto child : tree)
    {
        if (! child.hasProperty (valueProperty))
            continue;

        if (std::isnan ((double) child.getProperty (valueProperty)))
        {
            if (auto* parameter = valueTreeState.getParameter (child.getProperty (idProperty).toString()))
                child.setProperty (valueProperty, parameter->convertFrom0to1 (parameter->getValue()), nullptr);
        }
    }

    // Parameters the block lacks keep their current values. The framework would give them
    // fresh children without a value, and so their defaults; giving them children that hold
    // their current values, appended in ID order, ends in the same tree as a restore that
    // leaves them alone.
    std::vector<juce::String> missing;

    for (auto* p : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (! tree.getChildWithProperty (idProperty, ranged->paramID).isValid())
                missing.push_back (ranged->paramID);

    std::sort (missing.begin(), missing.end(), [] (const juce::String& a, const juce::String& b) { return a.compare (b) < 0; });

    for (const auto& id : missing)
    {
        auto* parameter = valueTreeState.getParameter (id);
        juce::ValueTree child ("PARAM");
        child.setProperty (idProperty, id, nullptr);
        child.setProperty (valueProperty, parameter->convertFrom0to1 (parameter->getValue()), nullptr);
        tree.appendChild (child, nullptr);
    }

    {
        const ScopedStoredValues applying (applyingStoredValues);
        valueTreeState.replaceState (tree);
    }

    // The host's own program call that follows a restore must leave these values alone.
    stateRestoredSinceLastBlock = true;
    skipNextProgramChange = true;
}
} // namespace SLV
