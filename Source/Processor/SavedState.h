#pragma once

// The saved state: the parameter state's tree as the framework's XML byte block (a magic
// number, the text length, single-line XML text and a zero byte). Blocks live on in users'
// projects, so the layout never changes.

#include <JuceHeader.h>

#include <memory>

namespace SLV
{
/** Reads the XML element of a state block, or nothing when the bytes are not a well-formed
    block. Safe for any bytes: never reads outside [data, data + sizeInBytes), and refuses text
    that is not valid UTF-8, that nests elements deeper than a state ever does, or that carries
    a document type declaration (whose entities the XML reader would expand without limit).
    Message thread (or whichever thread restores the state). */
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes);

/** Deepest element nesting accepted in a state block; a saved state has two levels. */
constexpr int maximumStateDepth = 16;
} // namespace SLV
