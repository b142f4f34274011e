#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

namespace verindal
{
/** Whether a component can be seen on the screen now. JUCE's own isShowing() knows only its
    component tree; a host that closes a plug-in's window usually unmaps its own window, in
    which the plug-in's is embedded, and keeps the editor. On X11 the component's window must
    therefore also be viewable: mapped, and every window it is embedded in mapped too. */
bool isOnScreen (const juce::Component& component);
} // namespace verindal
