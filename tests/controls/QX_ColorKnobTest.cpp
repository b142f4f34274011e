#include <cmath>
#include <gtest/gtest.h>

#include "controls/QX_ColorKnob.h"
#include "engine/WavelornAudioProcessor.h"

namespace
{
// Far apart in every channel, so a pixel can only match the colour it was painted in.
const juce::Colour knobBackground (0xff2050a0);
const juce::Colour knobFill (0xffe0c040);
const juce::Colour darkenedBackground (0xff163972);  // each channel x 0.71428573, truncated
const juce::Colour unpainted (0x00000000);

/** What a style paints: the ring between the inner disc and the edge, the inner disc away
    from the pointer, and whether the pointer bar shows. */
struct KnobStyleLook
{
    int style;
    juce::Colour rim, inside;
    bool pointer;
};

const KnobStyleLook knobStyleLooks[] = {
    { 0, knobBackground, knobFill, false },  // the growing disc covers the inside at 0.6
    { 1, knobBackground, darkenedBackground, true },
    { 2, knobFill, knobBackground, true },
    { 3, knobBackground, knobBackground, false },
};

bool paintedIn (juce::Colour pixel, juce::Colour expected)
{
    const auto near = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= 2; };
    return near (pixel.getAlpha(), expected.getAlpha()) && near (pixel.getRed(), expected.getRed())
        && near (pixel.getGreen(), expected.getGreen()) && near (pixel.getBlue(), expected.getBlue());
}
} // namespace

TEST (QX_ColorKnob, EachStylePaintsItsRimInsideAndPointerInTheKnobsColours)
{
    WavelornAudioProcessor processor;
    verindal::QX_ColorKnob knob (knobBackground, knobFill, processor.getParameterAt (WavelornAudioProcessor::mixIndex));
    knob.setRange (0.0, 1.0);
    knob.setValue (0.6, juce::dontSendNotification);
    knob.setSize (100, 100);

    // The inner disc spans 86.5 %: the ring is 6.75 pixels wide, sampled at its middle. The
    // pointer at 0.6 leans right of 12 o'clock; the ring is sampled left, right and below it.
    const juce::Point<int> rim[] = { { 3, 50 }, { 96, 50 }, { 50, 96 } };
    const juce::Point<int> inside[] = { { 30, 50 }, { 50, 70 } };
    const auto angle = juce::MathConstants<double>::pi * (1.2 + 0.6 * 1.6);
    const juce::Point<int> alongPointer { (int) std::lround (50.0 + 24.0 * std::sin (angle)),
                                          (int) std::lround (50.0 - 24.0 * std::cos (angle)) };
    const juce::Point<int> outsideCorner { 2, 2 };

    for (const auto& look : knobStyleLooks)
    {
        SCOPED_TRACE ("style " + juce::String (look.style));
        knob.knobLookAndFeel.knobStyle = look.style;
        const auto image = knob.createComponentSnapshot (knob.getLocalBounds(), true, 1.0f);

        for (const auto point : rim)
            EXPECT_TRUE (paintedIn (image.getPixelAt (point.x, point.y), look.rim))
                << "rim at " << point.toString() << ": " << image.getPixelAt (point.x, point.y).toDisplayString (true);

        for (const auto point : inside)
            EXPECT_TRUE (paintedIn (image.getPixelAt (point.x, point.y), look.inside))
                << "inside at " << point.toString() << ": " << image.getPixelAt (point.x, point.y).toDisplayString (true);

        // The bar is the fill at alpha 0xe6 over the inner disc.
        const auto bar = look.pointer ? look.inside.overlaidWith (knobFill.withAlpha ((juce::uint8) 0xe6)) : look.inside;
        EXPECT_TRUE (paintedIn (image.getPixelAt (alongPointer.x, alongPointer.y), bar))
            << "pointer at " << alongPointer.toString() << ": " << image.getPixelAt (alongPointer.x, alongPointer.y).toDisplayString (true);

        EXPECT_TRUE (paintedIn (image.getPixelAt (outsideCorner.x, outsideCorner.y), unpainted)) << "outside the disc";
    }
}
