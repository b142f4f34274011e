#include "window/QX_Plugin_Window.h"
#include "window/PanelLayout.h"

namespace verindal
{
void QX_Plugin_Window::resized()
{
    const auto width = getWidth();

    if (logoDrawable != nullptr)
    {
        const auto logoWidth = 0.24f * (float) logoDrawable->getWidth();
        const auto logoHeight = 0.24f * (float) logoDrawable->getHeight();
        if (logoWidth > 0.0f && logoHeight > 0.0f)
            logoDrawable->setTransformToFit ({ 24.0f, 24.0f, logoWidth, logoHeight }, juce::RectanglePlacement::centred);
    }

    const juce::Rectangle<int> menu ((int) ((float) width * 0.5f - 225.0f), 16, 450, 54);
    const auto s = menu.getHeight();

    prevButton->laf.font = pluginLookAndFeel::icon (36.0f);
    prevButton->setBounds (menu.getX() - s, menu.getY(), s, s);
    nextButton->laf.font = pluginLookAndFeel::icon (36.0f);
    nextButton->setBounds (menu.getRight(), menu.getY(), s, s);
    saveButton->laf.font = pluginLookAndFeel::icon (28.0f);
    saveButton->setBounds (nextButton->getRight(), menu.getY(), s, s);
    delButton->laf.font = pluginLookAndFeel::icon (28.0f);
    delButton->setBounds (saveButton->getRight(), menu.getY(), s, s);
    resetButton->laf.font = pluginLookAndFeel::icon (24.0f);
    resetButton->setBounds (prevButton->getX() - prevButton->getWidth(), menu.getY(), s, s);
    randButton->laf.font = pluginLookAndFeel::icon (24.0f);
    randButton->setBounds (resetButton->getX() - resetButton->getWidth(), menu.getY(), s, s);
    hqButton->laf.font = pluginLookAndFeel::bold (24.0f);
    hqButton->setBounds (randButton->getX() - randButton->getWidth(), menu.getY() - 2, s, s);

    pluginVersion.setFont (pluginLookAndFeel::regular (20.0f));
    pluginVersion.setBounds (width - 524, menu.getY(), 500, menu.getHeight());

    pluginBackground.image = backgroundImage;
    pluginBackground.scale = panel::panelScale;
    pluginBackground.repaint();
    pluginBackground.setBounds (0, 0, backgroundImage.getWidth(), backgroundImage.getHeight());
    pluginBackground.toBack();
}
} // namespace verindal
