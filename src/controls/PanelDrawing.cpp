/*
 * Free drawing functions that the look-and-feels call with their own colours and areas. Each one
 * takes everything it needs as arguments and keeps no state, so the same bubble, entry, menu and
 * film-strip drawing serves every control.
 */
#include "controls/PanelDrawing.h"

namespace verindal::panelDrawing
{
void drawBubbleBody (juce::Graphics& g, juce::BubbleComponent& bubble, const juce::Rectangle<float>& body)
{
    juce::Path outline;
    outline.addRoundedRectangle (body, 6.0f);

    g.setColour (bubble.findColour (juce::BubbleComponent::backgroundColourId));
    g.fillPath (outline);
    g.setColour (bubble.findColour (juce::BubbleComponent::outlineColourId));
    // The stroke is centred on the outline, so half of its 2 units lies outside body.
    g.strokePath (outline, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void fillTextEntryBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    juce::Path box;
    // An inset of 1 with a 2-unit stroke puts the stroke's outer edge exactly on the component's
    // bounds.
    box.addRoundedRectangle (1.0f, 1.0f, (float) width - 2.0f, (float) height - 2.0f, 6.0f);

    g.setColour (editor.findColour (juce::Slider::textBoxBackgroundColourId));
    g.fillPath (box);
    g.setColour (editor.findColour (juce::Slider::textBoxOutlineColourId));
    g.strokePath (box, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawMenuBackground (juce::Graphics& g, int width, int height, juce::Colour colour)
{
    g.setColour (colour);
    // The 0.5 offset with jmax keeps a menu 0 or 1 unit wide from getting a negative size.
    g.fillRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (0, width - 1), (float) juce::jmax (0, height - 1), 8.0f);
}

void drawMenuSeparator (juce::Graphics& g, juce::Rectangle<int> area)
{
    auto r = area.reduced (5, 0);
    // jlimit keeps the cut within the item. A height of 20 loses 9 rows, so the two lines fall on
    // rows 9 and 10; a height of 1 gives −1, which is clamped to 0.
    r.removeFromTop (juce::jlimit (0, r.getHeight(), r.getHeight() / 2 - 1));

    g.setColour (juce::Colour (0x33000000));
    g.fillRect (r.removeFromTop (1));
    g.setColour (juce::Colour (0x66ffffff));
    g.fillRect (r.removeFromTop (1));
}

juce::Font menuItemFont (juce::Font font, int itemHeight)
{
    // An item height of 26 caps the font at 20: a 34-unit font shrinks to 20, and a 16-unit one
    // stays as it is.
    const auto maxFontHeight = (float) itemHeight / 1.3f;

    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);

    return font;
}

void drawMenuItemIcon (juce::Graphics& g, juce::Rectangle<float> iconArea, const juce::Drawable* icon, bool ticked)
{
    if (icon != nullptr)
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    else if (ticked)
        g.fillEllipse (iconArea.getCentreX() - 4.0f, iconArea.getCentreY() - 4.0f, 10.0f, 10.0f);
}

void drawMenuItemText (juce::Graphics& g, juce::Rectangle<int> area, juce::Font font,
                       const juce::String& text, const juce::String& shortcutText)
{
    area.removeFromRight (juce::jmin (3, area.getWidth()));
    g.setFont (font);
    g.drawFittedText (text, area, juce::Justification::centredLeft, 1);

    if (shortcutText.isNotEmpty())
    {
        auto shortcutFont = font;
        shortcutFont.setHeight (font.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        g.drawText (shortcutText, area, juce::Justification::centredRight, true);
    }
}

juce::Component* menuParentFor (const juce::PopupMenu::Options& options)
{
    // The target's parent wins. Without a target or a parent, the options' parent is used, and it
    // may be null, which puts the JUCE menu on the desktop.
    if (auto* target = options.getTargetComponent())
        if (auto* parent = target->getParentComponent())
            return parent;

    return options.getParentComponent();
}
void drawFilmStripFrame (juce::Graphics& g, const juce::Image& strip, int frameWidth, int frameHeight,
                         int frame, int width, int height)
{
    if (frameWidth <= 0 || frameHeight <= 0 || ! strip.isValid())
        return;

    // Source rows start at frame × frameHeight: frame 3 of 64-row frames reads rows 192 to 255.
    // The final false draws the image's own colours, not the current brush.
    g.drawImage (strip, 0, 0, width, height, 0, frame * frameHeight, frameWidth, frameHeight, false);
}
} // namespace verindal::panelDrawing
