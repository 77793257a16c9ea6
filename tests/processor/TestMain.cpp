#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // The parameter state's timer needs a message manager alive for every test.
    juce::ScopedJuceInitialiser_GUI juceSetUp;

    return RUN_ALL_TESTS();
}
