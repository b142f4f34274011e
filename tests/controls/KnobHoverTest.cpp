#include <gtest/gtest.h>
#include "controls/FilmStripKnob.h"
#include "controls/QX_ColorKnob.h"
#include "engine/WavelornAudioProcessor.h"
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
