#pragma once

#include <JuceHeader.h>

namespace SLV::Render
{
/** Removes a file if the program is stopped by SIGINT or SIGTERM while this object lives, then
    ends the program by that signal as it would have ended without it. The render's temporary
    files are hidden beside OUT and the state file, and a stopped render would otherwise leave
    them there, hundreds of megabytes for a long input.

    The handlers are installed with the first object (a signal that the program was started
    ignoring stays ignored). A few files at a time; message thread. */
class RemoveOnInterrupt
{
public:
    explicit RemoveOnInterrupt (const juce::File& file);
    ~RemoveOnInterrupt();

private:
    int slot = -1;

    JUCE_DECLARE_NON_COPYABLE (RemoveOnInterrupt)
};
} // namespace SLV::Render
