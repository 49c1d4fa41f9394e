// Writes the state fixture: a processor of this version with the values of FixtureValues.h,
// saved as the host would save it. Run once per format version, by hand:
//     vintaro_write_state_fixture Tests/Fixtures/state-v3.0.0.bin
// The file is committed and never rewritten for the same version.

#include "FixtureValues.h"
#include "ReliabilityRig.h"

#include <cstdio>

using namespace SLV::Reliability;

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    auto processor = createProcessor();
    prepare (*processor, 48000.0, 512);

    const auto isLinkSwitch = [] (const juce::String& id) { return id.endsWith ("Lnk"); };

    // Links off first, and pushed, so that every value below lands on its own parameter.
    for (auto* parameter : settableParameters (*processor))
        if (isLinkSwitch (idOf (parameter)))
            automate (*parameter, 0.0f);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);

    for (bool links : { false, true })
        for (const auto& v : fixtureValues)
            if (isLinkSwitch (v.id) == links)
            {
                auto* parameter = findParameter (*processor, v.id);
                if (parameter == nullptr)
                {
                    std::fprintf (stderr, "no parameter %s\n", v.id);
                    return 1;
                }
                automate (*parameter, v.value);
            }

    const auto block = saveState (*processor);
    if (! juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]).replaceWithData (block.getData(), block.getSize()))
    {
        std::fprintf (stderr, "cannot write %s\n", argv[1]);
        return 1;
    }

    for (auto* parameter : processor->getParameters())
        std::printf ("%-14s %.9g\n", idOf (parameter).toRawUTF8(), parameter->getValue());
    return 0;
}
