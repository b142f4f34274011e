#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// JUCE objects (timers, threads, message manager) need the framework initialised once
// for the whole test program, as a host would have it.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
