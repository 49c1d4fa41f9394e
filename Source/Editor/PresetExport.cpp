#include "PresetExport.h"

#include <iomanip>
#include <locale>
#include <sstream>

namespace SLV::PresetExport
{
juce::String formatValue (double value)
{
    std::ostringstream stream;
    stream.imbue (std::locale::classic());
    stream << value;   // the default general format: six significant digits
    return stream.str();
}

juce::String makeText (const std::vector<KnobLine>& knobs, const std::vector<SwitchLine>& switches)
{
    const juce::String newLine ("\r\n");
    juce::String text;
    text << "Preset for " << "Vintaro" << newLine << newLine;

    for (auto& knob : knobs)
        text << knob.componentId << ": " << formatValue (knob.value) << newLine;

    for (auto& toggle : switches)
        text << toggle.componentId << ": " << (toggle.on ? "1" : "0") << " " << toggle.choiceText << newLine;

    return text;
}

juce::Result write (const juce::File& file, const juce::String& text)
{
    if (file == juce::File() || file.isDirectory())
        return juce::Result::fail ("The preset cannot be written to " + file.getFullPathName() + ".");

    // The text is complete before the first byte is written, and the framework's temporary
    // file is moved over the target only after it was written in full.
    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    const auto bytes = text.toStdString();

    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk() || ! out.write (bytes.data(), bytes.size()))
            return juce::Result::fail ("The preset cannot be written to " + file.getFullPathName() + ".");

        out.flush();

        if (out.getStatus().failed())
            return juce::Result::fail ("The preset cannot be written to " + file.getFullPathName() + ".");
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("The preset cannot be written to " + file.getFullPathName() + ".");

    return juce::Result::ok();
}
} // namespace SLV::PresetExport
