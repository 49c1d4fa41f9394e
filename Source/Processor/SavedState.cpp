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
} // namespace

std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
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

    return juce::parseXML (juce::String::fromUTF8 (copy.get(), (int) length));
}

void BaseProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = valueTreeState.copyState();

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void BaseProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = readStateXml (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (valueTreeState.state.getType().toString()))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid())
        return;

    // A value that reads as not a number would reach the parameter unchecked (the range does
    // not confine it): such a parameter keeps its current value instead.
    static const juce::Identifier idProperty ("id"), valueProperty ("value");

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
