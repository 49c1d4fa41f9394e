/*
 * Turns the raw command line into a filled RenderOptions or a one-line error. The arguments are
 * first checked as bytes and converted to text, then parsed in a single left-to-right pass that
 * stores options as it meets them and collects the remaining words as file names. Rules that
 * depend on the whole line, such as the number of files, wait until that pass is over. A failure
 * can leave the caller's options partly filled, so they are only meaningful after an ok Result.
 */
#include "RenderOptions.h"

#include <cstring>

namespace SLV::Render
{
namespace
{
juce::File fileFromArgument (const juce::String& path)
{
    // An absolute path replaces the working directory here, so both relative and absolute
    // arguments work.
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

bool isWholeNumber (const juce::String& text)
{
    // The empty check is needed because containsOnly is true for an empty string. Signs, spaces
    // and decimal points are refused.
    return text.isNotEmpty() && text.containsOnly ("0123456789");
}

/** Splits "ID=VALUE" at the first '=' so that IDs may hold any character but '='. */
juce::Result splitSetting (const juce::String& option, const juce::String& text, ParameterSetting& setting)
{
    const auto equals = text.indexOfChar ('=');

    // This catches both a missing '=' (-1) and an empty ID (0). "a=b=c" gives the ID "a" and the
    // value "b=c", and "a=" passes with an empty value.
    if (equals <= 0)
        return juce::Result::fail (option + " needs ID=VALUE, got '" + text + "'");

    setting.id = text.substring (0, equals);
    setting.value = text.substring (equals + 1);
    return juce::Result::ok();
}
} // namespace

juce::Result argumentsFromCommandLine (int argc, const char* const* argv, juce::StringArray& args)
{
    for (int i = 1; i < argc; ++i)
    {
        const auto length = std::strlen (argv[i]);

        // The length test must come first, since the cast to int is only valid once it has passed.
        if (length > (size_t) std::numeric_limits<int>::max()
            || ! juce::CharPointer_UTF8::isValidString (argv[i], (int) length))
            return juce::Result::fail ("argument " + juce::String (i) + " is not valid UTF-8 text");

        args.add (juce::String::fromUTF8 (argv[i], (int) length));
    }

    return juce::Result::ok();
}

juce::String usageText()
{
    // The default of 512 is written out by hand and must match RenderOptions::blockSize.
    return "usage: vintaro-render --describe\n"
           "       vintaro-render IN.wav OUT.wav [options]\n"
           "options:\n"
           "  --block N             process in blocks of N samples (default 512)\n"
           "  --double              64-bit processing (default 32-bit)\n"
           "  --program NAME|INDEX  apply a factory program first\n"
           "  --set ID=VALUE        set a parameter to a normalised value 0..1 (repeatable)\n"
           "  --set-text ID=TEXT    set a parameter from its display text (repeatable)\n"
           "  --state-in FILE       restore a saved state before the settings above\n"
           "  --state-out FILE      save the state after rendering\n"
           "  --bypass              render with the host bypass on\n"
           "  --compensate          drop the reported latency so OUT lines up with IN\n";
}

juce::Result parseCommandLine (const juce::StringArray& args, RenderOptions& options)
{
    juce::StringArray files;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        // Steps i past the value so that the loop doesn't read it as an argument of its own. The
        // next word is taken whatever it looks like: "--block --double" yields the value
        // "--double", which the number check then refuses.
        const auto takeValue = [&] (juce::String& value) -> juce::Result
        {
            if (i + 1 >= args.size())
                return juce::Result::fail (arg + " needs a value");

            value = args[++i];
            return juce::Result::ok();
        };

        juce::String value;

        if (arg == "--describe")
        {
            options.describe = true;
        }
        else if (arg == "--help" || arg == "-h")
        {
            options.showHelp = true;
        }
        else if (arg == "--double")
        {
            options.doublePrecision = true;
        }
        else if (arg == "--bypass")
        {
            options.bypass = true;
        }
        else if (arg == "--compensate")
        {
            options.compensate = true;
        }
        else if (arg == "--block")
        {
            if (auto r = takeValue (value); r.failed())
                return r;

            // Six digits at most keep getIntValue far from int overflow, as the length is tested
            // before any conversion. "000512" is accepted as 512, but "0000512" is refused for its
            // length.
            if (! isWholeNumber (value) || value.length() > 6
                || value.getIntValue() < 1 || value.getIntValue() > maxBlockSize)
                return juce::Result::fail ("--block needs a whole number from 1 to "
                                           + juce::String (maxBlockSize) + ", got '" + value + "'");

            options.blockSize = value.getIntValue();
        }
        else if (arg == "--program")
        {
            if (auto r = takeValue (value); r.failed())
                return r;

            // An empty program means "none" in RenderOptions, so it can't be accepted as a name.
            if (value.isEmpty())
                return juce::Result::fail ("--program needs a program name or index");

            options.program = value;
        }
        else if (arg == "--set" || arg == "--set-text")
        {
            if (auto r = takeValue (value); r.failed())
                return r;

            ParameterSetting setting;
            setting.isText = (arg == "--set-text");

            if (auto r = splitSetting (arg, value, setting); r.failed())
                return r;

            // Both kinds share one array, which keeps their relative order when --set and
            // --set-text are mixed.
            options.settings.add (setting);
        }
        else if (arg == "--state-in" || arg == "--state-out")
        {
            if (auto r = takeValue (value); r.failed())
                return r;

            if (value.isEmpty())
                return juce::Result::fail (arg + " needs a file name");

            (arg == "--state-in" ? options.stateIn : options.stateOut) = fileFromArgument (value);
        }
        else if (arg.startsWith ("-") && arg != "-")
        {
            // A lone "-" counts as a file name. A file whose name starts with '-' has to be given
            // with a path, such as "./-take.wav".
            return juce::Result::fail ("unknown option '" + arg + "'");
        }
        else
        {
            files.add (arg);
        }
    }

    // Help takes precedence over --describe and the file checks, but a bad option anywhere on the
    // line has already failed above.
    if (options.showHelp)
        return juce::Result::ok();

    if (options.describe)
    {
        if (! files.isEmpty())
            return juce::Result::fail ("--describe takes no files");

        return juce::Result::ok();
    }

    if (files.size() != 2)
        return juce::Result::fail (files.isEmpty() ? "no input and output files given"
                                                   : "expected IN.wav and OUT.wav, got " + juce::String (files.size()) + " file names");

    if (files[0].isEmpty() || files[1].isEmpty())
        return juce::Result::fail ("empty file name");

    options.input = fileFromArgument (files[0]);
    options.output = fileFromArgument (files[1]);
    return juce::Result::ok();
}
} // namespace SLV::Render
