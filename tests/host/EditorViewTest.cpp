#include <gtest/gtest.h>
#include <set>
#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include "host/Bundle.h"
#include "support/Display.h"

// The editor as a DAW opens it: the host harness attaches the plug-in's VST3 view to a
// top-level X11 window, resizes it through the view's constraint, and reads its pixels.
namespace
{
using wavelorn::test::bundle;

struct HostRun
{
    juce::var json;
    int exitCode = -1;
    juce::String output;
};

/** environment: env(1)'s arguments ("NAME=value", "-u NAME") for the harness alone. */
HostRun runHarness (const juce::String& harnessCommand, const juce::StringArray& options, const juce::String& environment = {})
{
    juce::StringArray command { WAVELORN_HOST_PROGRAM, harnessCommand, bundle().getFullPathName() };
    command.addArray (options);

    // juce::ChildProcess passes our environment on; a test that changes it for the harness
    // runs the harness through env(1).
    if (environment.isNotEmpty())
    {
        juce::StringArray wrapped { "/usr/bin/env" };
        wrapped.addTokens (environment, false);
        wrapped.addArray (command);
        command = wrapped;
    }

    HostRun run;
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return run;

    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    run.exitCode = (int) process.getExitCode();
    run.json = juce::JSON::parse (run.output.fromFirstOccurrenceOf ("{", true, false));
    return run;
}

HostRun runSnapshot (const juce::StringArray& options, const juce::String& environment = {})
{
    return runHarness ("snapshot", options, environment);
}

/** How many distinct colours a picture has, on a coarse grid. */
int distinctColours (const juce::Image& image)
{
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); y += 7)
        for (int x = 0; x < image.getWidth(); x += 7)
            colours.insert (image.getPixelAt (x, y).getARGB());
    return (int) colours.size();
}

struct SnapshotCase
{
    int width, expectedWidth, expectedHeight;
};

constexpr SnapshotCase snapshotCases[] {
    { 830, 830, 294 },
    { 1245, 1245, 441 },
    { 2490, 2490, 882 },
};

TEST (EditorView, OpensAtEveryAllowedSizeAndShowsThePanel)
{
    wavelorn::test::requireDisplay();
    for (const auto& c : snapshotCases)
    {
        SCOPED_TRACE (c.width);
        juce::TemporaryFile png (".png");
        const auto run = runSnapshot ({ "--out", png.getFile().getFullPathName(), "--width", juce::String (c.width) });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_EQ ((int) run.json["width"], c.expectedWidth);
        EXPECT_EQ ((int) run.json["height"], c.expectedHeight);

        const auto image = juce::ImageFileFormat::loadFrom (png.getFile());
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), c.expectedWidth);
        EXPECT_EQ (image.getHeight(), c.expectedHeight);
        EXPECT_GT (distinctColours (image), 50);

        // The panel's fill shows below the picture, the picture above it.
        EXPECT_EQ (image.getPixelAt (c.expectedWidth / 2, c.expectedHeight - 3).getARGB(), 0xff171819u);
    }
}

TEST (EditorView, AResizeIsHeldToTheLimitsAndTheRatio)
{
    wavelorn::test::requireDisplay();
    juce::TemporaryFile png (".png");
    const auto run = runSnapshot ({ "--out", png.getFile().getFullPathName(), "--resize-to", "5000x100", "--wait-ms", "100" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto width = (int) run.json["width"], height = (int) run.json["height"];
    EXPECT_TRUE (width >= 830 && width <= 2490 && height >= 294 && height <= 882) << width << " x " << height;
    EXPECT_NEAR ((double) width / height, 2.823129, 0.01);
}

// A DAW's undo or its own preset browser restores a state while the editor is open: the
// preset bar names the state's preset, as an editor opened on that state does, and not the
// preset it opened on. Each state's preset file lies in a home of its own, so the bar shows the
// name the state carries.
TEST (EditorView, APresetRestoredWhileTheEditorIsOpenIsTheOneTheBarNames)
{
    wavelorn::test::requireDisplay();
    juce::TemporaryFile homes;
    ASSERT_TRUE (homes.getFile().createDirectory());
    const auto home = [&] (const char* name) { return homes.getFile().getChildFile (name); };

    // Homes without blanks: the harness's environment is given as words.
    struct Sound { const char* name; double mix; const char* home; };
    const Sound sounds[] = { { "Warm Tape", 0.3, "first" }, { "Cold Room", 0.8, "second" } };

    for (const auto& sound : sounds)
    {
        // The state of an instance that started on this home's start-up preset.
        const auto preset = home (sound.home).getChildFile ("Documents/Verindal/Presets/Wavelorn/Factory/00 - INIT.vrp");
        ASSERT_TRUE (preset.getParentDirectory().createDirectory());
        juce::XmlElement xml ("Wavelorn_Preset");
        xml.setAttribute ("presetName", sound.name);
        xml.setAttribute ("Mix", sound.mix);
        ASSERT_TRUE (xml.writeTo (preset));

        const auto saved = runHarness ("state", { "get", home (sound.home).getChildFile ("state").getFullPathName() },
                                       "HOME=" + home (sound.home).getFullPathName());
        ASSERT_EQ (saved.exitCode, 0) << saved.output;
    }

    const auto stateOf = [&] (const Sound& sound) { return home (sound.home).getChildFile ("state").getFullPathName(); };
    const auto barOf = [&] (const juce::StringArray& options)
    {
        juce::TemporaryFile png (".png");
        auto command = options;
        command.addArray ({ "--out", png.getFile().getFullPathName(), "--width", "2264", "--wait-ms", "300" });
        const auto run = runSnapshot (command, "HOME=" + home ("Elsewhere").getFullPathName());
        EXPECT_EQ (run.exitCode, 0) << run.output;
        // The preset menu's box, in design units (one pixel each at this width).
        return juce::ImageFileFormat::loadFrom (png.getFile()).getClippedImage ({ 907, 16, 450, 54 });
    };

    const auto differingPixels = [] (const juce::Image& a, const juce::Image& b)
    {
        int count = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return count;
    };

    const auto openedOnFirst = barOf ({ "--state", stateOf (sounds[0]) });
    const auto openedOnSecond = barOf ({ "--state", stateOf (sounds[1]) });
    const auto restoredWhileOpen = barOf ({ "--state", stateOf (sounds[0]), "--restore-while-open", stateOf (sounds[1]) });
    ASSERT_TRUE (openedOnFirst.isValid() && openedOnSecond.isValid() && restoredWhileOpen.isValid());

    ASSERT_GT (differingPixels (openedOnFirst, openedOnSecond), 100) << "the two names look different";
    EXPECT_EQ (differingPixels (restoredWhileOpen, openedOnSecond), 0);
}

// Twenty editors opened and closed: no thread is left behind, and, in the AddressSanitizer
// build, nothing leaks: the harness then runs with leak detection on, which checks the whole
// process (host, plug-in and every editor) when it ends.
TEST (EditorView, ReopeningLeavesNoThreadAndNoLeakBehind)
{
    wavelorn::test::requireDisplay();
    juce::TemporaryFile png (".png");
    juce::String environment;
   #if WAVELORN_LEAK_CHECK
    juce::TemporaryFile reportFolder;
    ASSERT_TRUE (reportFolder.getFile().createDirectory());
    const auto report = reportFolder.getFile().getChildFile ("leaks");
    environment = "ASAN_OPTIONS=detect_leaks=1:exitcode=23:log_path=" + report.getFullPathName();
   #endif

    const auto run = runSnapshot ({ "--out", png.getFile().getFullPathName(), "--reopen", "20", "--wait-ms", "50" }, environment);

   #if WAVELORN_LEAK_CHECK
    // The sanitizer writes its report to log_path.<pid>.
    juce::String leaks;
    for (const auto& file : reportFolder.getFile().findChildFiles (juce::File::findFiles, false, "leaks*"))
        leaks << file.loadFileAsString();
    EXPECT_TRUE (leaks.isEmpty()) << leaks;
   #endif

    ASSERT_EQ (run.exitCode, 0) << run.output;
    // A thread of the plug-in's own (the news feed's) may still end meanwhile; none may be added.
    EXPECT_LE ((int) run.json["threadsAfterLastClose"], (int) run.json["threadsAfterFirstClose"]);
}

struct NoDisplayRun
{
    const char* name;
    const char* command;
    const char* environment;
};

// JUCE opens ":0" when DISPLAY is unset or empty, so wherever a server answers there (the
// test script's own may take that number) only the harness's own check stops these.
const NoDisplayRun noDisplayRuns[] {
    { "SnapshotDisplayUnset", "snapshot", "-u DISPLAY" },
    { "SnapshotDisplayEmpty", "snapshot", "DISPLAY=" },
    { "StrictEditorDisplayUnset", "strict-editor", "-u DISPLAY" },
    { "StrictEditorDisplayEmpty", "strict-editor", "DISPLAY=" },
};

class EditorViewWithoutADisplay : public ::testing::TestWithParam<NoDisplayRun>
{
};

void PrintTo (const NoDisplayRun& c, std::ostream* os)
{
    *os << c.name;
}

TEST_P (EditorViewWithoutADisplay, FailsClearly)
{
    const auto& c = GetParam();
    juce::TemporaryFile png (".png");
    const auto run = runHarness (c.command, { "--out", png.getFile().getFullPathName() }, c.environment);
    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_EQ (run.json["error"].toString(),
               "no display: " + juce::String (c.command) + " opens the editor on an X server; set DISPLAY (for example to an Xvfb)")
        << run.output;
    EXPECT_FALSE (png.getFile().existsAsFile() && png.getFile().getSize() > 0);
}

INSTANTIATE_TEST_SUITE_P (Harness, EditorViewWithoutADisplay, ::testing::ValuesIn (noDisplayRuns),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });
} // namespace
