#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

/**
    The window's look-and-feel: dark rounded menus and bubbles that open inside the plug-in
    window, flat combo boxes without arrows, label fonts chosen by component name from the two
    embedded sans faces, a two-colour corner resizer, invisible resizable frames and the image
    buttons' drawing. Controls that draw themselves differently carry their own.
*/
class pluginLookAndFeel : public juce::LookAndFeel_V3
{
public:
    pluginLookAndFeel();
    ~pluginLookAndFeel() override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                     const juce::Rectangle<float>& body) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                            bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options&) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void drawComboBoxTextWhenNothingSelected (juce::Graphics&, juce::ComboBox&, juce::Label&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
    juce::Font getSliderPopupFont (juce::Slider&) override;
    int getSliderPopupPlacement (juce::Slider&) override;
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    void drawResizableFrame (juce::Graphics&, int w, int h, const juce::BorderSize<int>&) override;
    void drawImageButton (juce::Graphics&, juce::Image*, int imageX, int imageY, int imageW, int imageH,
                          const juce::Colour& overlayColour, float imageOpacity, juce::ImageButton&) override;

    /** A font on one of the embedded sans faces at a point height. */
    static juce::Font regular (float pointHeight);
    static juce::Font bold (float pointHeight);
    /** A font on the icon face at a point height. */
    static juce::Font icon (float pointHeight);

    juce::Colour resizerLightColour { 0xffe8e0cb };
    juce::Colour resizerDarkColour { 0xff2b302c };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (pluginLookAndFeel)
};
