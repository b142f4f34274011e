#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

// This test program run again with the display taken away, as a contributor's plain ctest
// may run it: listing the tests (ctest's discovery) works, a test that puts windows on the
// screen stops with one line and a failing status instead of crashing, and a test that
// needs no screen runs.
namespace
{
struct Run
{
    juce::String output;
    bool finished = false;
    juce::uint32 exitCode = 0;
};

Run runWithoutDisplay (const juce::String& argument)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    juce::ChildProcess process;
    Run run;

    if (! process.start (juce::StringArray { "/usr/bin/env", "-u", "DISPLAY", self.getFullPathName(), argument },
                         juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;

    run.output = process.readAllProcessOutput();
    run.finished = process.waitForProcessToFinish (60000);
    run.exitCode = process.getExitCode();
    return run;
}

TEST (WithoutADisplay, ListingWorksTestsThatNeedOneStopWithOneLineAndTheOthersRun)
{
    const auto listing = runWithoutDisplay ("--gtest_list_tests");
    ASSERT_TRUE (listing.finished);
    EXPECT_EQ (listing.exitCode, 0u) << listing.output;
    EXPECT_TRUE (listing.output.contains ("SettingsWindowTest.")) << listing.output;

    const auto onScreen = runWithoutDisplay ("--gtest_filter=SettingsWindowTest.SaveWritesTheChosenFolderAndSwitchesAndAsksForARestart");
    ASSERT_TRUE (onScreen.finished);
    EXPECT_EQ (onScreen.exitCode, 1u) << onScreen.output;
    const auto lines = juce::StringArray::fromLines (onScreen.output.trim());
    EXPECT_EQ (lines[lines.size() - 1],
               juce::String ("SettingsWindowTest.SaveWritesTheChosenFolderAndSwitchesAndAsksForARestart needs an X display and has none "
               "(DISPLAY is not set): scripts/test.sh starts Xvfb for the tests, or set DISPLAY to a running X server"))
        << onScreen.output;
    EXPECT_FALSE (onScreen.output.contains ("[       OK ]"));

    const auto offScreen = runWithoutDisplay ("--gtest_filter=SafeXml.*");
    ASSERT_TRUE (offScreen.finished);
    EXPECT_EQ (offScreen.exitCode, 0u) << offScreen.output;
    EXPECT_TRUE (offScreen.output.contains ("[  PASSED  ]")) << offScreen.output;
}
} // namespace
