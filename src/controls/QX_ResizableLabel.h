#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

/**
    A caption that paints through its own look-and-feel whatever the window installs, and
    fits its text into at most two lines: a long caption wraps once and is then squashed,
    never grown to a third line. Only painting goes to the member; the label's other
    look-and-feel lookups (its text editor) still follow the inherited one.
*/
class QX_ResizableLabel : public juce::Label
{
public:
    class QX_ResizableLabelLAF : public juce::LookAndFeel_V2
    {
    public:
        QX_ResizableLabelLAF() = default;
        ~QX_ResizableLabelLAF() override = default;

        void drawLabel (juce::Graphics&, juce::Label&) override;
    };

    QX_ResizableLabel (const juce::String& labelName, const juce::String& labelText);
    ~QX_ResizableLabel() override = default;

    void paint (juce::Graphics&) override;

    QX_ResizableLabelLAF laf;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QX_ResizableLabel)
};
