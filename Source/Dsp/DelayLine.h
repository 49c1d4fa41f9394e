#pragma once

#include "WideVectors.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace SLV
{
/** A multichannel delay line that stores every sample twice, length samples apart, so that the
    length most recent samples of a channel always lie contiguous in memory.

    After a push at write position w (before the index advances) the newest sample stands at
    w + length and the k-th older one at w + length - k, for k from 0 to length - 1.
    Sizes are set only by recreate (message thread); push, clear and the window reads take no
    memory and may run on the audio thread.
*/
class DelayLine
{
public:
    DelayLine() = default;

    /** Writes x and returns the sample pushed exactly length samples earlier (0 after a clear). */
    double push (int channel, double x) noexcept
    {
        auto& ch = channels[(size_t) channel];
        const auto w = ch.writeIndex;
        const auto old = ch.storage[(size_t) (w + length)];
        ch.storage[(size_t) w] = x;
        ch.storage[(size_t) (w + length)] = x;
        ch.writeIndex = (w + 1 == length) ? 0 : w + 1;
        return old;
    }

    /** The same as push for each of the n samples of in, oldest first, writing what each push
        returns to out, as whole contiguous copies. in and out must not overlap. A line of
        length 0 hands the samples straight through. */
    void pushBlock (int channel, int n, const double* in, double* out) noexcept
    {
        if (length == 0)
        {
            std::copy (in, in + n, out);
            return;
        }
        auto& ch = channels[(size_t) channel];
        if (n > length)
        {
            pushLongBlock (ch, n, in, out);
            return;
        }
        auto w = ch.writeIndex;
        double* const storage = ch.storage.data();
        while (n > 0)
        {
            // Within one stretch no push reads a place an earlier push of it has written.
            const int m = std::min (n, (int) (length - w));
            copyStretch (m, in, out, storage + w, storage + w + length);
            w += m;
            if (w == length)
                w = 0;
            in += m;
            out += m;
            n -= m;
        }
        ch.writeIndex = w;
    }

    /** The newest sample followed, at lower addresses, by the older ones: element -k of the
        returned pointer is the sample pushed k samples before the newest (0 <= k < length). */
    const double* newest (int channel) const noexcept
    {
        const auto& ch = channels[(size_t) channel];
        const auto w = ch.writeIndex == 0 ? length - 1 : ch.writeIndex - 1;
        return ch.storage.data() + w + length;
    }

    /** The oldest of the length most recent samples; the window runs forward to the newest. */
    const double* oldest (int channel) const noexcept { return newest (channel) - (length - 1); }

    /** Sets every stored sample and write index to 0. */
    void clear() noexcept
    {
        for (auto& ch : channels)
        {
            std::fill (ch.storage.begin(), ch.storage.end(), 0.0);
            ch.writeIndex = 0;
        }
    }

    /** Re-dimensions the line: numChannels channels of length samples, all 0. */
    void recreate (int numChannels, int newLength)
    {
        length = newLength > 0 ? newLength : 0;
        channels.assign ((size_t) (numChannels > 0 ? numChannels : 0), Channel {});
        for (auto& ch : channels)
            ch.storage.assign ((size_t) (2 * length), 0.0);
    }

    int getNumChannels() const noexcept { return (int) channels.size(); }
    int getLength() const noexcept { return length; }

private:
    /** One stretch of pushBlock: the two copies of a stretch of places (low and high, length
        apart, so they never overlap) and the caller's arrays are all apart, which lets the
        copies run as vector code. */
    static void copyStretch (int m, const double* SLV_RESTRICT in, double* SLV_RESTRICT out, double* SLV_RESTRICT low,
                             double* SLV_RESTRICT high) noexcept
    {
        for (int i = 0; i < m; ++i)
        {
            const double x = in[i];
            out[i] = high[i];
            low[i] = x;
            high[i] = x;
        }
    }

    struct Channel
    {
        std::vector<double> storage;
        int32_t writeIndex = 0;
    };

    /** pushBlock for more samples than the line holds, where stretching between the wrap
        points would copy a line of one sample one sample at a time: the whole stored window
        leaves first, then the block's own samples up to its last length, which are stored. */
    void pushLongBlock (Channel& ch, int n, const double* SLV_RESTRICT in, double* SLV_RESTRICT out) const noexcept
    {
        double* const storage = ch.storage.data();
        const int w = ch.writeIndex;
        // The window from the oldest sample on: place w, then w + 1 and so on, each in one of
        // its two copies.
        std::copy (storage + w, storage + w + length, out);
        std::copy (in, in + (n - length), out + length);

        // The last length samples, oldest first, from the new write position on, and then the
        // other copy of each place.
        const int next = (int) ((w + (int64_t) n) % length);
        std::copy (in + (n - length), in + n, storage + next);
        std::copy (storage + next, storage + length, storage + next + length);
        std::copy (storage + length, storage + length + next, storage);
        ch.writeIndex = next;
    }

    std::vector<Channel> channels;
    int32_t length = 0;
};
} // namespace SLV
