#pragma once

// Helpers shared by the host tests: running the built programs as child processes, scratch
// folders, the test signal, WAV files and the parsed output of `vintaro-render --describe`.

#include <JuceHeader.h>

#include <cmath>

namespace HostTest
{
/** Exit code and merged standard output and error of a finished child process. */
struct ProcessResult
{
    int exitCode = -1;
    juce::String output;
};

/** Runs a program to its end, or ends it after two minutes (exit code 124): reading its
    output blocks, so the limit comes from coreutils' timeout around the program. */
inline ProcessResult run (const juce::StringArray& command)
{
    juce::StringArray limited { "timeout", "--kill-after=5", "120" };
    limited.addArray (command);

    juce::ChildProcess process;
    ProcessResult result;

    if (! process.start (limited, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        result.output = "could not start " + command[0];
        return result;
    }

    result.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (-1);
    result.exitCode = (int) process.getExitCode();

    if (result.exitCode == 124)
        result.output << "\n" << command[0] << " did not finish within 120 s";

    return result;
}

/** A fresh folder under the system's temporary folder, removed with everything in it. */
struct ScratchFolder
{
    ScratchFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("vintaro-host-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())))
    {
        folder.createDirectory();
    }

    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::File operator/ (const juce::String& name) const { return folder.getChildFile (name); }

    /** Names of the files in the folder, hidden ones included, sorted. */
    juce::StringArray fileNames() const
    {
        juce::StringArray names;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());

        names.sort (false);
        return names;
    }

    juce::File folder;
    JUCE_DECLARE_NON_COPYABLE (ScratchFolder)
};

/** A repeatable stereo signal that moves the dynamics stages: tones with different pitches
    per side, a little noise and a quiet start followed by a loud part. */
inline juce::AudioBuffer<float> makeTestSignal (int numChannels, int numSamples, double sampleRate)
{
    juce::AudioBuffer<float> signal (numChannels, numSamples);
    juce::Random noise (0x5eed);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = (double) i / sampleRate;
        const auto level = i < numSamples / 3 ? 0.05 : 0.7;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto tone = std::sin (juce::MathConstants<double>::twoPi * (220.0 + 110.0 * ch) * t)
                            + 0.3 * std::sin (juce::MathConstants<double>::twoPi * (3100.0 + 500.0 * ch) * t);
            signal.setSample (ch, i, (float) (level * (0.7 * tone + 0.1 * (noise.nextFloat() * 2.0f - 1.0f))));
        }
    }

    return signal;
}

/** Writes a WAV file; 32 bits means float samples. */
inline bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits = 32)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (! stream->openedOk())
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate,
                                                                          (unsigned int) audio.getNumChannels(), bits, {}, 0));
    if (writer == nullptr)
        return false;

    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

/** Reads a WAV file into a buffer; an empty buffer when it cannot be read. */
inline juce::AudioBuffer<float> readWav (const juce::File& file, double* sampleRate = nullptr)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);

    if (sampleRate != nullptr)
        *sampleRate = reader->sampleRate;

    return audio;
}

/** Largest absolute sample difference; infinity when the shapes differ. */
inline double maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return std::numeric_limits<double>::infinity();

    double worst = 0.0;

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const auto d = std::abs ((double) a.getSample (ch, i) - (double) b.getSample (ch, i));
            worst = std::isnan (d) ? std::numeric_limits<double>::infinity() : juce::jmax (worst, d);
        }

    return worst;
}

/** Largest absolute sample value. */
inline double peak (const juce::AudioBuffer<float>& audio)
{
    double worst = 0.0;

    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        worst = juce::jmax (worst, (double) audio.getMagnitude (ch, 0, audio.getNumSamples()));

    return worst;
}

/** One parameter line of `vintaro-render --describe`. */
struct DescribedParameter
{
    int position = 0;
    juce::String id, defaultValue, text, category;
    bool meta = false;
};

/** What `vintaro-render --describe` reports. */
struct Description
{
    bool ok = false;
    juce::String name, version;
    int latency = -1;
    juce::Array<DescribedParameter> parameters;
    juce::StringArray programs;

    juce::StringArray ids() const
    {
        juce::StringArray result;

        for (const auto& p : parameters)
            result.add (p.id);

        return result;
    }

    bool hasParameter (const juce::String& id) const { return ids().contains (id); }
};

inline const char* renderPath() { return VINTARO_RENDER_PATH; }

inline Description describe()
{
    Description d;
    const auto result = run ({ renderPath(), "--describe" });

    if (result.exitCode != 0)
        return d;

    const auto lines = juce::StringArray::fromLines (result.output);
    enum { header, parameters, programs } section = header;

    for (const auto& line : lines)
    {
        if (line.startsWith ("name: "))
            d.name = line.fromFirstOccurrenceOf (": ", false, false);
        else if (line.startsWith ("version: "))
            d.version = line.fromFirstOccurrenceOf (": ", false, false);
        else if (line.startsWith ("latency: "))
            d.latency = line.fromFirstOccurrenceOf (": ", false, false).getIntValue();
        else if (line.startsWith ("parameters: "))
            section = parameters;
        else if (line.startsWith ("programs: "))
            section = programs;
        else if (line.startsWith ("position\t") || line.isEmpty())
            continue;
        else if (section == parameters)
        {
            const auto fields = juce::StringArray::fromTokens (line, "\t", {});

            if (fields.size() == 6)
                d.parameters.add ({ fields[0].getIntValue(), fields[1], fields[2], fields[3], fields[4], fields[5] == "yes" });
        }
        else if (section == programs)
        {
            d.programs.add (line.fromFirstOccurrenceOf ("\t", false, false));
        }
    }

    d.ok = true;
    return d;
}

/** The full parameter set of the product: 56 indexed parameters and three output parameters. */
constexpr int productParameterCount = 59;

/** The latency the product reports at every sample rate. */
constexpr int productLatency = 2689;
} // namespace HostTest
