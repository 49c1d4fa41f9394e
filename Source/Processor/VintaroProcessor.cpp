/*
 * Builds the product's processor from tables. The constructor creates the signal processor and
 * then the parameters, the state tree and the programs. Parameters are created in host order from
 * two tables, and each link switch gets its two links just before its own parameter. The row of a
 * switch in linkPairs also fixes the slots of its links in parameterLinks. Creation and
 * onParameterPushed both rely on that layout, the latter to turn a row's links on and off while
 * running.
 */
#include "VintaroProcessor.h"

#include "FactoryPrograms.h"
#include "ParameterTable.h"
#include "ParameterText.h"
#include "VintaroDsp.h"
#include "VintaroEditor.h"

namespace SLV
{
namespace
{
using namespace Parameters;

/** Each link switch couples one band of the first path with the same band of the second:
    the gains by the same change, the bypass switches by the same value. */
struct LinkPair
{
    int linkSwitch, firstGain, secondGain, firstBypass, secondBypass;
};

// Row k owns slots 2k (gains) and 2k + 1 (bypasses) of parameterLinks: midBandLink is row 2, so
// slots 4 and 5. A further row needs numLinks raised by two.
constexpr std::array<LinkPair, 6> linkPairs { {
    { hiShelfLink, mHiShelf, sHiShelf, mHiShelfBypass, sHiShelfBypass },
    { hiBandLink, mHiBand, sHiBand, mHiBandBypass, sHiBandBypass },
    { midBandLink, mMidBand, sMidBand, mMidBandBypass, sMidBandBypass },
    { loBandLink, mLoBand, sLoBand, mLoBandBypass, sLoBandBypass },
    { lowShelfLink, mLowShelf, sLowShelf, mLowShelfBypass, sLowShelfBypass },
    { gainLink, mGain, sGain, mGainBypass, sGainBypass },
} };

// Gives the row whose switch has this parameter index, or -1 for any other parameter. Callers must
// test for -1 before they compute a slot from it.
constexpr int linkPairOf (int index) noexcept
{
    for (size_t k = 0; k < linkPairs.size(); ++k)
        if (linkPairs[k].linkSwitch == index)
            return (int) k;
    return -1;
}

juce::StringArray choicesOf (const Info& info)
{
    juce::StringArray choices;

    // Null entries are skipped and the rest keep their order, so a null between two choices would
    // move the later ones down by one.
    for (auto* c : info.choices)
        if (c != nullptr)
            choices.add (c);

    return choices;
}

/** True while every linear parameter's ends are exact in single precision, as the float
    parameters and their texts take them. */
constexpr bool linearEndsAreExactFloats() noexcept
{
    // A value is exact if it survives the trip to float and back: 0.5 does, 0.1 does not and would
    // stop the build.
    for (const auto& info : table)
        if (info.kind == Kind::Linear
            && ((double) (float) info.minValue != info.minValue || (double) (float) info.maxValue != info.maxValue))
            return false;
    return true;
}

static_assert (linearEndsAreExactFloats(), "a linear parameter's range must reach its text unrounded");

// Host positions start at 1 and run through both tables. An entry with a position above this count
// would not be created.
constexpr int numHostParameters = Parameters::numParameters + Parameters::numOutputParameters;
} // namespace

VintaroProcessor::VintaroProcessor()
{
    dsp = std::make_unique<VintaroDsp> (*this);
    // This call and createPrograms are virtual, but from a constructor they run this class's
    // versions, not those of a class derived from it.
    createParameters();
    createStateTree();
    createPrograms();
}

VintaroProcessor::~VintaroProcessor()
{
    stopPartnerNotices();
    // The signal processor is an inherited member, so without this reset it would outlive the
    // links.
    dsp.reset();

    for (auto& link : parameterLinks)
        link.reset();
}

juce::AudioProcessorEditor* VintaroProcessor::createEditor()
{
    return new SLV::VintaroEditor (*this);
}

bool VintaroProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();

    // Only the number of channels counts: a two-channel set passes, mono does not.
    return input != juce::AudioChannelSet::disabled()
        && output != juce::AudioChannelSet::disabled()
        && input.size() == 2
        && output.size() == 2;
}

void VintaroProcessor::createParameters()
{
    // The host lists parameters in creation order, so walk the table by host position.
    for (int position = 1; position <= numHostParameters; ++position)
    {
        for (const auto& info : table)
        {
            // The table may be in any order, as hostPosition alone decides when an entry is
            // created.
            if (info.hostPosition != position)
                continue;

            const int pair = linkPairOf (info.index);

            if (pair >= 0)
            {
                // A link reads both of its parameters when created; they exist by now.
                const auto& p = linkPairs[(size_t) pair];
                // All four parameters of a row therefore need lower host positions than its
                // switch.
                parameterLinks[(size_t) (2 * pair)].reset (linkParameters (p.firstGain, p.secondGain, ParameterLink::relative));
                parameterLinks[(size_t) (2 * pair + 1)].reset (linkParameters (p.firstBypass, p.secondBypass, ParameterLink::absolute));
            }

            switch (info.kind)
            {
                case Kind::Switch:
                case Kind::Choice:
                    createChoiceParameter (info.index, info.id, choicesOf (info), (int) info.defaultValue, info.isMeta);
                    break;
                case Kind::Linear:
                    createFloatParameter (info.index, info.id, info.defaultValue, (float) info.minValue, (float) info.maxValue,
                                          info.unit, info.isMeta);
                    break;
                // The two time kinds pass no range or unit, only a default and a pair of text
                // conversions.
                case Kind::AttackTime:
                    createCustomFloatParameter (info.index, info.id, info.defaultValue, attackTimeToText, attackTimeFromText);
                    break;
                case Kind::ReleaseTime:
                    createCustomFloatParameter (info.index, info.id, info.defaultValue, releaseTimeToText, releaseTimeFromText);
                    break;
            }

            if (pair >= 0)
            {
                // The switch starts On, so its links start enabled.
                parameterLinks[(size_t) (2 * pair)]->enabled = true;
                parameterLinks[(size_t) (2 * pair + 1)]->enabled = true;
            }
        }

        // Outputs share the numbering of the other parameters, so one may stand between two of
        // them in the host's list.
        for (const auto& output : outputTable)
            if (output.hostPosition == position)
                createOutputParameter (output.index, output.id,
                                       output.isExpanderKind ? juce::AudioProcessorParameter::expanderGateGainReductionMeter
                                                             : juce::AudioProcessorParameter::compressorLimiterGainReductionMeter);
    }
}

void VintaroProcessor::onParameterPushed (int index, float value)
{
    const int pair = linkPairOf (index);

    if (pair < 0)
        return;

    const bool on = value >= 0.5f; // not a number counts as off
    // Only the flags change here, so both slots must already hold a link. For loBandLink, row 3, a
    // value of 1 enables slots 6 and 7.
    parameterLinks[(size_t) (2 * pair)]->enabled = on;
    parameterLinks[(size_t) (2 * pair + 1)]->enabled = on;
}

void VintaroProcessor::createPrograms()
{
    for (int p = 0; p < FactoryPrograms::numPrograms; ++p)
    {
        // Ordered by parameter index, not by host position; the outputs are not part of a program.
        std::array<float, Parameters::numParameters> values {};

        for (int i = 0; i < Parameters::numParameters; ++i)
            values[(size_t) i] = FactoryPrograms::value (p, i);

        addProgram (p, FactoryPrograms::names[(size_t) p], values.data(), Parameters::numParameters);
    }
}
} // namespace SLV

// JUCE's plugin wrappers call this function by name to get an instance, so it stays outside the
// namespace. The caller owns the result.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SLV::VintaroProcessor();
}
