/*
 * Builds the plug-in editor around the main window, which is always laid out at design size and
 * scaled as a whole, with an invisible resize grip in the bottom-right corner. The first size
 * comes from the settings file when it keeps the GUI size, else from the size the processor last
 * stored. Every resize stores the size back into the processor, and a timer refreshes the window
 * from the processor.
 */
#include "window/WavelornAudioProcessorEditor.h"
#include "engine/WavelornAudioProcessor.h"

namespace verindal
{
// The grip resizes the editor through the constrainer the editor installs, so dragging it keeps
// the same limits and fixed ratio.
QX_ResizableCornerComponent::QX_ResizableCornerComponent (juce::Component* componentToResize,
                                                          juce::ComponentBoundsConstrainer* sizeRule)
    : juce::ResizableCornerComponent (componentToResize, sizeRule)
{
}

QX_ResizableCornerComponent::~QX_ResizableCornerComponent() = default;

// The editor starts the grip at alpha 0, so it shows only while the pointer is over it.
void QX_ResizableCornerComponent::mouseEnter (const juce::MouseEvent&)
{
    if (getAlpha() != 1.0f)
        setAlpha (1.0f);
}

void QX_ResizableCornerComponent::mouseExit (const juce::MouseEvent&)
{
    if (getAlpha() != 0.0f)
        setAlpha (0.0f);
}

void QX_ResizableCornerComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    // Keeps the editor's position and puts back defaultWidth x defaultHeight, which the editor
    // sets to 1245 x 441.
    if (auto* parent = getParentComponent())
        parent->setBounds (parent->getX(), parent->getY(), defaultWidth, defaultHeight);
}
} // namespace verindal

//==============================================================================
juce::Point<int> WavelornAudioProcessorEditor::clampFirstSize (int width, int height) noexcept
{
    // Each axis is held on its own: 100000 x 3 becomes 2490 x 294, while 1000 x 500 stays as it
    // is, off the ratio.
    return { juce::jlimit (minimumWidth, maximumWidth, width), juce::jlimit (minimumHeight, maximumHeight, height) };
}

WavelornAudioProcessorEditor::WavelornAudioProcessorEditor (WavelornAudioProcessor& ownerProcessor)
    : AudioProcessorEditor (ownerProcessor),
      processorRef (ownerProcessor)
{
    pluginWindow = std::make_unique<verindal::QX_Plugin_Window> (processorRef);
    addAndMakeVisible (*pluginWindow);
    // The window keeps this design size; resized scales it with a transform and never resizes it.
    pluginWindow->setBounds (0, 0, designWidth, designHeight);

    resizeCorner = std::make_unique<verindal::QX_ResizableCornerComponent> (this, &sizeConstrainer);
    resizeCorner->defaultWidth = defaultWidth;
    resizeCorner->defaultHeight = defaultHeight;
    addAndMakeVisible (*resizeCorner);
    resizeCorner->setAlpha (0.0f);

    // The first size is applied before the limits exist, so an off-ratio saved size (the
    // settings' default 960 x 540) opens as it is; only sizes beyond the limits are held.
    const auto& settings = *processorRef.pluginSettings;
    const auto stored = processorRef.lastEditorSize.load();
    const auto first = settings.guiSizeSaved ? clampFirstSize (settings.savedWidth, settings.savedHeight)
                                             : clampFirstSize (stored.width, stored.height);
    setSize (first.x, first.y);

    sizeConstrainer.setSizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    sizeConstrainer.setFixedAspectRatio (aspectRatio);
    setConstrainer (&sizeConstrainer);

    startTimer (tickMs);
}

WavelornAudioProcessorEditor::~WavelornAudioProcessorEditor()
{
    if (processorRef.pluginSettings->guiSizeSaved)
        (void) saveSizeToSettingsFile();  // nothing left to tell: the editor is closing

    setLookAndFeel (nullptr);
    resizeCorner.reset();
    pluginWindow.reset();
}

bool WavelornAudioProcessorEditor::saveSizeToSettingsFile()
{
    return processorRef.pluginSettings->saveSizeToFile (getWidth(), getHeight());
}

void WavelornAudioProcessorEditor::paint (juce::Graphics&)
{
}

void WavelornAudioProcessorEditor::resized()
{
    // Only the width sets the scale: half the design width gives 0.5, and the constrainer's fixed
    // ratio keeps the height in step.
    const auto scale = (float) getWidth() / (float) designWidth;
    if (pluginWindow != nullptr)
        pluginWindow->setTransform (juce::AffineTransform::scale (scale));

    if (resizeCorner != nullptr)
        resizeCorner->setBounds (getWidth() - cornerSize, getHeight() - cornerSize, cornerSize, cornerSize);

    // Every size reached, whether by the grip, the host or the constructor's setSize, is stored
    // for the next editor to read back when the settings keep no size.
    processorRef.lastEditorSize.store ({ getWidth(), getHeight() });
}

void WavelornAudioProcessorEditor::timerCallback()
{
    pluginWindow->refreshFromProcessor();
}

void WavelornAudioProcessorEditor::parentHierarchyChanged()
{
    // A host's wrapper deletes the editor first and its window afterwards, and the host may
    // have destroyed the window around it before either: the guard stays with the window.
    verindal::PluginXErrorGuard::holdUntilDeleted (*getTopLevelComponent());
}
