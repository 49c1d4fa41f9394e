// The per-user settings file may be edited by hand, truncated or replaced by anything. Reading
// it must never crash and must always give settings inside their ranges, both from the text
// and through the file reader with its size limit.

#include "SettingsFile.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
struct Rig
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::TemporaryFile file { ".json" };
};

Rig& rig()
{
    static Rig instance;
    return instance;
}

void check (const SLV::EditorSettings& s, const char* where)
{
    const bool valid = (s.knobMode == 1 || s.knobMode == 2) && s.knobSensitivity >= 3 && s.knobSensitivity <= 5
                       && s.guiSize >= 6 && s.guiSize <= 11;
    if (! valid)
    {
        std::fprintf (stderr, "settings fuzzer (%s): mode %d, sensitivity %d, size %d\n", where, s.knobMode,
                      s.knobSensitivity, s.guiSize);
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& r = rig();
    // The framework's conversion reads a little past the end of its bytes on malformed UTF-8
    // (and on a file that is nothing but a byte-order mark), so the text is made from a copy
    // with spare zero bytes; the reader's own conversion of the file is checked below.
    std::vector<char> padded ((const char*) data, (const char*) data + size);
    padded.resize (size + 8, 0);
    check (SLV::SettingsFile::parse (juce::String::createStringFromData (padded.data(), (int) size)), "parse");

    // An empty write deletes the file; the missing file is not this reader's input.
    if (size == 0 || ! r.file.getFile().replaceWithData (data, size))
        return 0;
    const auto result = SLV::SettingsFile::read (r.file.getFile());
    check (result.settings, "read");
    if (result.source == SLV::SettingsFile::Source::missing)
    {
        std::fprintf (stderr, "settings fuzzer: an existing file read as missing\n");
        std::abort();
    }
    return 0;
}
