// vintaro-render: the offline host. It drives the plug-in's processor as a host's plug-in
// wrapper does and renders a stereo file through it, or describes the processor.
#include "OfflineHost.h"

#include <iostream>

int main (int argc, char* argv[])
{
    // Parameters, value trees and the parameter state's timer need the message manager.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::StringArray args;
    SLV::Render::RenderOptions options;
    auto parsed = SLV::Render::argumentsFromCommandLine (argc, argv, args);

    if (parsed.wasOk())
        parsed = SLV::Render::parseCommandLine (args, options);

    if (parsed.failed())
    {
        std::cerr << "vintaro-render: " << parsed.getErrorMessage() << " (see vintaro-render --help)\n";
        return 2;
    }

    if (options.showHelp)
    {
        std::cout << SLV::Render::usageText();
        return 0;
    }

    if (options.describe)
    {
        SLV::Render::OfflineHost host;
        host.describe (std::cout);
        return 0;
    }

    if (auto rendered = SLV::Render::OfflineHost::render (options); rendered.failed())
    {
        std::cerr << "vintaro-render: " << rendered.getErrorMessage() << "\n";
        return 1;
    }

    return 0;
}
