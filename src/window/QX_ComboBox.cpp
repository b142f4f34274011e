/*
 * Extends a JUCE combo box with three behaviours. showPopup opens the root menu asynchronously
 * with options taken from the public fields, and popupMenuFinishedCallback clears the box's
 * open-popup state and selects the chosen id. A wheel step moves the selected id by one, wrapping
 * between 1 and the count of non-zero ids, unless wheelMaySelect refuses. With helpEnabled, a 500
 * ms hover timer builds a fresh help bubble below the box, and leaving or pressing removes it.
 */
#include "window/QX_ComboBox.h"
#include <cmath>

namespace verindal
{
QX_ComboBox::menuHelpPopupDisplayComponent::menuHelpPopupDisplayComponent (QX_ComboBox& box)
    : TextBubble (box, juce::Font (24.0f, juce::Font::plain)), comboBox (box)
{
}

QX_ComboBox::menuHelpPopupDisplayComponent::~menuHelpPopupDisplayComponent()
{
    setLookAndFeel (nullptr);
}

void QX_ComboBox::menuHelpPopupDisplayComponent::timerCallback()
{
    // Stopped first so it fires once; the owner is reached through a SafePointer because the box
    // may be gone when the async call runs.
    stopTimer();

    // Deleting the bubble from inside its own callback would pull the object from under it.
    juce::MessageManager::callAsync ([safeOwner = juce::Component::SafePointer<QX_ComboBox> (&comboBox)]
    {
        if (safeOwner != nullptr)
            safeOwner->deleteHelpBubble();
    });
}

//==============================================================================
QX_ComboBox::QX_ComboBox() = default;

QX_ComboBox::~QX_ComboBox()
{
    popupTarget = nullptr;
    deleteHelpBubble();
}

void QX_ComboBox::showPopup()
{
    auto& menu = *getRootMenu();
    menu.setLookAndFeel (&getLookAndFeel());

    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (popupTarget != nullptr ? popupTarget : this)
                             .withInitiallySelectedItem (getSelectedId())
                             .withMinimumWidth (getWidth())
                             .withMaximumNumColumns (popupMaxColumns)
                             .withStandardItemHeight (popupItemHeight)
                             .withPreferredPopupDirection (popupUpwards ? juce::PopupMenu::Options::PopupDirection::upwards
                                                                        : juce::PopupMenu::Options::PopupDirection::downwards);

    // forComponent passes a null box to the callback if this box is deleted before the menu
    // closes.
    menu.showMenuAsync (options, juce::ModalCallbackFunction::forComponent (popupMenuFinishedCallback, this));
}

void QX_ComboBox::popupMenuFinishedCallback (int result, QX_ComboBox* comboBox)
{
    if (comboBox == nullptr)
        return;

    // The box's own flag of an open popup is private: its hidePopup clears it, or the box
    // never opens again.
    comboBox->hidePopup();

    // Zero means the menu was dismissed without a choice; the selection reaches listeners later,
    // asynchronously.
    if (result > 0)
        comboBox->setSelectedId (result, juce::sendNotificationAsync);
}

void QX_ComboBox::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    // The same physical event can arrive more than once.
    const auto eventTime = event.eventTime.toMilliseconds();

    // Two events stamped in the same millisecond count as one.
    if (eventTime == lastWheelEventTime)
        return;

    lastWheelEventTime = eventTime;

    int numIds = 0;

    // Searched recursively, so sub-menu items count; separators and sub-menu headers have id 0.
    for (juce::PopupMenu::MenuItemIterator iterator (*getRootMenu(), true); iterator.next();)
        if (iterator.getItem().itemID != 0)
            ++numIds;

    // A zero deltaY steps up too. With 11 ids: 11 up wraps to 1; 1 down, or none selected (0)
    // down, wraps to 11.
    auto id = getSelectedId() + (std::signbit (wheel.deltaY) ? -1 : 1);

    if (id <= 0)
        id = numIds;
    else if (id > numIds)
        id = 1;

    if (wheelMaySelect != nullptr && ! wheelMaySelect (id))
        return;

    setSelectedId (id, juce::sendNotificationAsync);
}

// Returning false leaves every key unused, so key presses pass on to the parent.
bool QX_ComboBox::keyPressed (const juce::KeyPress&)
{
    return false;
}

void QX_ComboBox::mouseEnter (const juce::MouseEvent& event)
{
    if (helpEnabled)
        startTimer (500);

    juce::ComboBox::mouseEnter (event);
}

void QX_ComboBox::mouseExit (const juce::MouseEvent& event)
{
    if (helpEnabled)
    {
        deleteHelpBubble();
        stopTimer();
    }

    juce::ComboBox::mouseExit (event);
}

void QX_ComboBox::mouseDown (const juce::MouseEvent& event)
{
    if (helpEnabled)
    {
        deleteHelpBubble();
        stopTimer();
    }

    juce::ComboBox::mouseDown (event);
}

void QX_ComboBox::timerCallback()
{
    if (helpEnabled)
    {
        deleteHelpBubble();
        // A new bubble each time, installed below the box in helpParent and then pointed at the
        // box with helpText.
        helpBubble = std::make_unique<menuHelpPopupDisplayComponent> (*this);
        helpBubble->install (*this, juce::BubbleComponent::below, helpParent);
        helpBubble->setVisible (true);
    }

    if (helpBubble != nullptr)
        helpBubble->pointAt (*this, helpText);

    stopTimer();
}

void QX_ComboBox::deleteHelpBubble()
{
    helpBubble.reset();
}
} // namespace verindal
