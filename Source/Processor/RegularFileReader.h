#pragma once

#include <JuceHeader.h>

namespace SLV
{
/** Reads the whole of a regular file of at most maximumBytes into bytes (which it empties
    first). Anything else, a folder, a FIFO or a device such as /dev/zero, is refused before
    it is read, and the limit is counted while reading rather than taken from the size the
    file system reports, which is 0 for many files that never end. The file is opened without
    blocking, so a FIFO that takes the file's place after the check does not wait for a writer;
    a file that is not regular is refused before it is opened.

    On failure the Result's message says why in a few words: "no such file", "it is a folder",
    "not a regular file", "it is larger than <limit>" or the system's own text. Any thread. */
juce::Result readRegularFile (const juce::File& file, size_t maximumBytes, juce::MemoryBlock& bytes);
} // namespace SLV
