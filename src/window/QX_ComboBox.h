#pragma once
#include <functional>
#include <memory>
#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/TextBubble.h"

namespace verindal
{
/**
    A combo box with its own popup options, mouse-wheel stepping through its item ids and
    an optional hover help bubble. The window lays one over the logo as its menu.
*/
class QX_ComboBox : public juce::ComboBox,
                    private juce::Timer
{
public:
    /** The hover help bubble. */
    class menuHelpPopupDisplayComponent : public TextBubble,
                                          private juce::Timer
    {
    public:
        explicit menuHelpPopupDisplayComponent (QX_ComboBox& box);
        ~menuHelpPopupDisplayComponent() override;

        QX_ComboBox& comboBox;

    private:
        void timerCallback() override;
    };

    QX_ComboBox();
    ~QX_ComboBox() override;

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed (const juce::KeyPress&) override;
    void showPopup() override;

    static void popupMenuFinishedCallback (int result, QX_ComboBox* comboBox);

    /** Removes the hover help bubble, if shown. */
    void deleteHelpBubble();

    juce::String helpText;
    int popupMaxColumns = 1;
    bool popupUpwards = false;
    int popupItemHeight = 45;
    juce::Component* popupTarget = this;
    juce::int64 lastWheelEventTime = 0;
    std::unique_ptr<menuHelpPopupDisplayComponent> helpBubble;
    juce::Component* helpParent = nullptr;
    bool helpEnabled = false;

    /** Asked before a wheel step selects an id; a step onto a refused id does nothing.
        Unset, every id may be stepped onto. */
    std::function<bool (int itemId)> wheelMaySelect;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QX_ComboBox)
};
} // namespace verindal
