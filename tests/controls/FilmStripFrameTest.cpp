/*
 * Tests which frame the film-strip controls paint. numberedStrip fills frame k with grey level k,
 * and paintedFrame paints a control and reads its centre, so every painted pixel names a frame.
 * The first test checks fixed values and then each frame at the value panel::frameValue gives it.
 * The second checks that missing images or frame counts below one paint nothing. The third checks
 * that mouse gestures leave the display's value alone.
 */
#include <map>
#include <gtest/gtest.h>
#include "controls/FilmStripKnob.h"
#include "controls/QX_Animation.h"
#include "window/PanelLayout.h"

namespace
{
/** A strip whose frame k is filled with grey level k, so a painted pixel names its frame. */
juce::Image numberedStrip (int frames, int frameSize = 4)
{
    // Frames are stacked top to bottom, each frameSize square; an opaque RGB image keeps the grey
    // levels distinct for up to 256 frames.
    juce::Image strip (juce::Image::RGB, frameSize, frames * frameSize, true);
    juce::Graphics g (strip);

    for (int k = 0; k < frames; ++k)
    {
        g.setColour (juce::Colour ((juce::uint8) k, (juce::uint8) k, (juce::uint8) k));
        g.fillRect (0, k * frameSize, frameSize, frameSize);
    }

    return strip;
}

/** The frame a control paints: the grey level at its centre, -1 when nothing is drawn. */
int paintedFrame (juce::Slider& control)
{
    control.setSize (8, 8);
    // The image starts fully transparent, so alpha 0 at the centre means nothing was drawn; the
    // red channel of a grey pixel is its frame number.
    juce::Image image (juce::Image::ARGB, 8, 8, true);
    juce::Graphics g (image);
    control.paint (g);
    const auto pixel = image.getPixelAt (4, 4);
    return pixel.getAlpha() == 0 ? -1 : (int) pixel.getRed();
}

struct FrameCase
{
    const char* control;
    double value;
    int expectedFrame;
};
} // namespace

TEST (FilmStripFrames, EveryStripShowsTheFrameItsArtworkDrawsForTheValue)
{
    // The panel's four strips, set up with the window's ranges.
    verindal::FilmStripKnob largeKnob (numberedStrip (128), 128, nullptr);
    largeKnob.setRange (0.0, 1.0, 0.0);
    verindal::FilmStripKnob echoModeKnob (numberedStrip (6), 6, nullptr);
    echoModeKnob.setRange (0.0, 1.0, 0.2);
    QX_Animation meter (numberedStrip (11), 11);
    meter.setRange (-30.0, 2.0, 0.1);
    QX_Animation lamps (numberedStrip (8), 8);
    lamps.setRange (0.0, 7.0, 1.0 / 7.0);

    const std::map<std::string, juce::Slider*> controls {
        { "large", &largeKnob }, { "echoMode", &echoModeKnob }, { "meter", &meter }, { "lamps", &lamps }
    };

    // The lamps show 4 x chorus + 2 x echo + S-on-S.
    const auto lampValue = [] (bool chorus, bool echo, bool sos) { return 4.0 * chorus + 2.0 * echo + sos; };

    // These cases fit proportion x (frames - 1) rounded down. For the large knob, 0.5 x 127 = 63.5
    // gives 63 and 0.999 x 127 gives 126. For the meter, -26 is 4/32 of its range, and 0.125 x 10
    // = 1.25 gives 1. For the lamps, 3.5 snaps to a 1/7 step near 3.5 and falls to 3.
    const FrameCase cases[] {
        { "large", 0.0, 0 }, { "large", 0.5, 63 }, { "large", 1.0, 127 },
        { "large", 0.999, 126 },                 // the last frame only at the very top
        { "large", 100.0 / 127.0, 100 },         // where the artwork drew frame 100
        { "echoMode", 0.0, 0 }, { "echoMode", 0.2, 1 }, { "echoMode", 0.4, 2 },
        { "echoMode", 0.5, 3 },                  // snaps to the nearest step, 0.6
        { "echoMode", 0.6, 3 }, { "echoMode", 0.8, 4 }, { "echoMode", 1.0, 5 },
        { "meter", -30.0, 0 }, { "meter", -27.0, 0 }, { "meter", -26.0, 1 }, { "meter", -14.0, 5 },
        { "meter", 2.0, 10 }, { "meter", -60.0, 0 },  // the tick's floor, clamped by the range
        { "lamps", lampValue (false, false, false), 0 }, { "lamps", lampValue (false, false, true), 1 },
        { "lamps", lampValue (false, true, false), 2 },  { "lamps", lampValue (false, true, true), 3 },
        { "lamps", lampValue (true, false, false), 4 },  { "lamps", lampValue (true, false, true), 5 },
        { "lamps", lampValue (true, true, false), 6 },   { "lamps", lampValue (true, true, true), 7 },
        { "lamps", 3.5, 3 },                     // 0.5 of the range lands between lamp states
    };

    for (const auto& c : cases)
    {
        auto& control = *controls.at (c.control);
        control.setValue (c.value, juce::dontSendNotification);

        EXPECT_EQ (paintedFrame (control), c.expectedFrame) << c.control << " " << c.value;
    }

    // Every frame the artwork draws is shown at the value it was drawn for.
    const std::pair<juce::Slider*, int> strips[] { { &largeKnob, 128 }, { &echoModeKnob, 6 }, { &meter, 11 }, { &lamps, 8 } };

    // Each frame k is set through its proportion, mapped into the control's own range, so every
    // range and step setting above is exercised.
    for (const auto& [control, frames] : strips)
        for (int k = 0; k < frames; ++k)
        {
            const auto proportion = (double) verindal::panel::frameValue (k, frames);
            control->setValue (control->proportionOfLengthToValue (proportion), juce::dontSendNotification);
            EXPECT_EQ (paintedFrame (*control), k) << frames << " frames";
        }
}

// Zero or negative frame counts and an empty image must all leave the 8 x 8 canvas transparent,
// even at the range's maximum.
TEST (FilmStripFrames, EmptyStripsAndFrameCountsBelowOneDrawNothing)
{
    const auto strip = numberedStrip (8);

    verindal::FilmStripKnob noFramesKnob (strip, 0, nullptr);
    verindal::FilmStripKnob negativeFramesKnob (strip, -3, nullptr);
    verindal::FilmStripKnob undecodedKnob (juce::Image(), 128, nullptr);
    QX_Animation noFramesDisplay (strip, 0);
    QX_Animation undecodedDisplay (juce::Image(), 11);

    for (juce::Slider* control : std::initializer_list<juce::Slider*> { &noFramesKnob, &negativeFramesKnob, &undecodedKnob,
                                                                         &noFramesDisplay, &undecodedDisplay })
    {
        control->setValue (control->getMaximum(), juce::dontSendNotification);
        EXPECT_EQ (paintedFrame (*control), -1);
    }

    // An empty image gives zero-sized frames while the frame count it was given stays.
    EXPECT_EQ (undecodedKnob.frameWidth, 0);
    EXPECT_EQ (undecodedKnob.frameHeight, 0);
    EXPECT_EQ (undecodedKnob.numFrames, 128);  // keeps its frame count
}

// The meter is given a vertical-drag rotary style, under which a plain slider's value follows an
// upward drag or the wheel.
TEST (FilmStripFrames, TheDisplayIgnoresEveryMouseGesture)
{
    QX_Animation meter (numberedStrip (11), 11);
    meter.setRange (-30.0, 2.0, 0.1);
    meter.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    meter.setValue (-10.0, juce::dontSendNotification);
    meter.setSize (100, 100);

    const auto now = juce::Time::getCurrentTime();
    const auto at = [&] (float y, juce::ModifierKeys mods)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 50.0f, y }, mods, 1.0f, 0.0f, 0.0f,
                                 0.0f, 0.0f, &meter, &meter, now, { 50.0f, 50.0f }, now, 1, true);
    };

    // A press at the centre, a drag to the top edge, a release and one wheel step are all sent
    // directly; the value must stay at -10.
    meter.mouseDown (at (50.0f, juce::ModifierKeys::leftButtonModifier));
    meter.mouseDrag (at (0.0f, juce::ModifierKeys::leftButtonModifier));
    meter.mouseUp (at (0.0f, {}));
    meter.mouseWheelMove (at (50.0f, {}), juce::MouseWheelDetails { 0.0f, 1.0f, false, false, false });
    EXPECT_DOUBLE_EQ (meter.getValue(), -10.0);
}
