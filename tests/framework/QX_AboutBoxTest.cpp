/*
 * Checks the about overlay's panel in two ways: that its labels and close button carry the
 * expected component names and texts, and, once the overlay fills a 2264 by 802 window, where the
 * panel and its parts sit, that the dimmed backdrop catches clicks, and that the close button
 * hides the overlay.
 */
#include <gtest/gtest.h>

#include "framework/QX_AboutBox.h"
#include "support/MessageLoop.h"

namespace
{
using verindal::QX_NewAboutComponent;

TEST (AboutBox, ShowsTheProductVersionBuildsAndFooterInANamedPanel)
{
    QX_NewAboutComponent overlay;
    const auto& panel = overlay.panel;

    EXPECT_EQ (panel.titleLabel.getName(), "about_title");
    EXPECT_EQ (panel.titleLabel.getText(), "Wavelorn");
    EXPECT_EQ (panel.versionLabel.getName(), "about_versionLabel");
    EXPECT_EQ (panel.versionLabel.getText(), "v1.0.2\r\n(b0022.9dbdce6)\r\nFramework version: b0865.909d905");
    EXPECT_EQ (panel.contentLabel.getName(), "about_contentBox");
    EXPECT_TRUE (panel.contentLabel.getText().startsWith ("Analog modeled tape echo chorus.\n\n"));
    // Five lines in all, counting the empty line that follows the opening sentence.
    EXPECT_EQ (juce::StringArray::fromLines (panel.contentLabel.getText()).size(), 5);
    EXPECT_EQ (panel.footerLabel.getName(), "about_footerLabel");
    // Only the compilation year is checked, so the test keeps passing in later years.
    EXPECT_TRUE (panel.footerLabel.getText().contains (juce::String (juce::Time::getCompilationDate().getYear())));
    EXPECT_EQ (panel.closeButton->getName(), "about_closeButton");
    EXPECT_EQ (panel.closeButton->getButtonText(), "x");
}

TEST (AboutBox, PanelStaysCentredAndOnlyTheCloseButtonHidesTheOverlay)
{
    juce::Component window;
    window.setBounds (0, 0, 2264, 802);
    window.setVisible (true);
    QX_NewAboutComponent overlay;
    window.addAndMakeVisible (overlay);
    overlay.setBounds (window.getLocalBounds());

    // Centred: (2264 - 570) / 2 = 847 across and (802 - 680) / 2 = 61 down.
    EXPECT_EQ (overlay.panel.getBounds(), juce::Rectangle<int> (847, 61, 570, 680));
    EXPECT_EQ (overlay.panel.closeButton->getBounds(), juce::Rectangle<int> (520, 0, 48, 48));
    EXPECT_EQ (overlay.panel.versionLabel.getBounds(), juce::Rectangle<int> (0, 136, 570, 80));

    // The dimmed area takes the clicks, so nothing underneath is reached.
    EXPECT_EQ (window.getComponentAt (10, 10), &overlay);
    // The top-left corner lies outside the panel, so this pixel shows only the dim layer.
    const auto dim = overlay.createComponentSnapshot ({ 0, 0, 4, 4 }).getPixelAt (1, 1);
    EXPECT_EQ (dim.getAlpha(), 0x33);

    overlay.panel.closeButton->triggerClick();
    // Running the loop lets a hide that is posted as a message take effect before the check.
    wavelorn::test::runMessageLoop (50);
    EXPECT_FALSE (overlay.isVisible());
}
} // namespace
