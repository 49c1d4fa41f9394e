// Entry point of the VST3 host tests: the plug-in is loaded on the message thread, which this
// thread becomes.
#include <JuceHeader.h>
#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
