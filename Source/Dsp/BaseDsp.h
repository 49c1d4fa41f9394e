#pragma once

#include <cstdint>

namespace SLV
{
class BaseProcessor;

/** The signal-processor interface that the processor drives.

    The processor calls prepare on the message thread (never while a block runs), and
    setParameter, process, processBypassed and getOutputValue on the audio thread, one at a
    time. getMeterValue is called by the editor's timer on the message thread and must only
    read atomically published values.
*/
class BaseDsp
{
public:
    explicit BaseDsp (BaseProcessor& owner) noexcept : processor (owner) {}
    virtual ~BaseDsp() = default;

    /** Sets every size and coefficient that depends on the rate; clears the audio state. */
    virtual void prepare (double sampleRate, int blockSize, int numInputs, int numOutputs) = 0;

    /** Hands one parameter's value, in the parameter's own range, to the processing. Audio thread. */
    virtual void setParameter (int parameterIndex, float value) noexcept = 0;

    /** Processes numSamples samples; inputs and outputs may name the same buffers. Audio thread. */
    virtual void process (int numSamples, const float* const* inputs, float* const* outputs) noexcept = 0;
    virtual void process (int numSamples, const double* const* inputs, double* const* outputs) noexcept = 0;

    /** Delays the input by the latency, through the same line as the dry signal. Audio thread. */
    virtual void processBypassed (int numSamples, const float* const* inputs, float* const* outputs) noexcept = 0;
    virtual void processBypassed (int numSamples, const double* const* inputs, double* const* outputs) noexcept = 0;

    /** The 0..1 display value of one meter key (0..16); 0 for unknown keys. Any thread. */
    virtual double getMeterValue (int meterKey) const noexcept = 0;

    /** One of the three gain-reduction output values (0..2); 0 for unknown indices. Audio thread. */
    virtual double getOutputValue (int index) const noexcept = 0;

    /** Latency of the processing in samples; fixed at construction. */
    int32_t latencySamples = 0;

protected:
    int32_t blockSize = 0;
    double sampleRate = 0.0;
    int32_t numInputs = 0;
    int32_t numOutputs = 0;

public:
    /** The owning processor. */
    BaseProcessor& processor;

private:
    BaseDsp (const BaseDsp&) = delete;
    BaseDsp& operator= (const BaseDsp&) = delete;
};
} // namespace SLV
