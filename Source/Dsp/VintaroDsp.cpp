#include "VintaroDsp.h"

namespace SLV
{
// Placeholder frame: passes audio through unchanged until the delay lines land.
VintaroDsp::VintaroDsp (BaseProcessor& owner) : BaseDsp (owner) { latencySamples = 2689; }
VintaroDsp::~VintaroDsp() = default;
void VintaroDsp::prepare (double fs, int bs, int ni, int no)
{
    sampleRate = fs;
    blockSize = bs;
    numInputs = ni;
    numOutputs = no;
}
void VintaroDsp::setParameter (int, float) noexcept {}
template <typename T>
static void copyThrough (int n, const T* const* in, T* const* out) noexcept
{
    for (int c = 0; c < 2; ++c)
        if (in[c] != out[c])
            for (int i = 0; i < n; ++i)
                out[c][i] = in[c][i];
}
void VintaroDsp::process (int n, const float* const* in, float* const* out) noexcept { copyThrough (n, in, out); }
void VintaroDsp::process (int n, const double* const* in, double* const* out) noexcept { copyThrough (n, in, out); }
void VintaroDsp::processBypassed (int n, const float* const* in, float* const* out) noexcept { copyThrough (n, in, out); }
void VintaroDsp::processBypassed (int n, const double* const* in, double* const* out) noexcept { copyThrough (n, in, out); }
double VintaroDsp::getMeterValue (int) const noexcept { return 0.0; }
double VintaroDsp::getOutputValue (int) const noexcept { return 0.0; }
} // namespace SLV
