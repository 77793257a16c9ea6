#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // The processor's parameter state starts a timer, which needs a message manager.
    juce::ScopedJuceInitialiser_GUI juceSetUp;

    return RUN_ALL_TESTS();
}
