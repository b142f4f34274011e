#include "window/QX_Plugin_Window.h"

namespace verindal
{
void QX_Plugin_Window::sliderValueChanged (juce::Slider*) {}
void QX_Plugin_Window::sliderDragStarted (juce::Slider*) {}
void QX_Plugin_Window::sliderDragEnded (juce::Slider*) {}
void QX_Plugin_Window::comboBoxChanged (juce::ComboBox*) {}
void QX_Plugin_Window::buttonClicked (juce::Button*) {}
} // namespace verindal
