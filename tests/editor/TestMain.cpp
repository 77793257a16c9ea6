#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Components, fonts and the parameter state's timer all need JUCE's message manager.
    juce::ScopedJuceInitialiser_GUI juceSetUp;

    return RUN_ALL_TESTS();
}
