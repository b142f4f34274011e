/*
 * Sets the plugin-wide colours, fonts and drawing. Fonts come from embedded typefaces at a point
 * height, and labels and combo boxes get theirs by the component's name. Bubbles, text-entry
 * backgrounds, menu backgrounds, separators, item icons and item text are drawn by shared
 * panelDrawing helpers, so other look-and-feels that call the same helpers match. Menu items,
 * combo boxes, the corner resizer, the resizable frame and image buttons are drawn here.
 */
#include "controls/pluginLookAndFeel.h"
#include "controls/EmbeddedFonts.h"
#include "controls/PanelDrawing.h"

pluginLookAndFeel::pluginLookAndFeel()
{
    // The highlighted menu item swaps the normal pair: its background is the normal text colour
    // and its text is the normal background colour.
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xffe8e0cb));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xe62b302c));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xe62b302c));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xffe8e0cb));
    setColour (juce::BubbleComponent::backgroundColourId, juce::Colour (0xd525251d));
    setColour (juce::BubbleComponent::outlineColourId, juce::Colour (0xd5eeece7));
    setColour (juce::TooltipWindow::textColourId, juce::Colour (0xd5eeece7));
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0xffdedddd));
    setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff313030));
    setColour (juce::CaretComponent::caretColourId, juce::Colour (0xffdedddd));
}

pluginLookAndFeel::~pluginLookAndFeel() = default;

juce::Font pluginLookAndFeel::regular (float pointHeight)
{
    return juce::Font (getEmbeddedRegularTypeface()).withPointHeight (pointHeight);
}

juce::Font pluginLookAndFeel::bold (float pointHeight)
{
    return juce::Font (getEmbeddedBoldTypeface()).withPointHeight (pointHeight);
}

juce::Font pluginLookAndFeel::icon (float pointHeight)
{
    return juce::Font (verindal::getIconTypeface()).withPointHeight (pointHeight);
}

//==============================================================================
void pluginLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    verindal::panelDrawing::fillTextEntryBackground (g, width, height, editor);
}

// Left empty so text editors draw no outline.
void pluginLookAndFeel::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&)
{
}

void pluginLookAndFeel::drawBubble (juce::Graphics& g, juce::BubbleComponent& bubble,
                                    const juce::Point<float>&, const juce::Rectangle<float>& body)
{
    verindal::panelDrawing::drawBubbleBody (g, bubble, body);
}

//==============================================================================
void pluginLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    verindal::panelDrawing::drawMenuBackground (g, width, height, findColour (juce::PopupMenu::backgroundColourId));
}

void pluginLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                           bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                           bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                                           const juce::Drawable* icon, const juce::Colour* textColourToUse)
{
    if (isSeparator)
    {
        verindal::panelDrawing::drawMenuSeparator (g, area);
        return;
    }

    auto textColour = textColourToUse != nullptr ? *textColourToUse : findColour (juce::PopupMenu::textColourId);
    // The working area is the item shrunk by 2 on each side. The icon, the submenu arrow and the
    // text are cut from it in turn.
    auto r = area.reduced (2);

    if (isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        // The highlight is inset a further 4 at the sides and 2 at top and bottom. jmax keeps its
        // size at zero or more on very small items.
        g.fillRoundedRectangle ((float) r.getX() + 4.0f, (float) r.getY() + 2.0f,
                                (float) juce::jmax (0, r.getWidth() - 8), (float) juce::jmax (0, r.getHeight() - 4), 8.0f);
        textColour = findColour (juce::PopupMenu::highlightedTextColourId);
    }

    g.setColour (textColour);
    // Opacity is set after the colour, so it dims a disabled item's text colour to 30 %.
    if (! isActive)
        g.setOpacity (0.3f);

    const auto font = verindal::panelDrawing::menuItemFont (getPopupMenuFont(), area.getHeight());
    // The icon column is 5/4 of the working height, never wider than the area. A 30-high item
    // leaves 26, which gives a 32-wide column. The icon box inside starts 5 in and is 6 smaller,
    // here 26 by 20, never below zero.
    const auto iconWidth = juce::jmin (r.getWidth(), r.getHeight() * 5 / 4);
    verindal::panelDrawing::drawMenuItemIcon (g, { (float) area.getX() + 5.0f, (float) area.getY() + 5.0f,
                                                   (float) (juce::jmax (iconWidth, 6) - 6), (float) (juce::jmax (r.getHeight(), 6) - 6) },
                                              icon, isTicked);
    r.removeFromLeft (iconWidth);

    if (hasSubMenu)
    {
        // The arrow is 0.6 of the menu font's ascent tall and is a right-pointing triangle 0.6 of
        // that wide. It sits at the right edge of a slot 1.5 heights wide, and that slot is then
        // taken out of the text area.
        const auto arrowHeight = 0.6f * getPopupMenuFont().getAscent();
        const auto arrowWidth = juce::jmin (r.getWidth(), (int) (1.5f * arrowHeight));
        const auto x = (float) (r.getRight() - arrowWidth);
        const auto centreY = (float) (r.getY() + r.getHeight() / 2);

        juce::Path arrow;
        arrow.addTriangle (x, centreY - arrowHeight * 0.5f, x, centreY + arrowHeight * 0.5f,
                           x + arrowHeight * 0.6f, centreY);
        g.fillPath (arrow);
        r.removeFromRight (arrowWidth);
    }

    verindal::panelDrawing::drawMenuItemText (g, r, font, text, shortcutKeyText);
}

juce::Font pluginLookAndFeel::getPopupMenuFont()
{
    // Uses the default typeface, not the embedded ones, at 24 points.
    return juce::Font().withPointHeight (24.0f);
}

juce::Component* pluginLookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    return verindal::panelDrawing::menuParentFor (options);
}

//==============================================================================
// The placeholder text in the box's own text colour, dimmed: the framework's version takes the
// look-and-feel's default colour, which is dark on the panel's dark bar.
void pluginLookAndFeel::drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    const auto font = label.getLookAndFeel().getLabelFont (label);
    const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());

    g.setColour (box.findColour (juce::ComboBox::textColourId).withMultipliedAlpha (0.6f));
    g.setFont (font);
    // The line count is how many font heights fit the area, with at least one. A 30-high area with
    // a 28-high font draws on one line.
    g.drawFittedText (box.getTextWhenNothingSelected(), area, label.getJustificationType(),
                      juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                      label.getMinimumHorizontalScale());
}

void pluginLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    g.fillAll (box.findColour (juce::ComboBox::backgroundColourId));

    // A focused, enabled box gets a 2-pixel frame in its button colour.
    if (box.isEnabled() && box.hasKeyboardFocus (false))
    {
        g.setColour (box.findColour (juce::ComboBox::buttonColourId));
        g.drawRect (0, 0, width, height, 2);
    }
    else
    {
        g.setColour (box.findColour (juce::ComboBox::outlineColourId));
        g.drawRect (0, 0, width, height);
    }

    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRect (0, 0, width, height);
}

juce::Font pluginLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    const auto& name = box.getName();
    // Only exact names match here, while the text placement below tests whether the name contains
    // the word.
    if (name == "presetMenu" || name == "logoMenu")
        return regular (24.0f);

    return juce::Font (28.0f);
}

// A label with empty text; positionComboBoxText later gives it its bounds and font.
juce::Label* pluginLookAndFeel::createComboBoxTextBox (juce::ComboBox& box)
{
    return new juce::Label (box.getName(), juce::String());
}

void pluginLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    if (box.getName().contains ("logoMenu"))
        label.setBounds (1, 1, box.getWidth() + 15 - box.getHeight(), box.getHeight() - 2);
    else
        label.setBounds (1, 0, box.getWidth() - 1, box.getHeight() - 1);

    label.setFont (getComboBoxFont (box));
}

juce::Font pluginLookAndFeel::getLabelFont (juce::Label& label)
{
    const auto& name = label.getName();
    if (name == "presetMenu")
        return regular (28.0f);
    if (name == "pluginVersion")
        return regular (18.0f);
    if (name == "about_title")
        return bold (24.0f);
    if (name == "about_contentBox" || name == "about_versionLabel" || name == "about_footerLabel")
        return regular (20.0f);

    // Any other name, including an empty one, gets bold 24 points.
    return bold (24.0f);
}

juce::Font pluginLookAndFeel::getSliderPopupFont (juce::Slider&)
{
    return bold (24.0f);
}

int pluginLookAndFeel::getSliderPopupPlacement (juce::Slider&)
{
    return juce::BubbleComponent::above;
}

//==============================================================================
void pluginLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool, bool)
{
    const auto width = (float) w;
    const auto height = (float) h;
    // The line thickness is 7.5 % of the smaller side: 1.5 for a 20-pixel resizer.
    const auto thickness = juce::jmin (width, height) * 0.075f;

    // Steps of 0.3 give four passes, at 0, 0.3, 0.6 and 0.9. Each pass draws a light diagonal with
    // a dark one beside it, offset by the thickness. The lines run one pixel past the corner.
    for (float i = 0.0f; i < 1.0f; i += 0.3f)
    {
        g.setColour (resizerLightColour);
        g.drawLine (width * i, height + 1.0f, width + 1.0f, height * i, thickness);
        g.setColour (resizerDarkColour);
        g.drawLine (width * i + thickness, height + 1.0f, width + 1.0f, height * i + thickness, thickness);
    }
}

void pluginLookAndFeel::drawResizableFrame (juce::Graphics& g, int w, int h, const juce::BorderSize<int>& border)
{
    if (border.isEmpty())
        return;

    const juce::Rectangle<int> full (0, 0, w, h);
    const auto centre = border.subtractedFrom (full);

    juce::Graphics::ScopedSaveState state (g);
    // Clipping out the centre keeps the drawing to the border band.
    g.excludeClipRegion (centre);
    g.setColour (juce::Colour (0x00000000));
    g.drawRect (full);
    g.drawRect (centre.expanded (1));
}

void pluginLookAndFeel::drawImageButton (juce::Graphics& g, juce::Image* image, int imageX, int imageY, int imageW, int imageH,
                                         const juce::Colour& overlayColour, float imageOpacity, juce::ImageButton& button)
{
    juce::AffineTransform transform;
    // stretchToFit maps the whole image onto the given rectangle, changing its proportions when
    // they differ.
    if (image != nullptr && image->isValid() && image->getWidth() > 0 && image->getHeight() > 0)
        transform = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                        .getTransformToFit (image->getBounds().toFloat(),
                                            juce::Rectangle<int> (imageX, imageY, imageW, imageH).toFloat());

    // With no image nothing is drawn, which leaves an image-less button as a bare click area.
    if (image == nullptr)
        return;

    // An overlay that is not opaque lets the image show, at its opacity or at 30 % of it when the
    // button is disabled. An overlay that is not transparent then fills the image's alpha shape
    // with its colour. A half-transparent overlay therefore does both.
    if (! overlayColour.isOpaque())
    {
        g.setOpacity (button.isEnabled() ? imageOpacity : imageOpacity * 0.3f);
        g.drawImageTransformed (*image, transform, false);
    }

    if (! overlayColour.isTransparent())
    {
        g.setColour (overlayColour);
        g.drawImageTransformed (*image, transform, true);
    }
}
