/*
 * While the pointer is over the box, its help text fills the shared label; the text is cleared on
 * exit. Every key press is refused.
 */
#include "controls/QX_ResizableComboBox.h"

namespace verindal
{
void QX_ResizableComboBox::mouseEnter (const juce::MouseEvent&)
{
    if (helpLabel != nullptr)
        helpLabel->setText (helpText, juce::dontSendNotification);
}

void QX_ResizableComboBox::mouseExit (const juce::MouseEvent&)
{
    if (helpLabel != nullptr)
        helpLabel->setText ({}, juce::dontSendNotification);
}

bool QX_ResizableComboBox::keyPressed (const juce::KeyPress&)
{
    return false;
}
} // namespace verindal
