#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

// This test program run again with the display taken away, as a contributor's plain ctest
// may run it: listing the tests (ctest's discovery) works, a test that puts windows on the
// screen stops with one line and a failing status instead of crashing, and a test that
// needs no screen runs. DISPLAY is removed or emptied; JUCE alone would then open ":0", so
// wherever an X server answers there (the test script's own may take that number) a
// program that asked JUCE would find a screen and run the window test.
namespace
{
struct Run
{
    juce::String output;
    bool finished = false;
    juce::uint32 exitCode = 0;
};

struct NoDisplayCase
{
    const char* name;
    const char* envArguments; // how env(1) takes DISPLAY away
};

const NoDisplayCase noDisplayCases[] {
    { "Unset", "-u DISPLAY" },
    { "Empty", "DISPLAY=" },
};

Run runWithoutDisplay (const NoDisplayCase& c, const juce::String& argument)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    juce::StringArray command { "/usr/bin/env" };
    command.addTokens (c.envArguments, false);
    command.addArray ({ self.getFullPathName(), argument });

    juce::ChildProcess process;
    Run run;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;

    run.output = process.readAllProcessOutput();
    run.finished = process.waitForProcessToFinish (60000);
    run.exitCode = process.getExitCode();
    return run;
}

class WithoutADisplay : public ::testing::TestWithParam<NoDisplayCase>
{
};

void PrintTo (const NoDisplayCase& c, std::ostream* os)
{
    *os << c.name;
}

TEST_P (WithoutADisplay, ListingWorksTestsThatNeedOneStopWithOneLineAndTheOthersRun)
{
    const auto listing = runWithoutDisplay (GetParam(), "--gtest_list_tests");
    ASSERT_TRUE (listing.finished);
    EXPECT_EQ (listing.exitCode, 0u) << listing.output;
    EXPECT_TRUE (listing.output.contains ("SettingsWindowTest.")) << listing.output;

    const auto onScreen = runWithoutDisplay (GetParam(), "--gtest_filter=SettingsWindowTest.SaveWritesTheChosenFolderAndSwitchesAndAsksForARestart");
    ASSERT_TRUE (onScreen.finished);
    EXPECT_EQ (onScreen.exitCode, 1u) << onScreen.output;
    const auto lines = juce::StringArray::fromLines (onScreen.output.trim());
    EXPECT_EQ (lines[lines.size() - 1],
               juce::String ("SettingsWindowTest.SaveWritesTheChosenFolderAndSwitchesAndAsksForARestart needs an X display and has none "
               "(DISPLAY is not set): scripts/test.sh starts Xvfb for the tests, or set DISPLAY to a running X server"))
        << onScreen.output;
    EXPECT_FALSE (onScreen.output.contains ("[       OK ]"));

    const auto offScreen = runWithoutDisplay (GetParam(), "--gtest_filter=SafeXml.*");
    ASSERT_TRUE (offScreen.finished);
    EXPECT_EQ (offScreen.exitCode, 0u) << offScreen.output;
    EXPECT_TRUE (offScreen.output.contains ("[  PASSED  ]")) << offScreen.output;
}

INSTANTIATE_TEST_SUITE_P (Display, WithoutADisplay, ::testing::ValuesIn (noDisplayCases),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });
} // namespace
