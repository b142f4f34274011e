#include <cstdlib>
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <memory>
#include "host/Bundle.h"

// The editor in a host that ends on any X error, as GTK hosts do: the harness's strict mode
// opens and closes the plug-in's view in its own windows, with the plug-in's window focused,
// while its run loop serves the plug-in; under openbox, which the cases that need a window
// manager start for their own length, and on a bare X server. Each case has an X server of
// its own, so it may run beside other tests: no other test's windows are managed, covered or
// robbed of the focus meanwhile.
namespace
{
using wavelorn::test::bundle;

/** An Xvfb of the test's own for as long as this lives; DISPLAY names it meanwhile (the
    programs the test starts take it from there). */
class OwnDisplay
{
public:
    OwnDisplay()
    {
        // Xvfb takes a display number no other server holds and writes it once it accepts
        // clients; it leaves without a word when it cannot start.
        auto candidate = std::make_unique<juce::ChildProcess>();
        juce::String number;
        if (candidate->start ({ "Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp" },
                              juce::ChildProcess::wantStdOut))
        {
            // One character at a time: the server keeps its end open, so a larger read would wait.
            for (char c = 0; candidate->readProcessOutput (&c, 1) == 1 && c != '\n';)
                number += c;
        }

        if (number.isEmpty() || ! number.containsOnly ("0123456789"))
        {
            candidate->kill();
            problem = "Xvfb started on no display: none free, or Xvfb missing (scripts/install-deps.sh installs it)";
            return;
        }

        server = std::move (candidate);
        previous = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
        setenv ("DISPLAY", (":" + number).toRawUTF8(), 1);
    }

    ~OwnDisplay()
    {
        if (server == nullptr)
            return;

        setenv ("DISPLAY", previous.toRawUTF8(), 1);
        server->kill();
        server->waitForProcessToFinish (5000);
    }

    juce::String problem;

private:
    std::unique_ptr<juce::ChildProcess> server;
    juce::String previous;
};

/** openbox on the test's X server for as long as this lives, unless a window manager runs
    there already (then openbox leaves at once, and that one serves). */
class WindowManager
{
public:
    WindowManager()
    {
        // openbox runs the startup command once it manages the screen.
        if (! openbox.start ({ "openbox", "--sm-disable", "--startup", "touch " + managing.getFile().getFullPathName() }, 0))
        {
            problem = "cannot start openbox (scripts/install-deps.sh installs it)";
            return;
        }

        for (auto end = juce::Time::getMillisecondCounter() + 20000; ! managing.getFile().existsAsFile();)
        {
            if (! openbox.isRunning())
                return;

            if (juce::Time::getMillisecondCounter() > end)
            {
                problem = "openbox did not start managing the screen";
                return;
            }

            juce::Thread::sleep (20);
        }
    }

    ~WindowManager()
    {
        if (! openbox.isRunning())
            return;

        juce::ChildProcess leave;
        if (leave.start ({ "openbox", "--exit" }, 0))
            leave.waitForProcessToFinish (5000);

        if (! openbox.waitForProcessToFinish (5000))
            openbox.kill();
    }

    juce::String problem;

private:
    juce::ChildProcess openbox;
    juce::TemporaryFile managing;
};

struct StrictCase
{
    const char* name;
    bool windowManager;
    const char* close;
    int openMs, afterDestroyMs, cycles;
};

// Without the plug-in's own handling, the two orders that destroy the window with the view
// attached and the open without a window manager end the host in the first cycle every time.
// The polite order races the window manager's focus change: with the editor open for 50 ms
// it ended the host within a few cycles (one cycle in ten or so; longer opens end it less
// often), so 200 cycles end it all but certainly.
const StrictCase strictCases[] {
    { "WithdrawThenRemovedThenDestroy", true, "withdraw", 50, 0, 200 },
    { "DestroyedAttachedRemovedLater", true, "destroy", 200, 300, 50 },
    { "DestroyedAttachedRemovedAtOnce", true, "destroy", 200, 0, 50 },
    { "OpenedWithoutAWindowManager", false, "withdraw", 200, 0, 1 },
};

class StrictHost : public ::testing::TestWithParam<StrictCase>
{
};

void PrintTo (const StrictCase& c, std::ostream* os)
{
    *os << c.name;
}

TEST_P (StrictHost, SurvivesClosingTheEditor)
{
    const auto& c = GetParam();
    OwnDisplay display;
    ASSERT_TRUE (display.problem.isEmpty()) << display.problem;
    std::unique_ptr<WindowManager> windowManager;
    if (c.windowManager)
    {
        windowManager = std::make_unique<WindowManager>();
        ASSERT_TRUE (windowManager->problem.isEmpty()) << windowManager->problem;
    }

    // Its own time limit, below the test's, so openbox is always ended.
    juce::ChildProcess host;
    ASSERT_TRUE (host.start ({ "timeout", "--kill-after=5", "220", WAVELORN_HOST_PROGRAM, "strict-editor", bundle().getFullPathName(),
                               "--close", c.close, "--open-ms", juce::String (c.openMs),
                               "--after-destroy-ms", juce::String (c.afterDestroyMs),
                               "--cycles", juce::String (c.cycles) },
                             juce::ChildProcess::wantStdOut));
    const auto output = host.readAllProcessOutput();
    host.waitForProcessToFinish (10000);
    const auto json = juce::JSON::parse (output.fromFirstOccurrenceOf ("{", true, false));

    // A fatal X error prints which request failed, on whose connection, in which cycle and step.
    ASSERT_EQ ((int) host.getExitCode(), 0) << output;
    EXPECT_EQ ((int) json["cycles"], c.cycles) << output;
    EXPECT_EQ ((bool) json["windowManager"], c.windowManager) << output;
    EXPECT_TRUE ((bool) json["handlerRestored"]) << output;
}

INSTANTIATE_TEST_SUITE_P (Closes, StrictHost, ::testing::ValuesIn (strictCases),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });
} // namespace
