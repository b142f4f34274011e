#include "window/QX_Plugin_Window.h"

namespace verindal
{
void QX_Plugin_Window::buildPanelControls()
{
}
} // namespace verindal
