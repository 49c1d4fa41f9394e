#pragma once

// The smallest WAV reader and writer the LV2 test host needs: stereo, 32-bit float samples,
// as vintaro-render and the tests write them. Kept free of JUCE so that the test host depends
// on nothing but liblilv.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace FloatWav
{
struct Audio
{
    double sampleRate = 0.0;
    std::vector<float> left, right;
};

inline uint32_t readU32 (const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t) p[3] << 24); }
inline uint16_t readU16 (const unsigned char* p) { return (uint16_t) (p[0] | (p[1] << 8)); }

/** Reads a stereo 32-bit float WAV (plain or extensible format). Returns an error text, empty on success. */
inline std::string read (const std::string& path, Audio& audio)
{
    std::ifstream in (path, std::ios::binary);
    std::vector<unsigned char> data ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());

    if (! in.good() && ! in.eof())
        return "cannot read " + path;

    if (data.size() < 12 || std::memcmp (data.data(), "RIFF", 4) != 0 || std::memcmp (data.data() + 8, "WAVE", 4) != 0)
        return path + " is not a WAV file";

    bool haveFormat = false;

    for (size_t pos = 12; pos + 8 <= data.size();)
    {
        const auto* chunk = data.data() + pos;
        const auto size = (size_t) readU32 (chunk + 4);
        const auto* body = chunk + 8;

        if (pos + 8 + size > data.size())
            return path + " has a cut chunk";

        if (std::memcmp (chunk, "fmt ", 4) == 0 && size >= 16)
        {
            auto tag = readU16 (body);

            if (tag == 0xFFFE && size >= 26)
                tag = readU16 (body + 24);   // the first two bytes of the sub-format GUID

            if (tag != 3 || readU16 (body + 2) != 2 || readU16 (body + 14) != 32)
                return path + " is not stereo 32-bit float";

            audio.sampleRate = readU32 (body + 4);
            haveFormat = true;
        }
        else if (std::memcmp (chunk, "data", 4) == 0)
        {
            if (! haveFormat)
                return path + " has its data before its format";

            const auto frames = size / 8;
            audio.left.resize (frames);
            audio.right.resize (frames);

            for (size_t i = 0; i < frames; ++i)
            {
                std::memcpy (&audio.left[i], body + i * 8, 4);
                std::memcpy (&audio.right[i], body + i * 8 + 4, 4);
            }

            return {};
        }

        pos += 8 + size + (size & 1);
    }

    return path + " has no audio data";
}

inline void putU32 (std::vector<unsigned char>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back ((unsigned char) (v >> (8 * i)));
}

inline void putU16 (std::vector<unsigned char>& out, uint16_t v)
{
    out.push_back ((unsigned char) v);
    out.push_back ((unsigned char) (v >> 8));
}

/** Writes a stereo 32-bit float WAV. Returns false when the file cannot be written. */
inline bool write (const std::string& path, const Audio& audio)
{
    const auto frames = (uint32_t) audio.left.size();
    std::vector<unsigned char> out;
    out.insert (out.end(), { 'R', 'I', 'F', 'F' });
    putU32 (out, 4 + 8 + 16 + 8 + frames * 8);
    out.insert (out.end(), { 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ' });
    putU32 (out, 16);
    putU16 (out, 3);
    putU16 (out, 2);
    putU32 (out, (uint32_t) audio.sampleRate);
    putU32 (out, (uint32_t) audio.sampleRate * 8);
    putU16 (out, 8);
    putU16 (out, 32);
    out.insert (out.end(), { 'd', 'a', 't', 'a' });
    putU32 (out, frames * 8);

    for (uint32_t i = 0; i < frames; ++i)
        for (const float sample : { audio.left[i], audio.right[i] })
        {
            unsigned char bytes[4];
            std::memcpy (bytes, &sample, 4);
            out.insert (out.end(), bytes, bytes + 4);
        }

    std::ofstream file (path, std::ios::binary | std::ios::trunc);
    file.write (reinterpret_cast<const char*> (out.data()), (std::streamsize) out.size());
    return file.good();
}
} // namespace FloatWav
