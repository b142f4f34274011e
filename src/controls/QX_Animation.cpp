/*
 * Draws a value as one film-strip frame. The constructor fixes the frame size once from the image
 * and the frame count, and each paint picks the frame from the value's proportion of the slider's
 * range.
 */
#include "controls/QX_Animation.h"
#include "window/PanelLayout.h"
#include "controls/PanelDrawing.h"

QX_Animation::QX_Animation (const juce::Image& strip, int numFramesInStrip)
    : numFrames (numFramesInStrip),
      filmStrip (strip),
      frameWidth (strip.isValid() && numFramesInStrip > 0 ? strip.getWidth() : 0),
      frameHeight (strip.isValid() ? verindal::panel::stripFrameHeight (strip.getHeight(), numFramesInStrip) : 0)
{
    // Listening to its own keys with a handler that returns false passes every key on.
    addKeyListener (this);
    setWantsKeyboardFocus (true);
}

QX_Animation::~QX_Animation()
{
    removeKeyListener (this);
    filmStrip = {};
}

int QX_Animation::getCurrentFrame()
{
    return verindal::panel::frameFor ((float) valueToProportionOfLength (getValue()), numFrames);
}

void QX_Animation::paint (juce::Graphics& g)
{
    verindal::panelDrawing::drawFilmStripFrame (g, filmStrip, frameWidth, frameHeight, getCurrentFrame(),
                                                getWidth(), getHeight());
}
