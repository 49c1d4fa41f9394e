// Test entry point for tests that use the framework: the message manager and the GUI
// singletons must exist for parameters, value trees and components.
#include <JuceHeader.h>
#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
