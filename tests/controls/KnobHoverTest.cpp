#include <gtest/gtest.h>
#include "controls/FilmStripKnob.h"
#include "controls/QX_ColorKnob.h"
#include "engine/WavelornAudioProcessor.h"
#include "support/Display.h"
#include "support/MessageLoop.h"
#include "support/MouseEvents.h"

using wavelorn::test::Mouse;
using wavelorn::test::runMessageLoop;

TEST (KnobHover, TheValueBubbleShowsTheParametersTextAboveTheKnobWhileHovered)
{
    WavelornAudioProcessor processor;
    juce::Component window;
    window.setSize (2264, 802);
    verindal::FilmStripKnob knob (juce::Image(), 128, processor.getParameterAt (WavelornAudioProcessor::echoVolumeIndex));
    window.addAndMakeVisible (knob);
    knob.setRange (0.0, 1.0, 0.0);
    knob.setBounds (1296, 333, 99, 95);
    knob.createPopupComponents (&window);
    knob.setValue (0.25, juce::dontSendNotification);

    Mouse::enter (knob);
    auto& bubble = *knob.popupDisplay;
    ASSERT_TRUE (bubble.isVisible());
    EXPECT_EQ (bubble.getParentComponent(), &window);
    EXPECT_EQ (bubble.text, "25.0 %");

    // While the value moves (host automation through the tick) the bubble follows it.
    knob.setValue (0.75, juce::dontSendNotification);
    runMessageLoop (250);
    EXPECT_EQ (bubble.text, "75.0 %");

    // With Sync on, the echo-rate knob shows the note division instead.
    knob.useCustomText = true;
    knob.customText = "1/8";
    runMessageLoop (250);
    EXPECT_EQ (bubble.text, "1/8");

    Mouse::exit (knob);
    EXPECT_FALSE (bubble.isVisible());
    EXPECT_FALSE (knob.isTimerRunning());
}

TEST (KnobHover, AColourKnobAsksForItsValueCaptionAfterTheHoverDelayAndDropsItOnLeaving)
{
    WavelornAudioProcessor processor;
    verindal::QX_ColorKnob knob (juce::Colour (0xff171819), juce::Colour (0xffe1dfde),
                                 processor.getParameterAt (WavelornAudioProcessor::mixIndex));
    knob.setSize (32, 32);

    Mouse::enter (knob);
    EXPECT_FALSE (knob.showValue);
    runMessageLoop (450);
    EXPECT_TRUE (knob.showValue);

    Mouse::exit (knob);
    EXPECT_FALSE (knob.showValue);  // at once

    // Leaving within the delay shows nothing.
    Mouse::enter (knob);
    runMessageLoop (100);
    Mouse::exit (knob);
    runMessageLoop (400);
    EXPECT_FALSE (knob.showValue);

    // A change the window reports (it raises the flag and restarts the timer) ends 300 ms
    // later when no button is down on the knob.
    knob.showValue = true;
    knob.startTimer (300);
    runMessageLoop (450);
    EXPECT_FALSE (knob.showValue);
}

// A drag that pauses keeps the value in the caption until the button is let go. Whether a
// button is down on the knob is JUCE's mouse source's to say, so the drag goes through the
// window's peer, with the buttons given explicitly, as the host's window delivers it.
TEST (KnobHover, AColourKnobHeldStillInADragKeepsShowingItsValueUntilTheRelease)
{
    wavelorn::test::requireDisplay();
    WavelornAudioProcessor processor;
    verindal::QX_ColorKnob knob (juce::Colour (0xff171819), juce::Colour (0xffe1dfde),
                                 processor.getParameterAt (WavelornAudioProcessor::mixIndex));
    knob.setRange (0.0, 1.0, 0.0);
    knob.setValue (0.5, juce::dontSendNotification);

    // The window's part: a drag start and every change show the value for 300 ms.
    struct CaptionOnChange : juce::Slider::Listener
    {
        explicit CaptionOnChange (verindal::QX_ColorKnob& k) : shown (k) {}
        void sliderValueChanged (juce::Slider*) override { show(); }
        void sliderDragStarted (juce::Slider*) override { show(); }
        void show() { shown.showValue = true; shown.startTimer (300); }
        verindal::QX_ColorKnob& shown;
    } captionOnChange (knob);
    knob.addListener (&captionOnChange);

    // On the screen away from the real pointer, so that only these events move the mouse.
    juce::Component window;
    window.addAndMakeVisible (knob);
    knob.setBounds (40, 40, 60, 60);
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    juce::Rectangle<int> bounds (screen.getX(), screen.getY(), 200, 160);
    if (bounds.expanded (50).contains (juce::Desktop::getMousePosition()))
        bounds.setPosition (screen.getRight() - 200, screen.getBottom() - 160);
    window.setBounds (bounds);
    window.addToDesktop (0);
    window.setVisible (true);
    runMessageLoop (50);
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);

    auto time = juce::Time::currentTimeMillis();
    const auto mouseAt = [&] (juce::Point<float> position, juce::ModifierKeys buttons)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, buttons,
                                juce::MouseInputSource::defaultPressure, 0.0f, time += 20);
    };
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier), none;
    const auto centre = knob.getBounds().getCentre().toFloat();
    const juce::Point<float> outside (170.0f, 130.0f);

    struct Pause { const char* what; juce::Point<float> heldAt; bool valueAfterRelease; };
    const Pause pauses[] = {
        { "on the knob", centre.translated (0.0f, -8.0f), true },  // still hovered after the release
        { "beside it", { 150.0f, 20.0f }, false },                  // the release is also leaving
    };

    for (const auto& pause : pauses)
    {
        SCOPED_TRACE (pause.what);
        mouseAt (outside, none);
        knob.setValue (0.5, juce::dontSendNotification);
        knob.showValue = false;

        mouseAt (centre, none);
        mouseAt (centre, left);
        mouseAt (pause.heldAt, left);
        EXPECT_GT (knob.getValue(), 0.5) << "dragged up";
        EXPECT_TRUE (knob.showValue);

        runMessageLoop (500);
        EXPECT_TRUE (knob.isMouseButtonDown());
        EXPECT_TRUE (knob.showValue) << "held still past the delay";

        mouseAt (pause.heldAt, none);
        EXPECT_EQ (knob.showValue, pause.valueAfterRelease) << "at the release";
        runMessageLoop (500);
        EXPECT_EQ (knob.showValue, pause.valueAfterRelease) << "after the delay";

        mouseAt (outside, none);
        EXPECT_FALSE (knob.showValue) << "the pointer left";
    }

    knob.removeListener (&captionOnChange);
}
