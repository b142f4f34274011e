#include <cstdlib>
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Every test program runs with HOME pointed at a fresh temporary folder, so that anything
// the plug-in writes under the user's folders (settings, presets, news) never touches the
// real home. JUCE objects (timers, threads, message manager) need the framework
// initialised once for the whole program, as a host would have it: as a plug-in, not an
// application, or JUCE's X11 error handler quits the program on the first BadAtom that a
// bare Xvfb answers.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    char homeTemplate[] = "/tmp/wavelorn-test-home-XXXXXX";
    const char* home = ::mkdtemp (homeTemplate);
    if (home == nullptr)
        return 2;

    ::setenv ("HOME", home, 1);
    ::unsetenv ("XDG_CONFIG_HOME");
    ::unsetenv ("XDG_DOCUMENTS_DIR");

    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        result = RUN_ALL_TESTS();
    }

    juce::File (home).deleteRecursively();
    return result;
}
