#include "VintaroProcessor.h"

namespace SLV
{
BaseProcessor::BaseProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}
BaseProcessor::~BaseProcessor() = default;
} // namespace SLV

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new SLV::VintaroProcessor(); }
