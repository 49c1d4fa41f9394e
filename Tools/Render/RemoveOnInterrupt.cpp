#include "RemoveOnInterrupt.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace SLV::Render
{
namespace
{
constexpr int maximumFiles = 4;
constexpr size_t maximumPathBytes = 4096;

// The signal handler may run at any moment, so it reads only these: a path is complete before
// its flag is set, and its flag is cleared before the path changes.
char paths[maximumFiles][maximumPathBytes];
volatile std::sig_atomic_t inUse[maximumFiles];

void removeFilesAndStop (int signalNumber)
{
    for (int i = 0; i < maximumFiles; ++i)
        if (inUse[i] != 0)
            ::unlink (paths[i]);

    std::signal (signalNumber, SIG_DFL);
    std::raise (signalNumber);
}

void installHandlers()
{
    static bool installed = false;

    if (installed)
        return;

    installed = true;
    struct sigaction action {};
    action.sa_handler = removeFilesAndStop;
    sigemptyset (&action.sa_mask);
    sigaddset (&action.sa_mask, SIGINT);
    sigaddset (&action.sa_mask, SIGTERM);

    for (const auto signalNumber : { SIGINT, SIGTERM })
    {
        struct sigaction previous {};

        if (::sigaction (signalNumber, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN)
            ::sigaction (signalNumber, &action, nullptr);
    }
}
} // namespace

RemoveOnInterrupt::RemoveOnInterrupt (const juce::File& file)
{
    installHandlers();
    const auto path = file.getFullPathName().toStdString();

    for (int i = 0; i < maximumFiles && slot < 0; ++i)
    {
        if (inUse[i] == 0 && path.size() < maximumPathBytes)
        {
            std::memcpy (paths[i], path.c_str(), path.size() + 1);
            std::atomic_signal_fence (std::memory_order_seq_cst);
            inUse[i] = 1;
            slot = i;
        }
    }

    jassert (slot >= 0);   // more files than slots, or a path longer than any file system takes
}

RemoveOnInterrupt::~RemoveOnInterrupt()
{
    if (slot >= 0)
        inUse[slot] = 0;

    std::atomic_signal_fence (std::memory_order_seq_cst);
}
} // namespace SLV::Render
