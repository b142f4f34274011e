#pragma once
#include <memory>
#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QX_TextButton.h"

namespace verindal
{
/**
    The About panel: logo, product name, version with build identifiers, a short
    description and a footer, with a close button "x" that hides the overlay holding it.
*/
class QX_AboutGUI : public juce::Component,
                    public juce::Button::Listener
{
public:
    QX_AboutGUI();
    ~QX_AboutGUI() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    static constexpr const char* productBuild = "b0022.9dbdce6";
    static constexpr const char* frameworkBuild = "b0865.909d905";

    /** "v1.0.2", the product build in parentheses, the framework build: three lines. */
    static juce::String versionText();
    static juce::String descriptionText();
    static juce::String footerText (const juce::Time& buildDate);

    juce::Label contentLabel;
    juce::Label titleLabel;
    juce::Label versionLabel;
    juce::Label footerLabel;
    std::unique_ptr<QX_TextButton> closeButton;
    juce::Time buildDate;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QX_AboutGUI)
};

/**
    The About box as an overlay of the whole main window: it dims the window, takes every
    click within it (the controls underneath cannot be used while it shows; a click beside
    the panel does nothing) and keeps the panel centred at its own size.
*/
class QX_NewAboutComponent : public juce::Component
{
public:
    QX_NewAboutComponent();
    ~QX_NewAboutComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    QX_AboutGUI panel;
    int panelWidth = 570;
    int panelHeight = 680;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QX_NewAboutComponent)
};
} // namespace verindal
