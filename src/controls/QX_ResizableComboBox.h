#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

namespace verindal
{
/**
    A combo box that writes its help text into a label shared with other controls while the
    pointer is over it, and ignores keys (its selection changes only through its menu).
*/
class QX_ResizableComboBox : public juce::ComboBox
{
public:
    QX_ResizableComboBox() = default;
    ~QX_ResizableComboBox() override = default;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

    juce::String helpText;
    juce::Label* helpLabel = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QX_ResizableComboBox)
};
} // namespace verindal
