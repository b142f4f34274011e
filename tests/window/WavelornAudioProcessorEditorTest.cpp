/*
 * Tests the editor's size handling against a real processor whose settings file lives in a
 * temporary folder. Each test builds an Instance, sets the processor's size fields or the settings
 * before opening an editor, then reads the result back from the editor, the processor's
 * newCurrentWidth and newCurrentHeight, or the settings file. The sizes it checks are held between
 * 830 x 294 and 2490 x 882, near the 1245 x 441 ratio. The inner window keeps its 2264 x 802
 * design size and is only scaled by a transform. Other tests cover the resize grip, the saved size
 * written on close, and the editor's 50 ms timer.
 */
#include <gtest/gtest.h>

#include "engine/WavelornAudioProcessor.h"
#include "support/FakePlatformServices.h"
#include "support/MouseEvents.h"
#include "window/WavelornAudioProcessorEditor.h"

namespace
{
/** A processor whose settings live in a fresh folder. */
struct Instance
{
    juce::TemporaryFile folder;
    std::unique_ptr<WavelornAudioProcessor> processor;

    // A default File means "no base given", so the temporary folder is used.
    Instance() : Instance (juce::File()) {}

    explicit Instance (const juce::File& base)
    {
        // TemporaryFile only names a path, so createDirectory makes the folder before the
        // processor reads or writes settings there.
        const auto root = base == juce::File() ? folder.getFile() : base;
        root.createDirectory();
        processor = std::make_unique<WavelornAudioProcessor> (root);
    }

    // Each call makes a new editor on the same processor, so a test can close one editor and open
    // another and see what the first one left behind.
    std::unique_ptr<WavelornAudioProcessorEditor> open()
    {
        return std::make_unique<WavelornAudioProcessorEditor> (*processor);
    }

    QX_PluginSettings& settings() { return *processor->pluginSettings; }
};

struct FirstSizeCase
{
    const char* what;
    bool guiSizeSaved;
    int savedWidth, savedHeight;
    int processorWidth, processorHeight;
    int expectedWidth, expectedHeight;
};

// Rows give the saved-settings flag and size, the processor's size, and the size the editor must
// open at. A saved size within the limits opens as it is even off the ratio (960 x 540).
// Out-of-range sizes are clamped one side at a time, without restoring the ratio: 100000 x 3
// becomes 2490 x 294, and zero or negative sizes become 830 x 294.
constexpr FirstSizeCase firstSizeCases[] {
    { "fresh instance", false, 960, 540, 1245, 441, 1245, 441 },
    { "size from the host state", false, 960, 540, 1600, 567, 1600, 567 },
    { "saved size, off the ratio, opens as it is", true, 960, 540, 1245, 441, 960, 540 },
    { "saved size wins over the processor's", true, 2000, 708, 1245, 441, 2000, 708 },
    { "hostile state: zero", false, 960, 540, 0, 0, 830, 294 },
    { "hostile state: huge and flat", false, 960, 540, 100000, 3, 2490, 294 },
    { "hostile state: negative", false, 960, 540, -1245, -441, 830, 294 },
    { "corrupt settings file", true, 100000, 3, 1245, 441, 2490, 294 },
};

TEST (EditorSize, FirstSizeComesFromSettingsOrProcessorHeldToTheLimits)
{
    for (const auto& c : firstSizeCases)
    {
        SCOPED_TRACE (c.what);
        // A fresh Instance for each row, so no row sees the settings file written by an earlier
        // one.
        Instance instance;
        instance.settings().guiSizeSaved = c.guiSizeSaved;
        instance.settings().savedWidth = c.savedWidth;
        instance.settings().savedHeight = c.savedHeight;
        instance.processor->newCurrentWidth = c.processorWidth;
        instance.processor->newCurrentHeight = c.processorHeight;

        auto editor = instance.open();
        EXPECT_EQ (editor->getWidth(), c.expectedWidth);
        EXPECT_EQ (editor->getHeight(), c.expectedHeight);
        // Opening writes the clamped size back to the processor, so the processor's size matches
        // what is shown.
        EXPECT_EQ (instance.processor->newCurrentWidth, c.expectedWidth);
        EXPECT_EQ (instance.processor->newCurrentHeight, c.expectedHeight);

        // The window is scaled by width / 2264 in single precision and never resized.
        const auto scale = (float) c.expectedWidth / 2264.0f;
        EXPECT_EQ (editor->pluginWindow->getTransform(), juce::AffineTransform::scale (scale));
        // Only the transform changes with the size; the window's own bounds stay at the design
        // size.
        EXPECT_EQ (editor->pluginWindow->getBounds(), juce::Rectangle<int> (0, 0, 2264, 802));
        // The resize grip is a 20 x 20 square in the editor's bottom-right corner, e.g. at (1225,
        // 421) for 1245 x 441.
        EXPECT_EQ (editor->resizeCorner->getBounds(),
                   juce::Rectangle<int> (c.expectedWidth - 20, c.expectedHeight - 20, 20, 20));
    }
}

struct ResizeCase
{
    int width, height;
    int expectedWidth, expectedHeight;  // 0: any size within the limits on the ratio
};

// A host's resize asks the editor's constrainer: limits and the fixed ratio hold. Sizes on
// the ratio within the limits pass unchanged; for the rest the constrainer picks the side.
constexpr ResizeCase resizeCases[] {
    { 1245, 441, 1245, 441 },
    { 2490, 882, 2490, 882 },
    { 830, 294, 830, 294 },
    { 1660, 588, 1660, 588 },
    { 5000, 100, 0, 0 },
    { 100, 5000, 0, 0 },
    { 0, 0, 0, 0 },
    { 1660, 2000, 0, 0 },
};

TEST (EditorSize, LaterResizesKeepTheLimitsAndTheRatio)
{
    Instance instance;
    auto editor = instance.open();
    ASSERT_TRUE (editor->isResizable());

    for (const auto& c : resizeCases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        // setBoundsConstrained goes through the editor's constrainer, as a host's resize does.
        editor->setBoundsConstrained ({ 0, 0, c.width, c.height });
        const auto w = editor->getWidth(), h = editor->getHeight();
        // Rows with an expected width of 0 only need to meet the limits and the ratio below.
        if (c.expectedWidth > 0)
        {
            EXPECT_EQ (w, c.expectedWidth);
            EXPECT_EQ (h, c.expectedHeight);
        }
        EXPECT_TRUE (w >= 830 && w <= 2490 && h >= 294 && h <= 882) << w << " x " << h;
        // A tolerance of 0.01 allows for the rounding of whole pixels, e.g. 1660 / 588 ≈ 2.823.
        EXPECT_NEAR ((double) w / h, WavelornAudioProcessorEditor::aspectRatio, 0.01);
        EXPECT_EQ (instance.processor->newCurrentWidth, w);
        EXPECT_EQ (instance.processor->newCurrentHeight, h);
        EXPECT_EQ (editor->pluginWindow->getTransform(), juce::AffineTransform::scale ((float) w / 2264.0f));
    }
}

TEST (EditorSize, GripAppearsOnHoverAndDoubleClickRestoresTheDefault)
{
    Instance instance;
    // Opening at the largest size makes the later return to the 1245 x 441 default visible.
    instance.processor->newCurrentWidth = 2490;
    instance.processor->newCurrentHeight = 882;
    auto editor = instance.open();
    auto& grip = *editor->resizeCorner;

    // The grip is drawn fully transparent until the mouse is over it.
    EXPECT_EQ (grip.getAlpha(), 0.0f);
    wavelorn::test::Mouse::enter (grip);
    EXPECT_EQ (grip.getAlpha(), 1.0f);
    wavelorn::test::Mouse::exit (grip);
    EXPECT_EQ (grip.getAlpha(), 0.0f);

    wavelorn::test::Mouse::doubleClick (grip);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1245, 441));
    EXPECT_EQ (instance.processor->newCurrentWidth, 1245);
    EXPECT_EQ (instance.processor->newCurrentHeight, 441);
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

TEST (EditorSize, ClosingWritesOnlyTheSizeAndOnlyWhenAsked)
{
    Instance instance;
    const auto file = instance.settings().getSettingsFile();
    ASSERT_TRUE (file.existsAsFile());

    // "Save GUI Size" off: the file is left exactly as it was.
    {
        // Compared byte for byte, so even rewriting the same values would fail the check.
        const auto before = bytesOf (file);
        auto editor = instance.open();
        editor->setBoundsConstrained ({ 0, 0, 1660, 588 });
        editor.reset();
        EXPECT_EQ (bytesOf (file), before);
    }

    // On: the size is written, and another instance's newer change to another setting survives.
    instance.settings().guiSizeSaved = true;
    // The flag is written to disk before the editor opens, as it would be by the settings
    // themselves.
    instance.settings().saveToFile();
    {
        auto editor = instance.open();

        // A second settings object on the same folder stands for another instance; its change is
        // saved while the editor is still open. The reread below shows that closing the editor
        // keeps that change instead of overwriting it with stale values.
        QX_PluginSettings other (instance.folder.getFile());
        other.load();
        other.newsfeedDisabled = true;
        other.saveToFile();

        editor->setBoundsConstrained ({ 0, 0, 1660, 588 });
        editor.reset();
    }

    QX_PluginSettings reread (instance.folder.getFile());
    reread.load();
    EXPECT_EQ (reread.savedWidth, 1660);
    EXPECT_EQ (reread.savedHeight, 588);
    EXPECT_TRUE (reread.newsfeedDisabled);
    EXPECT_TRUE (reread.guiSizeSaved);
}

TEST (EditorSize, TickRunsEveryFiftyMilliseconds)
{
    Instance instance;
    auto editor = instance.open();
    // The timer starts when the editor is built, without any further call.
    EXPECT_TRUE (editor->isTimerRunning());
    EXPECT_EQ (editor->getTimerInterval(), 50);
}
} // namespace
