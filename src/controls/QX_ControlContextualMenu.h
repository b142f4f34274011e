#pragma once
#include <juce_gui_basics/juce_gui_basics.h>
#include "engine/QX_FloatParameterBase.h"

namespace verindal
{
/**
    The right-click menu of a parameter-bound control: "Lock parameter" (kept through preset
    loads and Randomize) and "Unlock All". It lives as an invisible, zero-sized child of its
    control and only flips the parameter's flags; the window tick carries out "Unlock All"
    on every parameter.
*/
class QX_ControlContextualMenu : public juce::Component
{
public:
    /** Menu item ids. */
    enum Item
    {
        lockItem = 1,
        unlockAllItem = 2
    };

    explicit QX_ControlContextualMenu (juce::AudioProcessorParameter* controlParameter);
    ~QX_ControlContextualMenu() override = default;

    void paint (juce::Graphics&) override {}

    /** Builds the menu and shows it asynchronously; returns at once. */
    void showMenu();

    /** The menu's answer; menu is null when the control died while the menu was open. */
    static void menuResultCallback (int result, QX_ControlContextualMenu* menu);

    /** The menu as showMenu builds it (no items without a parameter). */
    juce::PopupMenu buildMenu() const;

    QX_FloatParameterBase* parameter = nullptr;
    bool hasParameter = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QX_ControlContextualMenu)
};
} // namespace verindal
