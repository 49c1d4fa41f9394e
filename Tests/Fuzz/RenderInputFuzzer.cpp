// vintaro-render reads files and options that anyone may hand it: damaged or cut audio files,
// states from anywhere, typed --set and --set-text options. The host's own readers run here
// in-process on each input, chosen by its first byte:
//   0  the rest is IN (WAV, AIFF or anything else);
//   1  the rest is a --state-in file;
//   2  the rest is a command line, one argument per line, whose settings are then applied.
// Files live in an anonymous memory file (memfd), so nothing is left on disk, not even after a
// crash. A file the host accepts must hold every frame it declares; a state or a setting the
// host refuses must change nothing; every parameter stays inside 0..1.

#include "OfflineHost.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

using SLV::Render::OfflineHost;

namespace
{
struct Rig
{
    juce::ScopedJuceInitialiser_GUI juce;
    OfflineHost host;
    juce::MemoryBlock baseline;
    int fd = ::memfd_create ("vintaro-render-input", MFD_CLOEXEC);
    juce::File file { "/proc/self/fd/" + juce::String (fd) };

    Rig()
    {
        if (fd < 0 || host.prepare (48000.0, 64, false).failed())
            std::abort();

        host.startProcessing();
        host.getProcessor().getStateInformation (baseline);
    }

    /** Puts the bytes into the memory file, replacing what it held. */
    void setFile (const uint8_t* data, size_t size)
    {
        if (::ftruncate (fd, 0) != 0 || (size > 0 && ::pwrite (fd, data, size, 0) != (ssize_t) size))
            std::abort();
    }

    std::vector<float> values()
    {
        std::vector<float> result;

        for (auto* parameter : host.getProcessor().getParameters())
            result.push_back (parameter->getValue());

        return result;
    }

    void resetParameters() { host.getProcessor().setStateInformation (baseline.getData(), (int) baseline.getSize()); }
};

Rig& rig()
{
    static Rig instance;
    return instance;
}

[[noreturn]] void fail (const char* what, const juce::String& detail = {})
{
    std::fprintf (stderr, "render input fuzzer: %s %s\n", what, detail.toRawUTF8());
    std::abort();
}

void checkValues (Rig& r)
{
    for (auto value : r.values())
        if (! (value >= 0.0f && value <= 1.0f))
            fail ("a parameter outside 0..1:", juce::String (value));
}

void readAudio (Rig& r, const uint8_t* data, size_t size)
{
    r.setFile (data, size);
    std::unique_ptr<juce::AudioFormatReader> reader;

    if (OfflineHost::openInput (r.file, reader).failed())
        return;

    if (reader->numChannels != 2 || ! std::isfinite (reader->sampleRate) || reader->sampleRate < 1.0)
        fail ("an accepted file is not stereo at a usable rate");

    // A file cannot hold more frames than it has bytes for; a header that claims more was
    // believed, and the render would read silence for as long as it claims.
    const auto bytesPerFrame = (juce::int64) reader->numChannels * reader->bitsPerSample / 8;

    if (reader->lengthInSamples < 0 || (bytesPerFrame > 0 && reader->lengthInSamples * bytesPerFrame > (juce::int64) size))
        fail ("an accepted file declares more frames than it holds:", juce::String (reader->lengthInSamples));

    juce::AudioBuffer<float> block (2, 512);

    for (juce::int64 position = 0; position < reader->lengthInSamples; position += block.getNumSamples())
        if (! reader->read (&block, 0, (int) juce::jmin ((juce::int64) block.getNumSamples(), reader->lengthInSamples - position),
                            position, true, true))
            fail ("an accepted file could not be read at", juce::String (position));
}

void readState (Rig& r, const uint8_t* data, size_t size)
{
    r.setFile (data, size);
    const auto before = r.values();

    if (r.host.restoreState (r.file).failed())
    {
        if (r.values() != before)
            fail ("a refused state changed parameters");
        return;
    }

    checkValues (r);
    r.resetParameters();
}

void readOptions (Rig& r, const uint8_t* data, size_t size)
{
    // One argument per line, as C strings after the program's name, the way main receives them.
    std::vector<std::string> lines { "vintaro-render", {} };

    for (size_t i = 0; i < size; ++i)
    {
        if (data[i] == '\n')
            lines.emplace_back();
        else
            lines.back() += (char) data[i];
    }

    std::vector<const char*> argv;

    for (const auto& line : lines)
        argv.push_back (line.c_str());

    juce::StringArray args;
    SLV::Render::RenderOptions options;

    if (SLV::Render::argumentsFromCommandLine ((int) argv.size(), argv.data(), args).failed()
        || SLV::Render::parseCommandLine (args, options).failed())
        return;

    for (const auto& setting : options.settings)
    {
        const auto before = r.values();
        auto* parameter = r.host.findParameter (setting.id);

        if (r.host.applySetting (setting).failed())
        {
            if (r.values() != before)
                fail ("a refused setting changed parameters:", setting.id + "=" + setting.value);
            continue;
        }

        if (parameter == nullptr)
            fail ("a setting of an unknown parameter was taken:", setting.id);

        // A choice must be the one named, in any letter case; a number text begins with one.
        const auto text = setting.value.trim();
        const auto choices = parameter->isDiscrete() ? parameter->getAllValueStrings() : juce::StringArray();

        if (setting.isText && ! choices.isEmpty() && ! parameter->getCurrentValueAsText().equalsIgnoreCase (text))
            fail ("a choice text set another choice:", setting.id + "=" + setting.value);

        if (setting.isText && choices.isEmpty() && ! juce::String ("0123456789+-.").containsChar (text[0]))
            fail ("a number text without a number was taken:", setting.id + "=" + setting.value);

        checkValues (r);
    }

    r.resetParameters();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1 << 20))
        return 0;

    auto& r = rig();

    switch (data[0] % 3)
    {
        case 0: readAudio (r, data + 1, size - 1); break;
        case 1: readState (r, data + 1, size - 1); break;
        default: readOptions (r, data + 1, size - 1); break;
    }

    return 0;
}
