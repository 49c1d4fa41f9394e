#pragma once

#include "BaseDsp.h"
#include "DelayLine.h"
#include "Detector.h"
#include "Equaliser.h"
#include "Limiter.h"
#include "Meters.h"
#include "ParameterTable.h"
#include "SmoothingBank.h"

#include <atomic>

namespace SLV
{
/** Vintaro's stereo channel strip: expander, input matrix, two-path equaliser, output matrix,
    compressor, look-ahead limiter and a dry/wet mix against the input delayed by the latency.

    Construction and prepare run on the message thread; setParameter, process, processBypassed
    and getOutputValue on the audio thread, one at a time; getMeterValue on any thread.
*/
class VintaroDsp : public BaseDsp
{
public:
    /** The processing's latency at every sample rate, in samples. */
    static constexpr int latency = 2689;

    /** The largest input magnitude the chain takes, 2^100 (about 1.27e30); larger finite
        samples are held at it. Below the square root of the largest double, which the meters'
        squares need, and below the largest float over the chain's largest gain (about 3e6),
        and exact in both precisions. */
    static constexpr double inputBound = 0x1p100;

    explicit VintaroDsp (BaseProcessor& owner);
    ~VintaroDsp() override;

    void prepare (double sampleRate, int blockSize, int numInputs, int numOutputs) override;
    void setParameter (int parameterIndex, float value) noexcept override;
    void process (int numSamples, const float* const* inputs, float* const* outputs) noexcept override;
    void process (int numSamples, const double* const* inputs, double* const* outputs) noexcept override;
    void processBypassed (int numSamples, const float* const* inputs, float* const* outputs) noexcept override;
    void processBypassed (int numSamples, const double* const* inputs, double* const* outputs) noexcept override;
    double getMeterValue (int meterKey) const noexcept override;
    double getOutputValue (int index) const noexcept override;

    /** Returns every stored parameter value and every setting to its default (not the current
        values). Called by construction and by a resetting prepare. */
    void resetDefaults() noexcept;

    /** True while "Power" is on. Any thread. */
    bool isPowerOn() const noexcept { return powerOn.load (std::memory_order_relaxed); }

    // Read-only views for checks of the sizes and settings.
    int getNumActiveChannels() const noexcept { return activeChannels; }
    double getProcessingRate() const noexcept { return processingRate; }
    int getFirLength() const noexcept { return equaliser.getFirLength(); }
    int getFirCentre() const noexcept { return equaliser.getFirCentre(); }
    int getTransformSize() const noexcept { return equaliser.getTransformSize(); }
    int getDryDelayLength() const noexcept { return dryDelay.getLength(); }
    int getLookAheadSamples() const noexcept { return limiter.getLookAheadSamples(); }
    int getLimiterTailLength() const noexcept { return limiter.getTailLength(); }
    double getSmoothedTarget (int slot) const noexcept { return smoothing.getTarget (slot); }
    double getSmoothedCurrent (int slot) const noexcept { return smoothing.getCurrent (slot); }
    double getSmoothingCoefficient() const noexcept { return smoothing.getCoefficient(); }
    double getLimiterEnvelope() const noexcept { return limiter.getEnvelope(); }
    uint64_t getMeterPublicationCount() const noexcept { return meters.getPublicationCount(); }

private:
    template <typename Sample, bool hostBypass>
    void processBlock (int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept;

    /** Up to chunkLength samples of the whole chain. in1 and out1 are null for a single channel.
        nextN samples of the next chunk of the block (0 for the last) start at nextIn0 and nextIn1;
        their expander envelopes are followed on the way. The body is compiled in both variants
        (v); prepare chooses. */
    template <typename Sample, bool hostBypass, Variant v>
    inline void processChunk (int numSamples, const Sample* in0, const Sample* in1, Sample* out0, Sample* out1,
                              int nextN, const Sample* nextIn0, const Sample* nextIn1) noexcept;

    /** One smoothing step in the variant the chunk runs. */
    template <Variant v>
    void stepSmoothing() noexcept
    {
        if constexpr (v == Variant::wide)
            smoothing.stepWide();
        else
            smoothing.step();
    }
    /** The limiter over a run of samples; settingsStep as Limiter::process. */
    void processLimiter (int n, const double* in0, const double* in1, const Limiter::Settings* settings, int settingsStep,
                         double* out0, double* out1, double* gains) noexcept;
    void designEqBand (int path, int band, bool bypass, float value) noexcept;

    void setMatrices (bool midSide, bool midSolo, bool sideSolo) noexcept;
    void setPathGain (int path) noexcept;
    void designPathBands (int path) noexcept;
    void setAutomaticOrManualMakeUp() noexcept;
    double timeCoefficient (double seconds) const noexcept;
    bool isOn (int index) const noexcept { return rawValues[index] >= 0.5f; }

    std::atomic<bool> powerOn { true };
    float rawValues[Parameters::capacity] {};

    SmoothingBank smoothing;
    Equaliser equaliser;
    DelayLine dryDelay;
    Detector expander, compressor;
    Limiter limiter;
    Meters meters;


    /** Per-sample values handed from one pass over a chunk to the next. */
    struct Chunk
    {
        /** This chunk's input and the next one's, which trade places after each chunk: input,
            non-finite samples as 0, per slot and channel, and the expander's envelopes of it. */
        alignas (32) double input[2][2][chunkLength];
        alignas (32) double inputEnvelope[2][chunkLength];
        alignas (32) double level[chunkLength];      // what a detector follows (Detector::levelOf)
        alignas (32) double aheadLevel[chunkLength]; // the same for the next chunk's input
        alignas (32) double dry[2][chunkLength];    // input delayed by the latency
        alignas (32) double y[2][chunkLength];      // expander output
        alignas (32) double m[chunkLength][2];      // input-matrix pairs, as the equaliser takes them
        alignas (32) double matrix[4][chunkLength]; // the input matrix per sample, while it glides
        alignas (32) double outputMatrix[4][chunkLength]; // the same for the output matrix
        alignas (32) double f[chunkLength][2];      // equaliser output pairs
        alignas (32) double o[2][chunkLength];      // output-matrix signals
        alignas (32) double z[2][chunkLength];      // compressor output
        alignas (32) double l[2][chunkLength];      // limiter output
        alignas (32) double out[2][chunkLength];    // what the block hands out
        alignas (32) double limiterGain[chunkLength]; // after its bypass mix
        alignas (32) double envelope[chunkLength];  // a detector's envelope
        alignas (32) double amount[chunkLength];    // a detector's ratio or slope
        alignas (32) double threshold[chunkLength]; // a detector's threshold
        alignas (32) double gain[chunkLength];      // a detector's gain
        // The smoothed values the part after the compressor detector reads, per sample.
        alignas (32) double makeUp[chunkLength];
        alignas (32) double compressorBypass[chunkLength];
        alignas (32) double wet[chunkLength];
        alignas (32) double limiterValues[4][chunkLength]; // input gain, ceiling, make-up, bypass
        Limiter::Settings limiter[chunkLength];
    };
    static_assert (chunkLength % Detector::gainBatch == 0, "gains are computed in whole batches");
    Chunk chunk {};

    /** Samples of the coming chunk whose input and expander envelopes are already in the
        chunk's input slot for it; within a block only. */
    int aheadCount = 0;

    /** The chunk's input slot of the current chunk; the other holds the next one's. */
    int inputSlot = 0;

    /** Chunks run the AVX2 variant (set by prepare). */
    Variant variant = Variant::portable; // chosen by prepare

    /** The rate the coefficients are computed for: the prepared rate, held within the range
        the processing is defined for. */
    double processingRate = 0.0;

    /** Buffer channels read and written: the prepared count, at most the chain's two. */
    int activeChannels = 0;

    /** Set by a resetting prepare: the first block lands every smoothed value on the target
        that the push after that prepare gave it, instead of gliding from the defaults. */
    bool startUpPending = false;

    bool hasBeenPrepared = false;

    VintaroDsp (const VintaroDsp&) = delete;
    VintaroDsp& operator= (const VintaroDsp&) = delete;
};
} // namespace SLV
