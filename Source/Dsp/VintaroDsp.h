#pragma once

#include "BaseDsp.h"
#include "DelayLine.h"
#include "Detector.h"
#include "Equaliser.h"
#include "Limiter.h"
#include "Meters.h"
#include "ParameterTable.h"
#include "SmoothingBank.h"
#include "Variants.h"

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

    /** Up to chunkLength samples of the whole chain, stage by stage in the chain's order. in1
        and out1 are null for a single channel. nextN samples of the next chunk of the block (0
        for the last) start at nextIn0 and nextIn1; their expander envelopes are followed on the
        way. The body is compiled in both variants (v); prepare chooses. */
    template <typename Sample, bool hostBypass, Variant v>
    inline void processChunk (int numSamples, const Sample* in0, const Sample* in1, Sample* out0, Sample* out1,
                              int nextN, const Sample* nextIn0, const Sample* nextIn1) noexcept;

    // The stages of a chunk, in the chain's order. Each reads and writes the arrays of chunk
    // that its comment names; n is the chunk's length.

    /** input (this chunk's and the next one's), inputLevel, aheadLevel; this chunk's
        expanderEnvelope where the chunk before has not followed it. */
    template <typename Sample>
    inline void takeInput (int n, const Sample* in0, const Sample* in1, int nextN, const Sample* nextIn0,
                           const Sample* nextIn1) noexcept;
    /** Every setting array, and which groups glide. */
    inline void traceSettings (int n) noexcept;
    /** input -> dry. */
    inline void delayDry (int n) noexcept;
    /** input, expanderEnvelope, expander settings -> expanderGain, expanded; expander meters. */
    inline void expand (int n, Variant v) noexcept;
    /** expanded, inputMatrix -> paths. */
    inline void applyInputMatrix (int n) noexcept;
    /** paths -> filtered; the kernel and smoothing steps of every sample. */
    template <Variant v>
    inline void processEqualiser (int n) noexcept;
    /** filtered, outputMatrix -> matrixed, compressorLevel; equaliser meters. */
    inline void applyOutputMatrix (int n) noexcept;
    /** compressorLevel -> compressorEnvelope; aheadLevel -> the next chunk's expanderEnvelope. */
    inline void followEnvelopes (int n, int nextN) noexcept;
    /** matrixed, compressorEnvelope, compressor settings -> compressorGain, compressed;
        compressor meters. */
    inline void compress (int n, Variant v) noexcept;
    /** compressed, limiter settings -> limited, limiterGain; limiter meters. */
    inline void processLimiter (int n) noexcept;
    /** limited, dry, wetMix -> out. */
    template <bool hostBypass>
    inline void mixDry (int n) noexcept;
    /** out -> the block's output channels; output meters. */
    template <typename Sample>
    inline void writeOutput (int n, Sample* out0, Sample* out1) noexcept;

    /** One smoothing step in the variant the chunk runs. */
    template <Variant v>
    void stepSmoothing() noexcept
    {
        Variants<&SmoothingBank::step, &SmoothingBank::stepWide>::call (v, smoothing);
    }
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

    /** The chunk's signals and settings, one array per quantity and channel (or path), each
        with one meaning. The chain runs over chunks of at most chunkLength samples: each
        detector's gains for a chunk are computed together once its envelopes are known. */
    struct Chunk
    {
        // This chunk's input and the next one's, which trade places after each chunk (inputSlot
        // is this chunk's): input, non-finite samples as 0, per slot and channel, and the
        // expander's envelopes of it.
        alignas (32) double input[2][2][chunkLength];
        alignas (32) double expanderEnvelope[2][chunkLength];
        alignas (32) double inputLevel[chunkLength]; // what the expander follows (Detector::levelOf)
        alignas (32) double aheadLevel[chunkLength]; // the same for the next chunk's input
        alignas (32) double dry[2][chunkLength];     // input delayed by the latency

        // Settings: the smoothed values' trajectories over the chunk (see traceSettings).
        alignas (32) double expanderRatio[chunkLength];
        alignas (32) double expanderThreshold[chunkLength];
        alignas (32) double expanderBypass[chunkLength];
        alignas (32) double inputMatrix[4][chunkLength];  // while inputMatrixGliding
        alignas (32) double outputMatrix[4][chunkLength]; // while outputMatrixGliding
        alignas (32) double compressorSlope[chunkLength];
        alignas (32) double compressorThreshold[chunkLength];
        // While dynamicsGliding:
        alignas (32) double compressorMakeUp[chunkLength];
        alignas (32) double compressorBypass[chunkLength];
        alignas (32) double limiterInputGain[chunkLength];
        alignas (32) double limiterCeiling[chunkLength];
        alignas (32) double outputMakeUp[chunkLength];
        alignas (32) double limiterBypass[chunkLength];
        alignas (32) double wetMix[chunkLength];
        bool inputMatrixGliding = false, outputMatrixGliding = false;
        bool dynamicsGliding = false; ///< the compressor's make-up or bypass, the limiter's settings or the mix

        // Signals, in the chain's order.
        alignas (32) double expanderGain[chunkLength]; // before its bypass mix
        alignas (32) double expanded[2][chunkLength];
        alignas (32) double paths[2][chunkLength];     // input-matrix output, path 0 and path 1
        alignas (32) double filtered[2][chunkLength];  // equaliser output, per path
        alignas (32) double matrixed[2][chunkLength];  // output-matrix signals
        alignas (32) double compressorLevel[chunkLength];
        alignas (32) double compressorEnvelope[chunkLength];
        alignas (32) double compressorGain[chunkLength]; // before make-up and bypass
        alignas (32) double compressed[2][chunkLength];
        alignas (32) double limited[2][chunkLength];
        alignas (32) double limiterGain[chunkLength];  // after its bypass mix
        alignas (32) double out[2][chunkLength];       // what the block hands out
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
