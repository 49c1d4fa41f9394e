#pragma once

#include "BaseDsp.h"

namespace SLV
{
/** Vintaro's stereo channel strip. */
class VintaroDsp : public BaseDsp
{
public:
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
};
} // namespace SLV
