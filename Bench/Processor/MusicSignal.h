#pragma once

// A repeatable, music-like stereo test signal: a chord progression of decaying harmonic notes,
// a low kick, noise hats and a quiet noise floor, peaking at -12 dBFS. Pure tones or silence
// would let the detectors and meters sit still; this keeps every stage busy the way a mix does.

#include <algorithm>
#include <cmath>
#include <complex>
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
        constexpr int notes = 4, harmonics = 5;
        const auto beatLength = std::max<size_t> (1, (size_t) std::round (0.5 * fs)); // one chord, one kick
        // Root frequencies of a four-chord progression and the intervals of each chord.
        const double roots[] { 110.0, 87.30705785825097, 130.8127826502993, 97.99885899543733 };
        const double intervals[] { 1.0, 1.2599210498948732, 1.4983070768766815, 2.0 };

        std::mt19937 random (seed);
        std::uniform_real_distribution<double> uniform (-1.0, 1.0);
        std::vector<double> l (left.size()), r (right.size());

        // Partials run as rotating phasors (no sine per sample, so rendering stays cheap
        // beside the processing it feeds); each chord restarts them.
        std::complex<double> phasor[2][notes][harmonics], rotation[2][notes][harmonics];
        double weight[2][notes][harmonics] {};
        const double noteDecay = std::exp (-3.0 / fs), kickDecay = std::exp (-9.0 / fs);
        const double sweepDecay = std::exp (-30.0 / fs), hatDecay = std::exp (-60.0 / fs);
        double noteEnvelope = 1.0, kickEnvelope = 1.0, kickSweep = 1.0, kickPhase = 0.0;
        double hatEnvelope = 1.0, hatState = 0.0, hatPrevious = 0.0;
        const auto hatLength = std::max<size_t> (1, beatLength / 4);

        for (size_t i = 0; i < l.size(); ++i)
        {
            if (i % beatLength == 0)
            {
                const double root = roots[(i / beatLength) % 4];
                for (int c = 0; c < 2; ++c)
                    for (int n = 0; n < notes; ++n)
                        for (int h = 0; h < harmonics; ++h)
                        {
                            const double f = root * intervals[n] * 2.0 * (h + 1) * (c == 0 ? 1.0 : 1.0007);
                            const double pan = 0.25 + 0.5 * n / (notes - 1.0);
                            weight[c][n][h] = f < 0.45 * fs ? (c == 0 ? 1.0 - pan : pan) / ((h + 1) * (h + 1) * 0.7 + 0.3) : 0.0;
                            phasor[c][n][h] = std::polar (1.0, (c == 0 ? 0.3 : 0.7) * n * (h + 1));
                            rotation[c][n][h] = std::polar (1.0, twoPi * f / fs);
                        }
                noteEnvelope = kickEnvelope = kickSweep = 1.0;
                kickPhase = 0.0;
            }
            if (i % hatLength == 0)
                hatEnvelope = 1.0;

            double partials[2] {};
            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < notes; ++n)
                    for (int h = 0; h < harmonics; ++h)
                    {
                        partials[c] += weight[c][n][h] * phasor[c][n][h].imag();
                        phasor[c][n][h] *= rotation[c][n][h];
                    }

            // Kick: a sine falling from 135 Hz to 45 Hz at every beat.
            const double kick = 1.6 * kickEnvelope * std::sin (kickPhase);
            kickPhase += twoPi * (45.0 + 90.0 * kickSweep) / fs;
            kickEnvelope *= kickDecay;
            kickSweep *= sweepDecay;

            // Hats: high-passed noise every eighth of a beat, plus a constant quiet floor.
            const double noise = uniform (random);
            hatState = 0.6 * (hatState + noise - hatPrevious);
            hatPrevious = noise;
            const double hat = 0.35 * hatEnvelope * hatState;
            hatEnvelope *= hatDecay;

            l[i] = noteEnvelope * partials[0] + kick + hat + 0.01 * uniform (random);
            r[i] = noteEnvelope * partials[1] + kick + 0.8 * hat + 0.01 * uniform (random);
            noteEnvelope *= noteDecay;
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
