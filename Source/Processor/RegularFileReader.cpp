#include "RegularFileReader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SLV
{
namespace
{
/** A limit as a reader says it: whole MiB or KiB where it is one, else bytes. */
juce::String sizeText (size_t bytes)
{
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0)
        return juce::String ((juce::int64) (bytes >> 20)) + " MiB";

    if (bytes >= (1u << 10) && bytes % (1u << 10) == 0)
        return juce::String ((juce::int64) (bytes >> 10)) + " KiB";

    return juce::String ((juce::int64) bytes) + " bytes";
}
} // namespace

juce::Result readRegularFile (const juce::File& file, size_t maximumBytes, juce::MemoryBlock& bytes)
{
    bytes.setSize (0);
    const auto path = file.getFullPathName().toRawUTF8();

    const auto kindRefused = [] (const struct stat& info)
    {
        if (S_ISDIR (info.st_mode))
            return juce::Result::fail ("it is a folder");

        return S_ISREG (info.st_mode) ? juce::Result::ok() : juce::Result::fail ("not a regular file");
    };

    // Checked before opening, so that a device is never opened at all, and again on what was
    // opened, in case something else took the file's place in between.
    struct stat info {};

    if (::stat (path, &info) != 0)
        return juce::Result::fail (errno == ENOENT ? juce::String ("no such file") : juce::String (std::strerror (errno)));

    if (auto refused = kindRefused (info); refused.failed())
        return refused;

    struct Descriptor
    {
        ~Descriptor()
        {
            if (fd >= 0)
                ::close (fd);
        }
        const int fd;
    };

    const Descriptor opened { ::open (path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) };

    if (opened.fd < 0)
        return juce::Result::fail (errno == ENOENT ? juce::String ("no such file") : juce::String (std::strerror (errno)));

    if (::fstat (opened.fd, &info) != 0)
        return juce::Result::fail (std::strerror (errno));

    if (auto refused = kindRefused (info); refused.failed())
        return refused;

    char buffer[16384];

    for (;;)
    {
        const auto n = ::read (opened.fd, buffer, sizeof (buffer));

        if (n < 0 && errno == EINTR)
            continue;

        if (n < 0)
            return juce::Result::fail (std::strerror (errno));

        if (n == 0)
            return juce::Result::ok();

        if (bytes.getSize() + (size_t) n > maximumBytes)
        {
            bytes.setSize (0);
            return juce::Result::fail ("it is larger than " + sizeText (maximumBytes));
        }

        bytes.append (buffer, (size_t) n);
    }
}
} // namespace SLV
