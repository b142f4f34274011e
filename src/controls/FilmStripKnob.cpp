/*
 * Runs the large knob. The constructor fixes the frame size from the strip, and paint picks a
 * frame from the value. The mouse handlers drive a value bubble and a text entry, which
 * createPopupComponents must make first. One repeating timer ties the bubble together: enter,
 * press, drag or wheel starts it, each tick refreshes the bubble text, and stopping it on exit or
 * on opening the entry is what lets the bubble show again. All text goes through KnobTextEntry's
 * conversions.
 */
#include "controls/FilmStripKnob.h"
#include "window/PanelLayout.h"
#include "controls/PanelDrawing.h"

namespace verindal
{
FilmStripKnob::FilmStripKnob (const juce::Image& strip, int numFramesInStrip, juce::AudioProcessorParameter* controlParameter)
    : numFrames (numFramesInStrip),
      filmStrip (strip),
      frameWidth (strip.isValid() && numFramesInStrip > 0 ? strip.getWidth() : 0),
      frameHeight (strip.isValid() ? panel::stripFrameHeight (strip.getHeight(), numFramesInStrip) : 0),
      parameter (dynamic_cast<QX_FloatParameterBase*> (controlParameter))
{
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

    // The menu exists only with a parameter, and it still opens only once the owner sets
    // contextMenuEnabled, which starts false.
    if (controlParameter != nullptr)
    {
        contextMenu = std::make_unique<QX_ControlContextualMenu> (controlParameter);
        addAndMakeVisible (*contextMenu);
    }

    addKeyListener (this);
    setWantsKeyboardFocus (true);
}

FilmStripKnob::~FilmStripKnob()
{
    // Menus still open close before the context menu they may come from is destroyed.
    juce::PopupMenu::dismissAllActiveMenus();
    contextMenu.reset();
    filmStrip = {};
    popupEditor.reset();
    popupDisplay.reset();
    removeKeyListener (this);
}

void FilmStripKnob::createPopupComponents (juce::Component* parent)
{
    popupParent = parent;
    auto& knobLookAndFeel = getLookAndFeel();

    popupDisplay = std::make_unique<KnobPopupDisplayComponent> (*this);
    popupDisplay->font = knobLookAndFeel.getSliderPopupFont (*this);
    popupDisplay->install (*this, knobLookAndFeel.getSliderPopupPlacement (*this), parent);

    // Dropping the old entry first means a repeat call with no parent leaves no entry, rather than
    // one in an earlier parent.
    popupEditor.reset();

    // The entry must live in a component; a knob without a parent has none.
    if (parent != nullptr)
    {
        popupEditor = std::make_unique<KnobPopupEditorComponent> (*parent, *this);
        parent->addChildComponent (*popupEditor);
    }
}

//==============================================================================
bool FilmStripKnob::bubbleFreeToShow() const
{
    // A running timer means the bubble is already shown and refreshing, so the handlers leave it
    // alone; a visible text entry keeps the bubble from showing.
    return popupDisplay != nullptr && ! isTimerRunning() && (popupEditor == nullptr || ! popupEditor->isVisible());
}

juce::String FilmStripKnob::getShownText()
{
    return useCustomText ? customText : getTextFromValue (getValue());
}

void FilmStripKnob::refreshBubble()
{
    popupDisplay->pointAt (*this, getShownText());
}

void FilmStripKnob::mouseEnter (const juce::MouseEvent&)
{
    if (bubbleFreeToShow())
    {
        refreshBubble();
        popupDisplay->setVisible (true);
        // Repeating every 100 ms, timerCallback keeps the bubble text in step with the value until
        // mouseExit stops it.
        startTimer (100);
    }
}

void FilmStripKnob::mouseExit (const juce::MouseEvent&)
{
    if (popupDisplay != nullptr)
    {
        popupDisplay->setVisible (false);
        stopTimer();
    }
}

void FilmStripKnob::mouseDown (const juce::MouseEvent& e)
{
    // A right or ctrl click opens the menu and returns before the slider sees the press, so the
    // value does not move.
    if ((e.mods.isRightButtonDown() || e.mods.isCtrlDown()) && contextMenuEnabled && contextMenu != nullptr)
    {
        if (popupDisplay != nullptr)
            popupDisplay->setVisible (false);

        contextMenu->showMenu();
        return;
    }

    if (e.mods.isLeftButtonDown() && bubbleFreeToShow())
    {
        popupDisplay->setVisible (true);
        startTimer (100);
    }

    juce::Slider::mouseDown (e);
}

void FilmStripKnob::mouseDrag (const juce::MouseEvent& e)
{
    if (bubbleFreeToShow())
    {
        popupDisplay->setVisible (true);
        startTimer (100);
    }

    // A disabled knob still shows the bubble but ignores the drag.
    if (isEnabled())
        juce::Slider::mouseDrag (e);
}

void FilmStripKnob::mouseUp (const juce::MouseEvent& e)
{
    // Runs only when no timer is already running, for example when the press did not start one;
    // the first refresh then comes after 300 ms.
    if (bubbleFreeToShow())
        startTimer (300);

    juce::Slider::mouseUp (e);
}

void FilmStripKnob::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Shift opens the entry whatever the enabled state; other double-clicks reach the slider's own
    // handling only when it is enabled.
    if (e.mods.isShiftDown())
        openTextEntry();
    else if (isEnabled())
        juce::Slider::mouseDoubleClick (e);
}

void FilmStripKnob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (bubbleFreeToShow())
    {
        popupDisplay->setVisible (true);
        startTimer (100);
    }

    juce::Slider::mouseWheelMove (e, wheel);
}

void FilmStripKnob::openTextEntry()
{
    if (popupDisplay != nullptr)
    {
        popupDisplay->setVisible (false);
        // Stopping the timer keeps timerCallback from hiding the entry that is about to open.
        stopTimer();
    }

    if (popupEditor != nullptr)
        popupEditor->open (getShownText());
}

void FilmStripKnob::timerCallback()
{
    if (popupDisplay != nullptr)
    {
        refreshBubble();

        if (popupEditor != nullptr && popupEditor->isVisible())
            popupEditor->setVisible (false);
    }
}

void FilmStripKnob::valueChanged()
{
    // Any value change, whether from a drag, the host or a commit, closes an open entry so that it
    // does not keep showing an older value.
    if (popupEditor != nullptr && popupEditor->isVisible())
        popupEditor->setVisible (false);
}

void FilmStripKnob::lookAndFeelChanged()
{
    if (contextMenu != nullptr)
        contextMenu->setLookAndFeel (&getLookAndFeel());
}

//==============================================================================
int FilmStripKnob::getCurrentFrame()
{
    // valueToProportionOfLength takes the slider's range and skew into account: for example, a
    // linear range of 0..10 at value 5 gives 0.5, which panel::frameFor turns into a frame index
    // for numFrames.
    return panel::frameFor ((float) valueToProportionOfLength (getValue()), numFrames);
}

void FilmStripKnob::paint (juce::Graphics& g)
{
    verindal::panelDrawing::drawFilmStripFrame (g, filmStrip, frameWidth, frameHeight, getCurrentFrame(),
                                                getWidth(), getHeight());
}

double FilmStripKnob::getValueFromText (const juce::String& text)
{
    // Routed through KnobTextEntry so that the bubble, the entry and its commit all parse and
    // format alike.
    return KnobTextEntry::valueFromText (*this, parameter, text);
}

juce::String FilmStripKnob::getTextFromValue (double value)
{
    return KnobTextEntry::textFromValue (*this, parameter, value);
}
} // namespace verindal
