#pragma once

#include "BaseProcessor.h"

#include <array>
#include <memory>

namespace SLV
{
/** The product processor: Vintaro's signal processor, its 56 parameters, three gain-reduction
    outputs, twelve parameter links switched in pairs, six factory programs and its editor.
    Stereo in and stereo out only. */
class VintaroProcessor : public BaseProcessor
{
public:
    static constexpr int numLinks = 12;

    /** Creates the signal processor, the parameters with their links, the state tree and the
        programs. Message thread. */
    VintaroProcessor();

    /** Deletes the signal processor, then the links (before the parameter state goes). */
    ~VintaroProcessor() override;

    /** The product's editor. */
    juce::AudioProcessorEditor* createEditor() override;

    /** Stereo in and stereo out. */
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** The links in creation order: per link switch its gain link, then its bypass link. */
    std::array<std::unique_ptr<ParameterLink>, numLinks> parameterLinks;

protected:
    void createParameters() override;

    /** Switches the two links of a link switch when the switch's value is pushed. Audio thread. */
    void onParameterPushed (int index, float value) override;

    void createPrograms() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VintaroProcessor)
};
} // namespace SLV
