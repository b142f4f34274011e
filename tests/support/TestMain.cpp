#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/Display.h"

namespace
{
juce::File temporaryHome;
}

// Here, not beside the other helpers: stopping at once skips main's clean-up, so the
// temporary home is removed on the way out.
void wavelorn::test::requireDisplay()
{
    // An unset or empty DISPLAY is no display: JUCE would try ":0.0" then, and reach
    // whatever server runs there. A named server that does not answer lists no screen.
    const auto display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
    if (display.isNotEmpty() && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        return;

    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    juce::String line;
    line << (test != nullptr ? juce::String (test->test_suite_name()) + "." + test->name() : "This test")
         << " needs an X display and has none (" << (display.isEmpty() ? "DISPLAY is not set" : "DISPLAY=" + display + " does not answer")
         << "): scripts/test.sh starts Xvfb for the tests, or set DISPLAY to a running X server\n";

    std::fflush (stdout);
    std::fputs (line.toRawUTF8(), stderr);
    temporaryHome.deleteRecursively();
    std::_Exit (1);
}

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

    temporaryHome = juce::File (home);
    ::setenv ("HOME", home, 1);
    ::unsetenv ("XDG_CONFIG_HOME");
    ::unsetenv ("XDG_DOCUMENTS_DIR");

    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        result = RUN_ALL_TESTS();
    }

    temporaryHome.deleteRecursively();
    return result;
}
