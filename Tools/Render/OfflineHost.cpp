#include "OfflineHost.h"
#include "RemoveOnInterrupt.h"

#include "RegularFileReader.h"
#include "SavedState.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sys/stat.h>

namespace SLV::Render
{
namespace
{
/** Rate and block size at which --describe prepares the processor to read its latency. */
constexpr double describeSampleRate = 48000.0;
constexpr int describeBlockSize = 512;

juce::String quoted (const juce::File& file)
{
    return "'" + file.getFullPathName() + "'";
}

// The switch has no default, so a compiler with switch warnings can point out a JUCE category that
// lacks a case. A value outside the listed ones ends up as "unknown".
const char* categoryName (juce::AudioProcessorParameter::Category category)
{
    using P = juce::AudioProcessorParameter;

    switch (category)
    {
        case P::genericParameter:                    return "genericParameter";
        case P::inputGain:                           return "inputGain";
        case P::outputGain:                          return "outputGain";
        case P::inputMeter:                          return "inputMeter";
        case P::outputMeter:                         return "outputMeter";
        case P::compressorLimiterGainReductionMeter: return "compressorLimiterGainReductionMeter";
        case P::expanderGateGainReductionMeter:      return "expanderGateGainReductionMeter";
        case P::analysisMeter:                       return "analysisMeter";
        case P::otherMeter:                          return "otherMeter";
    }

    return "unknown";
}

/** Parses a whole argument as a number; "0.5x" or "" are not numbers. */
bool parseNumber (const juce::String& text, double& value)
{
    const auto utf8 = text.trim().toStdString();

    if (utf8.empty())
        return false;

    char* end = nullptr;
    // strtod sets errno only on an error and does not reset it, so a value left by an earlier call
    // must be cleared first.
    errno = 0;
    value = std::strtod (utf8.c_str(), &end);
    // The whole text must be consumed: for "0.5x" end stops at the x, three characters into four,
    // and the result is false. "1e999" is consumed completely but sets ERANGE. strtod also accepts
    // "nan" and "inf", so a caller that needs a finite number has to test for that itself.
    return errno == 0 && end == utf8.c_str() + utf8.size();
}

/** True when a text begins with a number: an optional sign, then digits, with or without a
    decimal point ("-24", "+3.5dB", ".5"). "inf" and "nan" do not. */
bool beginsWithNumber (const juce::String& text)
{
    const auto trimmed = text.trimStart();
    auto p = trimmed.getCharPointer();

    if (*p == '+' || *p == '-')
        ++p;

    if (*p == '.')
        ++p;

    return juce::CharacterFunctions::isDigit (*p);
}

/** The normalised value of a display text, or a one-line message listing the texts the
    parameter takes: one of its choices (in any letter case, so "on" is "On"), or for a
    continuous parameter a text that begins with a number, read by the parameter's own function. */
juce::Result valueForText (juce::AudioProcessorParameter& parameter, const juce::String& id, const juce::String& text,
                           float& normalised)
{
    const auto choices = parameter.isDiscrete() ? parameter.getAllValueStrings() : juce::StringArray();

    if (! choices.isEmpty())
    {
        for (const auto& choice : choices)
            if (choice.equalsIgnoreCase (text.trim()))
            {
                normalised = parameter.getValueForText (choice);
                return juce::Result::ok();
            }

        juce::StringArray quotedChoices;

        for (const auto& choice : choices)
            quotedChoices.add ("'" + choice + "'");

        return juce::Result::fail ("text for parameter '" + id + "' must be one of " + quotedChoices.joinIntoString (", ")
                                   + " (in any letter case), got '" + text + "'");
    }

    if (beginsWithNumber (text))
    {
        normalised = parameter.getValueForText (text);

        if (std::isfinite (normalised))
        {
            normalised = juce::jlimit (0.0f, 1.0f, normalised);
            return juce::Result::ok();
        }
    }

    return juce::Result::fail ("text for parameter '" + id + "' must begin with a number, as in '"
                               + parameter.getText (0.0f, 1024) + "' to '" + parameter.getText (1.0f, 1024)
                               + "', got '" + text + "'");
}

/** IN's bytes for the audio reader, noting where the reader last moved to. Reading the first
    frame moves it to the start of the samples, which the reader does not tell otherwise. */
class WatchedFileInput final : public juce::InputStream
{
public:
    explicit WatchedFileInput (const juce::File& file) : source (file) {}

    juce::int64 getTotalLength() override { return source.getTotalLength(); }
    bool isExhausted() override { return source.isExhausted(); }
    int read (void* destination, int bytes) override { return source.read (destination, bytes); }
    juce::int64 getPosition() override { return source.getPosition(); }

    bool setPosition (juce::int64 position) override
    {
        lastPositionSet = position;
        return source.setPosition (position);
    }

    juce::int64 lastPositionSet = -1;

private:
    juce::FileInputStream source;
};

/** A WAV or AIFF header declares its number of frames; a cut or damaged file holds fewer, and
    the reader would pass the missing ones on as silence (or as gigabytes of it). */
juce::Result checkDeclaredLength (const juce::File& input, juce::AudioFormatReader& reader, WatchedFileInput& stream)
{
    const auto declared = reader.lengthInSamples;

    if (declared < 0)
        return juce::Result::fail (quoted (input) + " declares a negative number of frames");

    const auto bytesPerFrame = (juce::int64) reader.numChannels * reader.bitsPerSample / 8;
    jassert (bytesPerFrame > 0);

    if (declared == 0)
        return juce::Result::ok();

    juce::AudioBuffer<float> firstFrame ((int) reader.numChannels, 1);
    stream.lastPositionSet = -1;
    reader.read (&firstFrame, 0, 1, 0, true, true);

    // The samples follow at least the file's own header and their chunk's header (12 and 8
    // bytes in both formats). The framework's AIFF reader leaves the start of the samples
    // unset when the file has no sound data chunk, so a start outside the file is refused too.
    const auto start = stream.lastPositionSet, total = stream.getTotalLength();

    if (start < 20 || start > total)
        return juce::Result::fail (quoted (input) + " declares " + juce::String (declared)
                                   + " frames but has no sound data where its header says");

    const auto held = (total - start) / bytesPerFrame;

    if (held < declared)
        return juce::Result::fail (quoted (input) + " declares " + juce::String (declared) + " frames but holds only "
                                   + juce::String (held));

    return juce::Result::ok();
}

/** True when both names lead to one file on disk, through links or different spellings. */
bool isSameFile (const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;

    // stat follows symbolic links, so a link and its target give the same device and inode, as do
    // two hard links. A name that does not exist makes stat fail and the answer false, which is
    // the usual outcome for a new OUT.
    struct stat sa {}, sb {};
    return ::stat (a.getFullPathName().toRawUTF8(), &sa) == 0
        && ::stat (b.getFullPathName().toRawUTF8(), &sb) == 0
        && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

/** Copies between the file's 32-bit samples and a 64-bit processing buffer. */
template <typename Dest, typename Source>
void copyBlock (juce::AudioBuffer<Dest>& dest, const juce::AudioBuffer<Source>& source)
{
    // Both loops take their limits from dest, so source must have at least as many channels and
    // samples. In render both buffers are set to two channels of n samples before either copy.
    for (int ch = 0; ch < dest.getNumChannels(); ++ch)
    {
        auto* d = dest.getWritePointer (ch);
        const auto* s = source.getReadPointer (ch);

        for (int i = 0; i < dest.getNumSamples(); ++i)
            d[i] = static_cast<Dest> (s[i]);
    }
}
} // namespace

// The factory returns a raw pointer, and the unique_ptr takes ownership of it here.
OfflineHost::OfflineHost()
    : processor (createPluginFilter())
{
    jassert (processor != nullptr);
}

OfflineHost::~OfflineHost()
{
    // Also runs when render returns early, for example after a refused layout, so releaseResources
    // can be called without a matching prepareToPlay.
    if (processor != nullptr)
        processor->releaseResources();
}

juce::Result OfflineHost::openInput (const juce::File& input, std::unique_ptr<juce::AudioFormatReader>& reader)
{
    if (! input.exists())
        return juce::Result::fail ("cannot read " + quoted (input) + ": no such file");

    if (input.isDirectory())
        return juce::Result::fail ("cannot read " + quoted (input) + ": it is a folder");

    {
        juce::FileInputStream probe (input);

        if (probe.failedToOpen())
            return juce::Result::fail ("cannot read " + quoted (input) + ": "
                                       + probe.getStatus().getErrorMessage());
    }

    auto stream = std::make_unique<WatchedFileInput> (input);
    auto* watched = stream.get();

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    reader.reset (formats.createReaderFor (std::move (stream)));

    if (reader == nullptr)
        return juce::Result::fail (quoted (input) + " is not an audio file this tool reads ("
                                   + formats.getWildcardForAllFormats() + ")");

    if (reader->numChannels != 2)
        return juce::Result::fail (quoted (input) + " has " + juce::String (reader->numChannels)
                                   + (reader->numChannels == 1 ? " channel" : " channels")
                                   + ": the plug-in is stereo only");

    if (! std::isfinite (reader->sampleRate) || reader->sampleRate < 1.0)
        return juce::Result::fail (quoted (input) + " has no usable sample rate ("
                                   + juce::String (reader->sampleRate) + ")");

    // The framework's readers convert only these; any other size reads as silence, divides by
    // zero (0 bits) or never gets through a block (sizes larger than their buffer).
    if (const auto bits = reader->bitsPerSample; bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return juce::Result::fail (quoted (input) + " has " + juce::String (bits)
                                   + "-bit samples: this tool reads 8, 16, 24 and 32 bits");

    return checkDeclaredLength (input, *reader, *watched);
}

juce::Result OfflineHost::prepare (double sampleRate, int blockSize, bool doublePrecision)
{
    // Tested before anything is changed, because JUCE expects double precision to be selected only
    // on a processor that supports it.
    if (doublePrecision && ! processor->supportsDoublePrecisionProcessing())
        return juce::Result::fail ("the processor has no 64-bit processing");

    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());

    // The layout has to be settled before prepareToPlay, since JUCE does not expect bus changes on
    // a prepared processor.
    if (! processor->setBusesLayout (stereo))
        return juce::Result::fail ("the processor refuses the stereo layout");

    usesDoublePrecision = doublePrecision;
    processor->setProcessingPrecision (doublePrecision ? juce::AudioProcessor::doublePrecision
                                                       : juce::AudioProcessor::singlePrecision);
    // prepareToPlay does not store these values in the base class; this call does, so
    // getSampleRate and getBlockSize are already right while the processor prepares. The block
    // size is an upper limit: the empty block of startProcessing and the last block of a render
    // can be shorter.
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    return juce::Result::ok();
}

// Call after prepare, which fixes the layout and precision used here, and before applyProgram.
void OfflineHost::startProcessing()
{
    // A host processes before the user picks a program; an empty block does the same here.
    // It moves no audio, and the signal processor starts on the settings of the first block
    // that carries samples.
    juce::MidiBuffer midi;

    // The sample type of the buffer must match the precision set in prepare, even for a block with
    // no samples.
    if (usesDoublePrecision)
    {
        juce::AudioBuffer<double> empty (2, 0);
        processor->processBlock (empty, midi);
    }
    else
    {
        juce::AudioBuffer<float> empty (2, 0);
        processor->processBlock (empty, midi);
    }
}

juce::HostedAudioProcessorParameter* OfflineHost::findParameter (const juce::String& id) const
{
    for (auto* parameter : processor->getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (hosted->getParameterID() == id)
                return hosted;

    return nullptr;
}

// An exact name wins over an index, so a program called "3" is found before program number 3. With
// duplicate names the lowest index is taken.
juce::Result OfflineHost::applyProgram (const juce::String& nameOrIndex)
{
    const auto count = processor->getNumPrograms();
    int index = -1;

    for (int i = 0; i < count && index < 0; ++i)
        if (processor->getProgramName (i) == nameOrIndex)
            index = i;

    // The digit test turns away signs and spaces, so "-1" is an unknown program. At most five
    // digits are accepted, which keeps getIntValue far from overflow, and the index must still be
    // below count.
    if (index < 0 && nameOrIndex.containsOnly ("0123456789") && nameOrIndex.length() < 6)
        if (const auto i = nameOrIndex.getIntValue(); i < count)
            index = i;

    if (index < 0)
    {
        juce::StringArray names;

        for (int i = 0; i < count; ++i)
            names.add (juce::String (i) + " " + processor->getProgramName (i).quoted());

        return juce::Result::fail ("unknown program '" + nameOrIndex + "' (programs: "
                                   + names.joinIntoString (", ") + ")");
    }

    processor->setCurrentProgram (index);
    return juce::Result::ok();
}

juce::Result OfflineHost::applySetting (const ParameterSetting& setting)
{
    auto* parameter = findParameter (setting.id);

    if (parameter == nullptr)
        return juce::Result::fail ("unknown parameter ID '" + setting.id + "'");

    float normalised = 0.0f;

    if (setting.isText)
    {
        if (setting.value.trim().isEmpty())
            return juce::Result::fail ("no text given for parameter '" + setting.id + "'");

        if (auto r = valueForText (*parameter, setting.id, setting.value, normalised); r.failed())
            return r;
    }
    else
    {
        double value = 0.0;

        if (! parseNumber (setting.value, value) || ! std::isfinite (value) || value < 0.0 || value > 1.0)
            return juce::Result::fail ("value for parameter '" + setting.id
                                       + "' must be a number from 0 to 1, got '" + setting.value + "'");

        normalised = static_cast<float> (value);
    }

    // The same call the plug-in wrappers make for a change from the host.
    parameter->setValueNotifyingHost (normalised);
    return juce::Result::ok();
}

juce::Result OfflineHost::restoreState (const juce::File& file)
{
    juce::MemoryBlock block;

    // Only a regular file of at most the largest block the plug-in takes, so that a device, a
    // FIFO or a huge file is refused instead of read without end.
    if (auto r = readRegularFile (file, (size_t) maximumStateSize, block); r.failed())
        return juce::Result::fail ("cannot read state file " + quoted (file) + ": " + r.getErrorMessage());

    // The processor reports nothing, so the block is first read the way it reads it.
    if (! readStateTree (block.getData(), (int) block.getSize()).isValid())
        return juce::Result::fail (quoted (file) + " is not a saved plug-in state that the plug-in takes");

    processor->setStateInformation (block.getData(), (int) block.getSize());
    return juce::Result::ok();
}

juce::Result OfflineHost::saveState (const juce::File& file)
{
    juce::MemoryBlock block;
    processor->getStateInformation (block);

    juce::FileOutputStream out (file);

    if (! out.openedOk() || ! out.setPosition (0) || out.truncate().failed()
        || ! out.write (block.getData(), block.getSize()))
        return juce::Result::fail ("cannot write state file " + quoted (file));

    out.flush();

    if (out.getStatus().failed())
        return juce::Result::fail ("cannot write state file " + quoted (file));

    return juce::Result::ok();
}

void OfflineHost::describe (std::ostream& out)
{
    // Latency can depend on rate and block size, so the processor is prepared before it is read.
    // The result is only asserted, and ignoreUnused avoids a warning in builds where jassert does
    // nothing.
    const auto prepared = prepare (describeSampleRate, describeBlockSize, false);
    jassert (prepared.wasOk());
    juce::ignoreUnused (prepared);

    out << "name: " << processor->getName() << "\n"
        << "version: " << JucePlugin_VersionString << "\n";

    for (const auto isInput : { true, false })
        for (int i = 0; i < processor->getBusCount (isInput); ++i)
            if (const auto* bus = processor->getBus (isInput, i))
                out << (isInput ? "input bus " : "output bus ") << (i + 1) << ": " << bus->getName()
                    << ", " << bus->getCurrentLayout().getDescription()
                    << " (" << bus->getNumberOfChannels() << " channels)\n";

    out << "latency: " << processor->getLatencySamples() << " samples (prepared at "
        << describeSampleRate << " Hz, blocks of " << describeBlockSize << ")\n";

    const auto& parameters = processor->getParameters();
    out << "parameters: " << parameters.size() << " in host order\n"
        << "position\tID\tdefault\ttext\tcategory\tmeta\n";

    // Positions are printed from 1, and a parameter without a hosted ID shows its name instead.
    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* parameter = parameters[i];
        const auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);
        const auto defaultValue = parameter->getDefaultValue();

        out << (i + 1) << "\t" << (hosted != nullptr ? hosted->getParameterID() : parameter->getName (64))
            << "\t" << defaultValue
            << "\t" << parameter->getText (defaultValue, 1024)
            << "\t" << categoryName (parameter->getCategory())
            << "\t" << (parameter->isMetaParameter() ? "yes" : "no") << "\n";
    }

    const auto numPrograms = processor->getNumPrograms();
    out << "programs: " << numPrograms << "\n";

    // Programs are numbered from 0, unlike buses and parameters, so the printed number can be
    // given to --program as it is.
    for (int i = 0; i < numPrograms; ++i)
        out << i << "\t" << processor->getProgramName (i) << "\n";
}

juce::Result OfflineHost::render (const RenderOptions& options)
{
    if (isSameFile (options.input, options.output))
        return juce::Result::fail ("OUT names the same file as IN (" + quoted (options.input) + ")");

    if (options.stateIn != juce::File() && isSameFile (options.stateIn, options.output))
        return juce::Result::fail ("OUT names the same file as --state-in (" + quoted (options.stateIn) + ")");

    if (options.stateOut != juce::File() && (isSameFile (options.stateOut, options.input)
                                            || isSameFile (options.stateOut, options.output)))
        return juce::Result::fail ("--state-out names the same file as IN or OUT");

    if (! options.output.getParentDirectory().isDirectory())
        return juce::Result::fail ("cannot write " + quoted (options.output) + ": its folder does not exist");

    if (options.output.isDirectory())
        return juce::Result::fail ("cannot write " + quoted (options.output) + ": it is a folder");

    if (options.stateOut != juce::File() && ! options.stateOut.getParentDirectory().isDirectory())
        return juce::Result::fail ("cannot write state file " + quoted (options.stateOut) + ": its folder does not exist");

    if (options.stateOut.isDirectory())
        return juce::Result::fail ("cannot write state file " + quoted (options.stateOut) + ": it is a folder");

    std::unique_ptr<juce::AudioFormatReader> reader;

    if (auto r = openInput (options.input, reader); r.failed())
        return r;

    OfflineHost host;
    auto& processor = host.getProcessor();

    if (auto r = host.prepare (reader->sampleRate, options.blockSize, options.doublePrecision); r.failed())
        return r;

    host.startProcessing();

    if (options.stateIn != juce::File())
    {
        if (auto r = host.restoreState (options.stateIn); r.failed())
            return r;

        // The processor skips the program call that follows a restored state until a block
        // has been processed; --program is the user's choice on top of the state.
        host.startProcessing();
    }

    if (options.program.isNotEmpty())
        if (auto r = host.applyProgram (options.program); r.failed())
            return r;

    for (const auto& setting : options.settings)
        if (auto r = host.applySetting (setting); r.failed())
            return r;

    // Everything is written to a temporary file beside OUT and renamed only when complete,
    // so a failed run never leaves a partial OUT behind.
    juce::TemporaryFile temp (options.output, juce::TemporaryFile::useHiddenFile);
    const RemoveOnInterrupt removeTempOnInterrupt (temp.getFile());
    std::unique_ptr<juce::AudioFormatWriter> writer;
    {
        auto stream = std::make_unique<juce::FileOutputStream> (temp.getFile());

        if (! stream->openedOk())
            return juce::Result::fail ("cannot write " + quoted (options.output) + ": "
                                       + stream->getStatus().getErrorMessage());

        // 32-bit float keeps every sample as processed, overs above full scale included.
        juce::WavAudioFormat wav;
        writer.reset (wav.createWriterFor (stream.get(), reader->sampleRate, 2, 32, {}, 0));

        if (writer == nullptr)
            return juce::Result::fail ("cannot write a WAV file at " + juce::String (reader->sampleRate) + " Hz");

        stream.release();   // the writer owns it now
    }

    // With --compensate the input is followed by `latency` samples of silence and the first
    // `latency` output samples are dropped, so OUT lines up with IN and has its length.
    const auto inputLength = reader->lengthInSamples;
    const juce::int64 latency = options.compensate ? juce::jmax (0, processor.getLatencySamples()) : 0;
    const auto totalLength = inputLength + latency;
    auto toDrop = latency;

    juce::AudioBuffer<float> block (2, options.blockSize);
    juce::AudioBuffer<double> block64 (2, options.doublePrecision ? options.blockSize : 0);
    juce::MidiBuffer midi;

    for (juce::int64 position = 0; position < totalLength;)
    {
        const auto n = (int) juce::jmin ((juce::int64) options.blockSize, totalLength - position);
        block.setSize (2, n, false, false, true);
        block.clear();

        if (const auto available = juce::jlimit ((juce::int64) 0, (juce::int64) n, inputLength - position); available > 0)
            if (! reader->read (&block, 0, (int) available, position, true, true))
                return juce::Result::fail ("cannot read " + quoted (options.input) + " at sample " + juce::String (position));

        if (options.doublePrecision)
        {
            block64.setSize (2, n, false, false, true);
            copyBlock (block64, block);

            if (options.bypass)
                processor.processBlockBypassed (block64, midi);
            else
                processor.processBlock (block64, midi);

            copyBlock (block, block64);
        }
        else if (options.bypass)
        {
            processor.processBlockBypassed (block, midi);
        }
        else
        {
            processor.processBlock (block, midi);
        }

        midi.clear();

        const auto skip = (int) juce::jmin (toDrop, (juce::int64) n);
        toDrop -= skip;

        if (skip < n && ! writer->writeFromAudioSampleBuffer (block, skip, n - skip))
            return juce::Result::fail ("cannot write " + quoted (options.output));

        position += n;
    }

    const auto flushed = writer->flush();
    writer.reset();

    if (! flushed)
        return juce::Result::fail ("cannot write " + quoted (options.output));

    // The state is written before either file takes its place, so that a failure there leaves
    // an OUT from an earlier run exactly as it was.
    std::unique_ptr<juce::TemporaryFile> stateTemp;
    std::unique_ptr<RemoveOnInterrupt> removeStateTempOnInterrupt;

    if (options.stateOut != juce::File())
    {
        stateTemp = std::make_unique<juce::TemporaryFile> (options.stateOut, juce::TemporaryFile::useHiddenFile);
        removeStateTempOnInterrupt = std::make_unique<RemoveOnInterrupt> (stateTemp->getFile());

        if (host.saveState (stateTemp->getFile()).failed())
            return juce::Result::fail ("cannot write state file " + quoted (options.stateOut));
    }

    if (! temp.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot write " + quoted (options.output));

    if (stateTemp != nullptr && ! stateTemp->overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot write state file " + quoted (options.stateOut));

    return juce::Result::ok();
}
} // namespace SLV::Render
