#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The main thread is the message thread of every test, as it is in a host.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
