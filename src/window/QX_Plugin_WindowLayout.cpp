/*
 * Positions every control of the plugin window whenever it is resized. The preset menu is centred
 * at the top, and the square icon buttons are chained outward from its edges, each one placed
 * against the previous one. The background is sized to its image rather than to the window.
 * Displays, knobs, lamps and switches on the panel take their positions from the panel table,
 * found by each control's name through placeOf. layOutBottomRow then chains the caption and knob
 * pairs inward from both ends of a strip 56 px above the bottom edge.
 */
#include "window/QX_Plugin_Window.h"
#include "window/PanelLayout.h"
#include "engine/WavelornAudioProcessor.h"

namespace verindal
{
namespace
{
/** A control's fixed place on the panel, from the table the artwork is drawn from. */
juce::Rectangle<int> placeOf (const juce::Component& control)
{
    // The lookup key is the component's name, so every control placed here needs a name that
    // matches a table entry. A miss asserts in debug builds and yields an empty rectangle
    // otherwise.
    const auto* item = panel::find (control.getName().toRawUTF8());
    jassert (item != nullptr);
    return item != nullptr ? juce::Rectangle<int> (item->x, item->y, item->width, item->height) : juce::Rectangle<int>();
}
} // namespace

void QX_Plugin_Window::resized()
{
    const auto width = getWidth();

    aboutOverlay.setBounds (getLocalBounds());

    if (logoDrawable != nullptr)
    {
        // The logo is drawn at 24% of its natural size, and a drawable with no extent is skipped
        // so that no degenerate transform is set.
        const auto logoWidth = 0.24f * (float) logoDrawable->getWidth();
        const auto logoHeight = 0.24f * (float) logoDrawable->getHeight();
        if (logoWidth > 0.0f && logoHeight > 0.0f)
            logoDrawable->setTransformToFit ({ 24.0f, 24.0f, logoWidth, logoHeight }, juce::RectanglePlacement::centred);
    }

    logoMenu.setBounds (24, 24, 206, 60);

    // The menu is 450 wide, so subtracting 225 centres it. For example, a width of 1200 gives x =
    // 375.
    presetMenu.setBounds ((int) ((float) width * 0.5f - 225.0f), 16, 450, 54);
    const auto menu = presetMenu.getBounds();
    // Each icon button is an s-by-s square, here 54. Next, save and delete chain rightward from
    // the menu's right edge. Reset, random and HQ step left from prev, one button width at a time.
    // With the menu at 375, prev sits at 321, reset at 267, rand at 213 and hq at 159.
    const auto s = menu.getHeight();

    prevButton->laf.font = pluginLookAndFeel::icon (36.0f);
    prevButton->setBounds (menu.getX() - s, menu.getY(), s, s);
    nextButton->laf.font = pluginLookAndFeel::icon (36.0f);
    nextButton->setBounds (menu.getRight(), menu.getY(), s, s);
    saveButton->laf.font = pluginLookAndFeel::icon (28.0f);
    saveButton->setBounds (nextButton->getRight(), menu.getY(), s, s);
    delButton->laf.font = pluginLookAndFeel::icon (28.0f);
    delButton->setBounds (saveButton->getRight(), menu.getY(), s, s);
    resetButton->laf.font = pluginLookAndFeel::icon (24.0f);
    resetButton->setBounds (prevButton->getX() - prevButton->getWidth(), menu.getY(), s, s);
    randButton->laf.font = pluginLookAndFeel::icon (24.0f);
    randButton->setBounds (resetButton->getX() - resetButton->getWidth(), menu.getY(), s, s);
    hqButton->laf.font = pluginLookAndFeel::bold (24.0f);
    hqButton->setBounds (randButton->getX() - randButton->getWidth(), menu.getY() - 2, s, s);

    // A disabled feed's bell keeps the bounds it had (none) and stays hidden.
    if (newsBell != nullptr && processorRef.newsfeedProcessor.enabled)
        newsBell->setBounds (delButton->getRight() - 20, 4, 80, 80);

    pluginVersion.setFont (pluginLookAndFeel::regular (20.0f));
    // This is a 500 px wide box whose right edge stops 24 px short of the window's right edge,
    // level with the preset menu.
    pluginVersion.setBounds (width - 524, menu.getY(), 500, menu.getHeight());

    pluginBackground.image = backgroundImage;
    pluginBackground.scale = panel::panelScale;
    pluginBackground.repaint();
    // The bounds follow the image's pixel size, not the window's. toBack keeps it painted beneath
    // every other child.
    pluginBackground.setBounds (0, 0, backgroundImage.getWidth(), backgroundImage.getHeight());
    pluginBackground.toBack();

    // The displays and knobs at their places on the panel, sized by their frames at the
    // panel scale (a strip that failed to decode gets 0 x 0).
    const auto placeStrip = [] (juce::Component& control, int frameWidth, int frameHeight)
    {
        // The position comes from the table, and the size is the frame size times the panel scale,
        // truncated. For example, a 100 x 80 frame at scale 0.5 gives 50 x 40.
        control.setBounds (placeOf (control).withSize ((int) ((float) frameWidth * panel::panelScale),
                                                       (int) ((float) frameHeight * panel::panelScale)));
    };

    for (auto* display : animations)
        placeStrip (*display, display->frameWidth, display->frameHeight);

    for (auto* knob : filmStripKnobs)
        placeStrip (*knob, knob->frameWidth, knob->frameHeight);

    // The lamps, then the switches; the pictures are rescaled to the bounds.
    for (auto* lamp : { chLedButton.get(), echoLedButton.get(), sosLedButton.get(), powerLedButton.get() })
        lamp->setBounds (placeOf (*lamp));

    sosPowerButton->helpFont = pluginLookAndFeel::bold (24.0f);

    for (auto* button : { powerButton.get(), directButton.get(), syncButton.get(), chorusPowerButton.get(),
                          echoPowerButton.get(), sosPowerButton.get(), repeatModeButton.get() })
        button->setBounds (placeOf (*button));

    layOutBottomRow (getHeight() - 56);
}

void QX_Plugin_Window::layOutBottomRow (int rowTop)
{
    // Below the picture: captions and colour knobs chained in from both ends, "FULL
    // STEREO" in the middle, each caption centred on its knob.
    for (auto* caption : { &inputLabel, &outputLabel, &mixLabel, &duckingLabel, &feedbackTrimLabel,
                           &varispeedLabel, &ageLabel, &noiseLabel, &chorusLevelLabel, &reverbLevelLabel })
        caption->setFont (pluginLookAndFeel::regular (20.0f));

    // The references bind to window members, which outlive the loops below. gap is the distance
    // from the previous knob, and captionWidth is the label's width.
    struct Pair
    {
        QX_ResizableLabel& caption;
        QX_ColorKnob& knob;
        int gap, captionWidth;
    };

    inputLabel.setBounds (20, rowTop, 80, 40);
    inputGainKnob->setBounds (inputLabel.getRight() + 8, rowTop, 32, 32);
    const juce::Component* previous = inputGainKnob.get();

    // Left group, left to right: caption, then its knob.
    for (const auto& pair : { Pair { noiseLabel, *noiseKnob, 20, 70 },
                              Pair { chorusLevelLabel, *chorusLevelKnob, 20, 70 },
                              Pair { reverbLevelLabel, *reverbLevelKnob, 20, 70 } })
    {
        // Each caption starts gap px past the previous knob's right edge, and its knob follows 8
        // px after the caption. For example, the input knob ends at 140, so noise sits at 160 and
        // its knob at 238.
        pair.caption.setBounds (previous->getRight() + pair.gap, rowTop, pair.captionWidth, 40);
        pair.knob.setBounds (pair.caption.getRight() + 8, rowTop, 32, 32);
        previous = &pair.knob;
    }

    // The right group is anchored to the output caption, 160 px in from the window's right edge,
    // with its knob 40 px to the left.
    outputLabel.setBounds (getWidth() - 160, rowTop, 100, 40);
    outputGainKnob->setBounds (outputLabel.getX() - 40, rowTop, 32, 32);
    previous = outputGainKnob.get();

    // Right group, right to left: caption, then its knob to the left of it.
    for (const auto& pair : { Pair { mixLabel, *mixKnob, 80, 70 },
                              Pair { duckingLabel, *duckingKnob, 100, 90 },
                              Pair { varispeedLabel, *varispeedKnob, 80, 70 },
                              Pair { feedbackTrimLabel, *feedbackTrimKnob, 80, 70 },
                              Pair { ageLabel, *ageKnob, 80, 70 } })
    {
        // For example, at a width of 1200 the output knob sits at 1000, so mix goes at 920 and its
        // knob at 880.
        pair.caption.setBounds (previous->getX() - pair.gap, rowTop, pair.captionWidth, 40);
        pair.knob.setBounds (pair.caption.getX() - 40, rowTop, 32, 32);
        previous = &pair.knob;
    }

    fullStereoButton->laf.font = pluginLookAndFeel::regular (18.0f);
    // The button is 140 wide, so its right edge lands 4 px left of the window's centre.
    fullStereoButton->setBounds ((int) ((float) getWidth() * 0.5f - 144.0f), rowTop, 140, 32);

    const auto centreOn = [] (juce::Component& caption, const juce::Component& knob)
    {
        // Only y moves, so that the two vertical centres match. A 40 tall label beside a 32 tall
        // knob ends at rowTop + 16 - 20 = rowTop - 4.
        caption.setTopLeftPosition (caption.getX(), knob.getY() + knob.getHeight() / 2 - caption.getHeight() / 2);
    };

    centreOn (inputLabel, *inputGainKnob);
    centreOn (noiseLabel, *noiseKnob);
    centreOn (chorusLevelLabel, *chorusLevelKnob);
    centreOn (reverbLevelLabel, *reverbLevelKnob);
    centreOn (outputLabel, *outputGainKnob);
    centreOn (mixLabel, *mixKnob);
    centreOn (duckingLabel, *duckingKnob);
    centreOn (varispeedLabel, *varispeedKnob);
    centreOn (feedbackTrimLabel, *feedbackTrimKnob);
    centreOn (ageLabel, *ageKnob);
    // The 32 tall button against the 32 tall input knob ends back at rowTop.
    centreOn (*fullStereoButton, *inputGainKnob);
}
} // namespace verindal
