#pragma once
#include <memory>
#include <juce_audio_processors/juce_audio_processors.h>

#include "window/PanelLayout.h"
#include "window/PluginXErrorGuard.h"
#include "window/QX_Plugin_Window.h"

class WavelornAudioProcessor;

namespace verindal
{
/** The editor's resize grip: invisible until the pointer is over it; a double-click puts
    the editor back to its default size. */
class QX_ResizableCornerComponent : public juce::ResizableCornerComponent
{
public:
    QX_ResizableCornerComponent (juce::Component* componentToResize, juce::ComponentBoundsConstrainer* sizeRule);
    ~QX_ResizableCornerComponent() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    int defaultWidth = 400;
    int defaultHeight = 300;
};
} // namespace verindal

/**
    The plug-in's editor: a frame that shows the main window, laid out at 2264 x 802 design
    units, scaled as a whole to the editor's width. It keeps the window between 830 x 294 and
    2490 x 882 at one aspect ratio, remembers its size in the processor (for the host state)
    and, when asked, in the settings file, and drives the window's 50 ms tick.

    Its first base keeps the X errors of the plug-in's own connection away from the host
    from before the editor's construction until after its last base is gone; the component
    that owns its native window holds one more until that window is gone.
*/
class WavelornAudioProcessorEditor : private verindal::PluginXErrorGuard,
                                     public juce::AudioProcessorEditor,
                                     public juce::Timer
{
public:
    explicit WavelornAudioProcessorEditor (WavelornAudioProcessor& processor);
    ~WavelornAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void parentHierarchyChanged() override;

    static constexpr int designWidth = verindal::panel::designWidth, designHeight = verindal::panel::designHeight;
    static constexpr int minimumWidth = 830, minimumHeight = 294;
    static constexpr int maximumWidth = 2490, maximumHeight = 882;
    static constexpr int defaultWidth = 1245, defaultHeight = 441;
    /** 830 / 294 in single precision, used as a double. */
    static constexpr double aspectRatio = (double) (830.0f / 294.0f);
    static constexpr int tickMs = 50;

    /** A stored size held to the limits: a hostile or corrupt state or settings file must
        not open a window of 0 x 0 or 100000 x 3. Sizes inside the limits stay as they are,
        off the ratio or not. */
    static juce::Point<int> clampFirstSize (int width, int height) noexcept;

    WavelornAudioProcessor& processorRef;
    std::unique_ptr<verindal::QX_Plugin_Window> pluginWindow;
    std::unique_ptr<verindal::QX_ResizableCornerComponent> resizeCorner;
    juce::ComponentBoundsConstrainer sizeConstrainer;
    int cornerSize = 20;

    /** Writes the editor's size into the settings file, keeping everything else in it;
        false when the file could not be written. */
    bool saveSizeToSettingsFile();

private:

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WavelornAudioProcessorEditor)
};
