#pragma once

// The saved state: the parameter state's tree as the framework's XML byte block (a magic
// number, the text length, single-line XML text and a zero byte). Blocks live on in users'
// projects, so the layout never changes.

#include <JuceHeader.h>

#include <memory>

namespace SLV
{
/** Largest state block accepted, in bytes; a saved state is about 2 KB. */
constexpr int maximumStateSize = 1 << 20;

/** Deepest element nesting accepted in a state block; a saved state has two levels. */
constexpr int maximumStateDepth = 16;

/** Most attributes accepted on one element of a state block; a saved state's elements carry
    two each. */
constexpr int maximumStateAttributes = 64;

/** Reads the XML element of a state block, or nothing when the bytes are not a well-formed
    block. Safe for any bytes: never reads outside [data, data + sizeInBytes), and refuses a
    block larger than maximumStateSize before reading it, text that is not valid UTF-8, that
    nests elements deeper than a state ever does, that carries a document type declaration
    (whose entities the XML reader would expand without limit), or an element with more
    attributes than maximumStateAttributes (one with 110,000 of them took the framework's
    XML writer half a minute to write back). Message thread (or whichever thread restores
    the state). */
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes);

/** The tree that a restore takes from a state block: read by readStateXml, with a root of
    the parameter state's type (ignoring case), and with only the first of any attributes that
    share a name on an element, which is the one the parameters read. Invalid when the
    plug-in ignores the block. The offline host checks its state files with this, since
    setStateInformation reports nothing. Any thread; it touches no processor. */
juce::ValueTree readStateTree (const void* data, int sizeInBytes);
} // namespace SLV
