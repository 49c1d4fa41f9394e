#pragma once

// A repeatable, music-like stereo test signal: a chord progression of decaying harmonic notes,
// a low kick, noise hats and a quiet noise floor, peaking at -12 dBFS. Pure tones or silence
// would let the detectors and meters sit still; this keeps every stage busy the way a mix does.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace SLV::Bench
{
class MusicSignal
{
public:
    /** Renders a loop of the given length at the given rate; the same seed gives the same audio. */
    MusicSignal (double sampleRate, double seconds, uint32_t seed = 20261227u)
    {
        const auto length = (size_t) std::max (1.0, std::round (sampleRate * seconds));
        left.assign (length, 0.0f);
        right.assign (length, 0.0f);
        render (sampleRate, seed);
    }

    /** Copies the next n samples of the loop into the two channels. */
    void fill (float* l, float* r, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            l[i] = left[position];
            r[i] = right[position];
            if (++position == left.size())
                position = 0;
        }
    }

private:
    void render (double fs, uint32_t seed)
    {
        constexpr double twoPi = 6.283185307179586;
        constexpr double beat = 0.5; // seconds per chord and per kick
        // Root frequencies of a four-chord progression and the intervals of each chord.
        const double roots[] { 110.0, 87.30705785825097, 130.8127826502993, 97.99885899543733 };
        const double intervals[] { 1.0, 1.2599210498948732, 1.4983070768766815, 2.0 };

        std::mt19937 random (seed);
        std::uniform_real_distribution<double> uniform (-1.0, 1.0);
        std::vector<double> l (left.size()), r (right.size());
        double hatState = 0.0, hatPrevious = 0.0;

        for (size_t i = 0; i < l.size(); ++i)
        {
            const double t = (double) i / fs;
            const auto beatIndex = (int) std::floor (t / beat);
            const double inBeat = t - beatIndex * beat;
            const double root = roots[beatIndex % 4];
            const double noteEnvelope = std::exp (-inBeat * 3.0);

            double sl = 0.0, sr = 0.0;
            for (int n = 0; n < 4; ++n)
            {
                const double f0 = root * intervals[n] * 2.0;
                const double pan = 0.25 + 0.5 * n / 3.0;
                for (int h = 1; h <= 5; ++h)
                {
                    const double f = f0 * h;
                    if (f >= 0.45 * fs)
                        break;
                    const double a = noteEnvelope / (h * h * 0.7 + 0.3);
                    sl += a * (1.0 - pan) * std::sin (twoPi * f * t + 0.3 * n * h);
                    sr += a * pan * std::sin (twoPi * f * 1.0007 * t + 0.7 * n * h);
                }
            }

            // Kick: a falling sine at every beat.
            const double kickFrequency = 45.0 + 90.0 * std::exp (-inBeat * 30.0);
            const double kick = 1.6 * std::exp (-inBeat * 9.0) * std::sin (twoPi * kickFrequency * inBeat);

            // Hats: high-passed noise every eighth of a beat, plus a constant quiet floor.
            const double noise = uniform (random);
            hatState = 0.6 * (hatState + noise - hatPrevious);
            hatPrevious = noise;
            const double inEighth = std::fmod (t, beat / 4.0);
            const double hat = 0.35 * std::exp (-inEighth * 60.0) * hatState;
            const double floorNoise = 0.01 * uniform (random);

            l[i] = sl + kick + hat + floorNoise;
            r[i] = sr + kick + 0.8 * hat + 0.01 * uniform (random);
        }

        double peak = 1e-12;
        for (size_t i = 0; i < l.size(); ++i)
            peak = std::max ({ peak, std::abs (l[i]), std::abs (r[i]) });
        const double scale = std::pow (10.0, -12.0 / 20.0) / peak;
        for (size_t i = 0; i < l.size(); ++i)
        {
            left[i] = (float) (l[i] * scale);
            right[i] = (float) (r[i] * scale);
        }
    }

    std::vector<float> left, right;
    size_t position = 0;
};
} // namespace SLV::Bench
