/*
 * Checks that the plug-in's factory function returns a processor and that it carries the product
 * name.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>
#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

TEST (Factory, CreatesTheProductProcessor)
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    ASSERT_NE (processor, nullptr);
    EXPECT_EQ (processor->getName(), juce::String ("Vintaro"));
}
