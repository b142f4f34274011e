/*
 * Draws a knob as coloured discs and a pointer, through its own nested look-and-feel, which also
 * styles its bubble, text entry and menus using the shared panelDrawing functions. The constructor
 * seeds that look-and-feel's colours, sets the two knob colours and installs it; setThemeColours
 * can overwrite the popup colours later. A mouseOver flag, a showValue flag and a 300 ms timer
 * track hovering. A right click opens the parameter's context menu, shift + double-click opens the
 * text entry, and text conversions go through KnobTextEntry.
 */
#include "controls/QX_ColorKnob.h"
#include "controls/EmbeddedFonts.h"
#include "controls/PanelDrawing.h"

namespace verindal
{
//==============================================================================
void QX_ColorKnob::QX_ColorKnobLAF::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    panelDrawing::fillTextEntryBackground (g, width, height, editor);
}

void QX_ColorKnob::QX_ColorKnobLAF::drawBubble (juce::Graphics& g, juce::BubbleComponent& bubble,
                                                const juce::Point<float>&, const juce::Rectangle<float>& body)
{
    // The arrow's tip position is ignored, so the bubble is drawn as a plain body.
    panelDrawing::drawBubbleBody (g, bubble, body);
}

void QX_ColorKnob::QX_ColorKnobLAF::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    panelDrawing::drawMenuBackground (g, width, height, findColour (juce::PopupMenu::backgroundColourId));
}

void QX_ColorKnob::QX_ColorKnobLAF::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                       bool isSeparator, bool isActive, bool isHighlighted,
                                                       bool isTicked, bool hasSubMenu, const juce::String& text,
                                                       const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                                       const juce::Colour* textColour)
{
    if (isSeparator)
    {
        panelDrawing::drawMenuSeparator (g, area);
        return;
    }

    // A per-item colour wins over the menu's text colour; highlighted items use the highlighted
    // text colour instead.
    const auto colour = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);
    auto r = area.reduced (1);

    if (isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (colour);
    }

    // setOpacity applies to the colour already chosen, so inactive items draw at 30% of it.
    if (! isActive)
        g.setOpacity (0.3f);

    // getPopupMenuFont is 34 units high, so on rows under about 44 units menuItemFont caps it at
    // the row height / 1.3.
    const auto font = panelDrawing::menuItemFont (getPopupMenuFont(), area.getHeight());
    // The icon column is 1.25 × the row height, capped at the row width: a row 30 high and 200
    // wide gives 37 (30 × 5 / 4 in integers).
    const auto iconWidth = juce::jmin (r.getWidth(), r.getHeight() * 5 / 4);
    // The icon box sits 4 units in from the item's corner and is 6 smaller than the column and the
    // row; jmax keeps it from going negative.
    panelDrawing::drawMenuItemIcon (g, { (float) area.getX() + 4.0f, (float) area.getY() + 4.0f,
                                         (float) (juce::jmax (iconWidth, 6) - 6), (float) (juce::jmax (r.getHeight(), 6) - 6) },
                                    icon, isTicked);

    auto textArea = r.withTrimmedLeft (iconWidth);

    if (hasSubMenu)
    {
        // The arrow is 0.6 × the font ascent high and 0.6 × that wide, placed at the right. Its
        // reserved width comes off the text area, so the text stops before the arrow.
        const auto arrowH = 0.6f * font.getAscent();
        const auto arrowW = juce::jmin (textArea.getWidth(), (int) arrowH);
        const auto x = (float) (textArea.getRight() - arrowW);
        const auto centreY = (float) textArea.getCentreY();

        juce::Path arrow;
        arrow.addTriangle (x, centreY - arrowH * 0.5f, x, centreY + arrowH * 0.5f, x + 0.6f * arrowH, centreY);
        g.fillPath (arrow);
        textArea.removeFromRight (arrowW);
    }

    panelDrawing::drawMenuItemText (g, textArea, font, text, shortcutKeyText);
}

juce::Font QX_ColorKnob::QX_ColorKnobLAF::getPopupMenuFont()
{
    // A fixed 34-unit font in the default typeface, not an embedded one; menuItemFont then fits it
    // to each row.
    return juce::Font (34.0f);
}

juce::Component* QX_ColorKnob::QX_ColorKnobLAF::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    return panelDrawing::menuParentFor (options);
}

void QX_ColorKnob::QX_ColorKnobLAF::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                      float proportion, float startAngle, float endAngle,
                                                      juce::Slider& slider)
{
    const auto background = slider.findColour (juce::Slider::backgroundColourId);
    const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);

    // Style 2 fills the outer disc with the fill colour; every other style uses the background
    // colour.
    g.setColour (knobStyle == 2 ? fill : background);
    g.fillEllipse ((float) x, (float) y, (float) width, (float) height);

    const auto centreX = (float) x + (float) width / 2.0f;
    const auto centreY = (float) y + (float) height / 2.0f;
    // Integer halves minus 2: a width of 40 and a height of 41 give a radius of 18.
    const auto radius = (float) juce::jmin (width / 2, height / 2) - 2.0f;
    // Proportion 0.5 between angles 0 and 4 gives 2 radians.
    const auto angle = startAngle + proportion * (endAngle - startAngle);

    const auto innerDisc = [&] (juce::Colour colour)
    {
        // The inner disc is 86.5% of the knob's size, leaving a ring of the outer colour.
        const auto w = 0.865f * (float) width, h = 0.865f * (float) height;
        g.setColour (colour);
        g.fillEllipse (centreX - w / 2.0f, centreY - h / 2.0f, w, h);
    };

    switch (knobStyle)
    {
        case 0:
        {
            // Style 0 has no pointer. A fill-coloured disc grows from the centre with the value:
            // 20 units across at proportion 0.5 on a knob 40 wide, and nothing at 0.
            const auto w = proportion * (float) width, h = proportion * (float) height;
            g.setColour (fill);
            g.fillEllipse (centreX - w / 2.0f, centreY - h / 2.0f, w, h);
            return;
        }
        case 1:
        {
            // Each channel is scaled by 0.71428573 and truncated, so 210 becomes 150; alpha is
            // kept.
            const auto darker = [] (juce::uint8 c) { return (juce::uint8) ((float) c * 0.71428573f); };
            innerDisc (juce::Colour (darker (background.getRed()), darker (background.getGreen()),
                                     darker (background.getBlue()), background.getAlpha()));
            break;
        }
        case 2:
            innerDisc (background);
            break;
        // Any other style draws only the outer disc.
        default:
            return;
    }

    // Width / 16: a knob 48 wide gets a 3-unit pointer.
    const auto pointerWidth = (float) width * 0.0625f;
    juce::Path pointer;
    // The bar runs from the centre (y 0) up to −radius. Rotating it about the origin and then
    // moving it to the centre points it along angle.
    pointer.addRectangle (-pointerWidth / 2.0f, -radius, pointerWidth, radius);
    g.setColour (fill.withAlpha ((juce::uint8) 0xe6));
    g.fillPath (pointer, juce::AffineTransform::rotation (angle).translated (centreX, centreY));
}

juce::Font QX_ColorKnob::QX_ColorKnobLAF::getSliderPopupFont (juce::Slider&)
{
    return juce::Font (getEmbeddedBoldTypeface()).withPointHeight (24.0f);
}

int QX_ColorKnob::QX_ColorKnobLAF::getSliderPopupPlacement (juce::Slider&)
{
    return juce::BubbleComponent::above;
}

void QX_ColorKnob::QX_ColorKnobLAF::setThemeColours (juce::Colour dark, juce::Colour light)
{
    // These copies of dark and light, at alpha 0xf2 of 0xff, go to the menu, bubble and text-box
    // colours, while the menu's plain text and highlight stay fully opaque.
    const auto dark95 = dark.withAlpha ((juce::uint8) 0xf2);
    const auto light95 = light.withAlpha ((juce::uint8) 0xf2);

    setColour (juce::PopupMenu::highlightedBackgroundColourId, light);
    setColour (juce::PopupMenu::highlightedTextColourId, dark95);
    setColour (juce::PopupMenu::backgroundColourId, dark95);
    setColour (juce::PopupMenu::textColourId, light);
    setColour (juce::PopupMenu::headerTextColourId, light);
    setColour (juce::BubbleComponent::backgroundColourId, dark95);
    setColour (juce::BubbleComponent::outlineColourId, light95);
    setColour (juce::TooltipWindow::textColourId, light95);
    setColour (juce::Slider::textBoxBackgroundColourId, dark95);
    setColour (juce::Slider::textBoxOutlineColourId, light95);
    setColour (juce::Slider::textBoxHighlightColourId, light95);
    setColour (juce::Slider::textBoxTextColourId, light95);
    setColour (juce::TextEditor::textColourId, light95);
}

//==============================================================================
QX_ColorKnob::QX_ColorKnob (juce::Colour background, juce::Colour fill, juce::AudioProcessorParameter* controlParameter)
    : parameter (dynamic_cast<QX_FloatParameterBase*> (controlParameter))
{
    // Starting popup colours, set before the look-and-feel is installed; setThemeColours can
    // replace them.
    knobLookAndFeel.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    knobLookAndFeel.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xf22b302c));
    knobLookAndFeel.setColour (juce::PopupMenu::textColourId, juce::Colour (0xffe8e0cb));
    knobLookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xffe8e0cb));
    knobLookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xf22b302c));
    knobLookAndFeel.setColour (juce::PopupMenu::headerTextColourId, juce::Colour (0xffe8e0cb));
    knobLookAndFeel.setColour (juce::BubbleComponent::backgroundColourId, juce::Colour (0xd525251d));
    knobLookAndFeel.setColour (juce::BubbleComponent::outlineColourId, juce::Colour (0xd5eeece7));
    knobLookAndFeel.setColour (juce::TooltipWindow::textColourId, juce::Colour (0xd5eeece7));
    knobLookAndFeel.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xffdedddd));
    knobLookAndFeel.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff313030));
    knobLookAndFeel.setColour (juce::CaretComponent::caretColourId, juce::Colour (0xffdedddd));

    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);

    // These are the two colours drawRotarySlider reads through findColour on the slider.
    knobLookAndFeel.setColour (juce::Slider::backgroundColourId, background);
    knobLookAndFeel.setColour (juce::Slider::rotarySliderFillColourId, fill);
    setLookAndFeel (&knobLookAndFeel);

    // Made after setLookAndFeel, so the lookAndFeelChanged call that setLookAndFeel makes finds it
    // null. Unlike in FilmStripKnob, the menu is made whatever the parameter is and is enabled at
    // once.
    contextMenu = std::make_unique<QX_ControlContextualMenu> (controlParameter);
    addAndMakeVisible (*contextMenu);
    contextMenuEnabled = true;
}

QX_ColorKnob::~QX_ColorKnob()
{
    // Open menus close first. The editor goes while the knob's look-and-feel still exists, and
    // setLookAndFeel (nullptr) detaches it before the knobLookAndFeel member is destroyed after
    // this body.
    juce::PopupMenu::dismissAllActiveMenus();
    popupEditor.reset();
    setLookAndFeel (nullptr);
    contextMenu.reset();
}

void QX_ColorKnob::mouseEnter (const juce::MouseEvent& e)
{
    // Only the first enter of a hover starts the 300 ms timer.
    if (! mouseOver)
    {
        mouseOver = true;
        startTimer (300);
    }

    juce::Slider::mouseEnter (e);
}

void QX_ColorKnob::mouseExit (const juce::MouseEvent& e)
{
    // The timer keeps running: its next call finds nothing to do.
    if (mouseOver)
    {
        showValue = false;
        mouseOver = false;
    }

    juce::Slider::mouseExit (e);
}

void QX_ColorKnob::timerCallback()
{
    // After 300 ms of hovering, the first tick sets showValue and stops the timer; a tick that
    // finds showValue set and no button held clears it instead. While a button is held, the value
    // stays shown.
    if (showValue && ! isMouseButtonDown())
    {
        showValue = false;
        stopTimer();
    }
    else if (mouseOver)
    {
        showValue = true;
        stopTimer();
    }
}

void QX_ColorKnob::mouseDown (const juce::MouseEvent& e)
{
    // Only the right button counts here, not ctrl, and the press never reaches the slider.
    if (e.mods.isRightButtonDown() && contextMenuEnabled)
    {
        contextMenu->showMenu();
        return;
    }

    juce::Slider::mouseDown (e);
}

void QX_ColorKnob::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.mods.isShiftDown())
    {
        // The entry opens with the formatted value whatever the enabled state; without an entry
        // nothing happens.
        if (popupEditor != nullptr)
            popupEditor->open (getTextFromValue (getValue()));
    }
    else if (isEnabled())
    {
        juce::Slider::mouseDoubleClick (e);
    }
}

void QX_ColorKnob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    juce::Slider::mouseWheelMove (e, wheel);
}

void QX_ColorKnob::valueChanged()
{
    // Any value change closes an open entry.
    if (popupEditor != nullptr && popupEditor->isVisible())
        popupEditor->setVisible (false);
}

void QX_ColorKnob::lookAndFeelChanged()
{
    if (contextMenu != nullptr)
        contextMenu->setLookAndFeel (&getLookAndFeel());
}

double QX_ColorKnob::getValueFromText (const juce::String& text)
{
    // These are the same conversions FilmStripKnob uses, so both kinds of knob show and parse text
    // alike.
    return KnobTextEntry::valueFromText (*this, parameter, text);
}

juce::String QX_ColorKnob::getTextFromValue (double value)
{
    return KnobTextEntry::textFromValue (*this, parameter, value);
}
} // namespace verindal
