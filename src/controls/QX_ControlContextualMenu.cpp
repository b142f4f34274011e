/*
 * Builds a parameter's right-click menu on demand, shows it asynchronously over the control that
 * owns this component, and turns the chosen item into a flag write on the parameter. The component
 * must already be a child of its control when showMenu runs, since the menu's parent and target
 * both come from getParentComponent.
 */
#include "controls/QX_ControlContextualMenu.h"

namespace verindal
{
// The cast yields null for parameters of any other type. hasParameter is declared after parameter,
// so it is set from the cast's result.
QX_ControlContextualMenu::QX_ControlContextualMenu (juce::AudioProcessorParameter* controlParameter)
    : parameter (dynamic_cast<QX_FloatParameterBase*> (controlParameter)),
      hasParameter (parameter != nullptr)
{
    setName ("contextMenu");
}

juce::PopupMenu QX_ControlContextualMenu::buildMenu() const
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());

    if (hasParameter)
    {
        menu.addSectionHeader ("Parameter: " + parameter->getName (255));
        menu.addSeparator();
        menu.addItem (lockItem, "Lock parameter", true, parameter->locked.load (std::memory_order_relaxed));
        menu.addItem (unlockAllItem, "Unlock All", true, false);
    }

    return menu;
}

void QX_ControlContextualMenu::showMenu()
{
    auto* control = getParentComponent();
    const auto options = juce::PopupMenu::Options().withParentComponent (control).withTargetComponent (control);

    buildMenu().showMenuAsync (options, juce::ModalCallbackFunction::forComponent (menuResultCallback, this));
}

void QX_ControlContextualMenu::menuResultCallback (int result, QX_ControlContextualMenu* menu)
{
    // The callback holds the menu component weakly: a control deleted while its menu was
    // open arrives here as null.
    if (menu == nullptr || ! menu->hasParameter)
        return;

    auto& flags = *menu->parameter;

    // A dismissed menu returns 0, which matches neither id and so changes nothing.
    if (result == lockItem)
        flags.locked.store (! flags.locked.load (std::memory_order_relaxed), std::memory_order_relaxed);
    else if (result == unlockAllItem)
        flags.unlockAllRequested.store (true, std::memory_order_relaxed);
}
} // namespace verindal
