#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "engine/WavelornAudioProcessor.h"
#include "support/XErrorProbe.h"
#include "window/PluginXErrorGuard.h"
#include "window/WavelornAudioProcessorEditor.h"

#if JUCE_LINUX || JUCE_BSD
namespace
{
using verindal::PluginXErrorGuard;
using wavelorn::test::XErrorProbe;

class PluginXErrorGuardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! probe.isAvailable())
            GTEST_SKIP() << "needs an X display";
    }

    XErrorProbe probe;
};

TEST_F (PluginXErrorGuardTest, DropsThePlugInsErrorsAndPassesTheHostsOn)
{
    probe.failOnPluginConnection();
    ASSERT_EQ (probe.hostErrors(), 1) << "without a guard the host sees the plug-in's errors";

    {
        PluginXErrorGuard guard;
        probe.failOnPluginConnection();
        EXPECT_EQ (probe.hostErrors(), 1);

        probe.failOnHostConnection();
        EXPECT_EQ (probe.hostErrors(), 2);
        EXPECT_TRUE (probe.lastHostErrorWasOnHostConnection());
    }

    EXPECT_TRUE (probe.hostHandlerIsInstalled());
    probe.failOnPluginConnection();
    EXPECT_EQ (probe.hostErrors(), 3);
}

TEST_F (PluginXErrorGuardTest, InstalledOnceHoweverManyGuardsAndRestoredAfterTheLast)
{
    auto first = std::make_unique<PluginXErrorGuard>();
    const auto installed = probe.currentHandler();
    auto second = std::make_unique<PluginXErrorGuard>();
    EXPECT_EQ (probe.currentHandler(), installed);

    // Passed on once, to the host's handler, not to our own handler again.
    probe.failOnHostConnection();
    EXPECT_EQ (probe.hostErrors(), 1);

    first.reset();
    probe.failOnPluginConnection();
    EXPECT_EQ (probe.hostErrors(), 1) << "one guard still stands";

    second.reset();
    EXPECT_TRUE (probe.hostHandlerIsInstalled());
}

TEST_F (PluginXErrorGuardTest, AHandlerInstalledAfterOursStays)
{
    auto guard = std::make_unique<PluginXErrorGuard>();
    probe.installLaterHandler();

    guard.reset();
    EXPECT_TRUE (probe.laterHandlerIsInstalled());

    // Ours stays beneath theirs, passing everything on while no guard stands, and the next
    // guard does not install it a second time: errors reach the host once and never loop.
    probe.failOnPluginConnection();
    EXPECT_EQ (probe.laterErrors(), 1);
    EXPECT_EQ (probe.hostErrors(), 1);

    guard = std::make_unique<PluginXErrorGuard>();
    EXPECT_TRUE (probe.laterHandlerIsInstalled());
    probe.failOnHostConnection();
    EXPECT_EQ (probe.laterErrors(), 2);
    EXPECT_EQ (probe.hostErrors(), 2);
    probe.failOnPluginConnection();
    EXPECT_EQ (probe.hostErrors(), 2) << "theirs passes the plug-in's error to ours, which drops it";

    // They leave, putting ours back; the last guard then puts the host's back.
    probe.removeLaterHandler();
    guard.reset();
    EXPECT_TRUE (probe.hostHandlerIsInstalled());
}

//==============================================================================
// Another party's handler, installed before or after the guards are taken (then above ours),
// and in the last case taken out again before the guards go.
enum class Another { none, before, after, afterAndLeft };

struct LibraryHoldCase
{
    const char* name;
    int guards;
    Another another;
    bool held;   // when the last guard goes
};

constexpr std::array libraryHoldCases {
    LibraryHoldCase { "noGuard", 0, Another::after, false },
    LibraryHoldCase { "oursStillInstalled", 1, Another::none, false },
    LibraryHoldCase { "anotherBeneathOurs", 1, Another::before, false },
    LibraryHoldCase { "anotherAboveOurs", 1, Another::after, true },
    LibraryHoldCase { "anotherAboveOursWithTwoGuards", 2, Another::after, true },
    LibraryHoldCase { "anotherAboveOursLeftFirst", 1, Another::afterAndLeft, false },
};

void PrintTo (const LibraryHoldCase& c, std::ostream* os)
{
    *os << c.name;
}

int libraryHolds = 0;
void countLibraryHold() { ++libraryHolds; }

class LibraryHold : public PluginXErrorGuardTest, public ::testing::WithParamInterface<LibraryHoldCase>
{
protected:
    LibraryHold() : realHold (std::exchange (PluginXErrorGuard::keepLibraryLoaded, countLibraryHold)) { libraryHolds = 0; }
    ~LibraryHold() override { PluginXErrorGuard::keepLibraryLoaded = realHold; }

    void (*realHold)();
};

// Once ours lies beneath a handler that may still call it, unloading the library would leave
// that handler calling into unmapped code; in every other case the library may go.
TEST_P (LibraryHold, KeptLoadedOnlyWhenTheLastGuardLeavesOursBeneathAnother)
{
    const auto& c = GetParam();

    if (c.another == Another::before)
        probe.installLaterHandler();

    std::vector<std::unique_ptr<PluginXErrorGuard>> guards;
    for (int i = 0; i < c.guards; ++i)
        guards.push_back (std::make_unique<PluginXErrorGuard>());

    if (c.another == Another::after || c.another == Another::afterAndLeft)
        probe.installLaterHandler();
    if (c.another == Another::afterAndLeft)
        probe.removeLaterHandler();

    while (guards.size() > 1)
        guards.pop_back();
    EXPECT_EQ (libraryHolds, 0) << "not while a guard stands";

    guards.clear();
    EXPECT_EQ (libraryHolds, c.held ? 1 : 0);

    // Theirs goes, and a last guard takes ours out, for the next test to start clean.
    if (probe.laterHandlerIsInstalled())
        probe.removeLaterHandler();
    { const PluginXErrorGuard last; }
    EXPECT_TRUE (probe.hostHandlerIsInstalled());
}

INSTANTIATE_TEST_SUITE_P (PluginXErrorGuard, LibraryHold, ::testing::ValuesIn (libraryHoldCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
TEST_F (PluginXErrorGuardTest, AComponentHoldsItUntilItIsDeleted)
{
    auto window = std::make_unique<juce::Component>();
    PluginXErrorGuard::holdUntilDeleted (*window);
    PluginXErrorGuard::holdUntilDeleted (*window);
    window->setSize (100, 100);
    window->addToDesktop (0);

    probe.failOnPluginConnection();
    window.reset();
    EXPECT_EQ (probe.hostErrors(), 0) << "nor any error of removing its window";
    EXPECT_TRUE (probe.hostHandlerIsInstalled());
    probe.failOnPluginConnection();
    EXPECT_EQ (probe.hostErrors(), 1);
}

// As a host's wrapper has it: the wrapper owns the native window and deletes the editor
// before that window; the host may have destroyed the window around it before either.
TEST_F (PluginXErrorGuardTest, StandsFromTheEditorsStartUntilTheWindowThatShowedItIsGone)
{
    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    WavelornAudioProcessor processor (folder.getFile());

    auto wrapper = std::make_unique<juce::Component>();
    auto editor = std::make_unique<WavelornAudioProcessorEditor> (processor);
    probe.failOnPluginConnection();
    EXPECT_EQ (probe.hostErrors(), 0) << "from the editor's construction on";

    wrapper->setSize (editor->getWidth(), editor->getHeight());
    wrapper->addAndMakeVisible (*editor);
    wrapper->addToDesktop (0);

    editor.reset();
    probe.failOnPluginConnection();
    EXPECT_EQ (probe.hostErrors(), 0) << "the editor is gone, its window is not";

    wrapper.reset();
    EXPECT_TRUE (probe.hostHandlerIsInstalled());
    probe.failOnPluginConnection();
    EXPECT_EQ (probe.hostErrors(), 1);
}
} // namespace
#endif
