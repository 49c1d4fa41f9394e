// The processor's program interface: the table of programs and applying one.

#include "BaseProcessor.h"

namespace SLV
{
void BaseProcessor::addProgram (int index, const juce::String& name, const float* values, int numValues)
{
    if (! juce::isPositiveAndBelow (index, programCapacity) || values == nullptr)
    {
        jassertfalse;
        return;
    }

    ++numPrograms;

    auto& program = programs[(size_t) index];
    program.index = index;
    program.name = name;
    program.numValues = juce::jlimit (0, Program::capacity, numValues);
    std::copy (values, values + program.numValues, program.values.begin());
}

int BaseProcessor::getNumPrograms()
{
    return numPrograms;
}

int BaseProcessor::getCurrentProgram()
{
    return currentProgram;
}

void BaseProcessor::setCurrentProgram (int index)
{
    // A host restores its saved state and then selects a program; that first selection must
    // not overwrite the restored state. Programs chosen with no restored state always apply.
    if (skipNextProgramChange.exchange (false))
        return;

    if (numPrograms <= 0)
        return;

    index = juce::jlimit (0, numPrograms - 1, index);
    currentProgram = index;

    const auto& program = programs[(size_t) index];

    {
        // Every parameter ends at the program's value: the links only record the changes.
        const ScopedStoredValues applying (applyingStoredValues);

        for (int i = 0; i < program.numValues && i < numParameters; ++i)
            if (auto* parameter = valueTreeState.getParameter (parameterIDs[(size_t) i]))
                parameter->setValueNotifyingHost (program.values[(size_t) i]);
    }

    skipNextProgramChange = false;
}

const juce::String BaseProcessor::getProgramName (int index)
{
    if (numPrograms <= 0)
        return {};

    return programs[(size_t) juce::jlimit (0, numPrograms - 1, index)].name;
}
} // namespace SLV
