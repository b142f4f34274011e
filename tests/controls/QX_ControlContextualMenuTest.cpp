#include <gtest/gtest.h>
#include "controls/FilmStripKnob.h"
#include "controls/QX_ColorKnob.h"
#include "controls/QX_ImageButton.h"
#include "engine/WavelornAudioProcessor.h"
#include "support/Display.h"
#include "support/MessageLoop.h"
#include "support/MouseEvents.h"

using wavelorn::test::Mouse;
using wavelorn::test::runMessageLoop;

namespace
{
QX_FloatParameterBase& parameterById (WavelornAudioProcessor& processor, const juce::String& id)
{
    for (auto* each : processor.getParameters())
        if (auto* withId = dynamic_cast<QX_FloatParameterBase*> (each); withId != nullptr && withId->paramID == id)
            return *withId;
    throw std::runtime_error ("no parameter " + id.toStdString());
}

struct MenuLine
{
    juce::String text;
    bool header, separator, ticked;
};

std::vector<MenuLine> linesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuLine> lines;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        lines.push_back ({ item.text, item.isSectionHeader, item.isSeparator, item.isTicked });
    }
    return lines;
}

/** A film-strip knob with its menu switched on, in a window. */
struct MenuKnobInWindow
{
    explicit MenuKnobInWindow (QX_FloatParameterBase& parameter) : knob (juce::Image(), 128, &parameter)
    {
        window.setSize (2264, 802);
        knob.contextMenuEnabled = true;
        window.addAndMakeVisible (knob);
        knob.setBounds (1745, 333, 99, 95);
    }

    juce::Component window;
    verindal::FilmStripKnob knob;
};

/** The open popup menu (it runs as the modal component). */
juce::Component* openMenuWindow()
{
    return juce::Component::getCurrentlyModalComponent();
}

/** Answers the open menu with its n-th selectable item, as the keyboard would. */
void chooseItem (int n)
{
    auto* menuWindow = openMenuWindow();
    ASSERT_NE (menuWindow, nullptr);

    for (int i = 0; i <= n; ++i)
        menuWindow->keyPressed (juce::KeyPress (juce::KeyPress::downKey));

    menuWindow->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    runMessageLoop (50);
}
} // namespace

TEST (QX_ControlContextualMenu, NamesTheParameterAndTicksItsLock)
{
    WavelornAudioProcessor processor;
    auto& echoMode = parameterById (processor, "EMODE");
    verindal::QX_ControlContextualMenu menu (&echoMode);
    EXPECT_EQ (menu.getName(), "contextMenu");

    for (const auto locked : { false, true })
    {
        echoMode.locked = locked;
        const auto lines = linesOf (menu.buildMenu());
        ASSERT_EQ (lines.size(), 4u);
        EXPECT_TRUE (lines[0].header);
        EXPECT_EQ (lines[0].text, "Parameter: Echo Mode");
        EXPECT_TRUE (lines[1].separator);
        EXPECT_EQ (lines[2].text, "Lock parameter");
        EXPECT_EQ (lines[2].ticked, locked);
        EXPECT_EQ (lines[3].text, "Unlock All");
        EXPECT_FALSE (lines[3].ticked);
    }

    // A control without a parameter of ours has an empty menu; buttons without one have none.
    juce::AudioParameterFloat foreign ("X", "Foreign", 0.0f, 1.0f, 0.5f);
    verindal::QX_ControlContextualMenu foreignMenu (&foreign);
    EXPECT_FALSE (foreignMenu.hasParameter);
    EXPECT_EQ (foreignMenu.buildMenu().getNumItems(), 0);
    verindal::QX_ImageButton plainButton (nullptr);
    EXPECT_EQ (plainButton.getNumChildComponents(), 0);
}

TEST (QX_ControlContextualMenu, RightClickLocksAndUnlockAllRaisesTheRequest)
{
    wavelorn::test::requireDisplay();
    WavelornAudioProcessor processor;
    auto& bass = parameterById (processor, "BASS");
    auto& mix = parameterById (processor, "MIX");

    MenuKnobInWindow fixture (bass);
    auto& knob = fixture.knob;
    verindal::QX_ColorKnob colourKnob (juce::Colour (0xff171819), juce::Colour (0xffe1dfde), &mix);
    fixture.window.addAndMakeVisible (colourKnob);
    colourKnob.setBounds (1944, 746, 32, 32);

    // Film-strip knob: right click, then ctrl + left click; each opens the menu.
    Mouse::click (knob, juce::ModifierKeys::rightButtonModifier);
    chooseItem (0);  // "Lock parameter"
    EXPECT_TRUE (bass.locked);
    Mouse::click (knob, juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    chooseItem (0);
    EXPECT_FALSE (bass.locked);
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.0);  // no drag started

    // Colour knob: right click only; ctrl + left click is a drag.
    Mouse::click (colourKnob, juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    Mouse::click (colourKnob, juce::ModifierKeys::rightButtonModifier);
    chooseItem (1);  // "Unlock All"
    EXPECT_TRUE (mix.unlockAllRequested);
    EXPECT_FALSE (mix.locked);

    // Dismissing changes nothing.
    Mouse::click (colourKnob, juce::ModifierKeys::rightButtonModifier);
    juce::PopupMenu::dismissAllActiveMenus();
    runMessageLoop (50);
    EXPECT_FALSE (mix.locked);
}

TEST (QX_ControlContextualMenu, AMenuAnsweredAfterItsControlDiedDoesNothing)
{
    wavelorn::test::requireDisplay();
    WavelornAudioProcessor processor;
    auto& treble = parameterById (processor, "TREBLE");

    MenuKnobInWindow fixture (treble);
    auto& knob = fixture.knob;

    Mouse::click (knob, juce::ModifierKeys::rightButtonModifier);
    ASSERT_NE (openMenuWindow(), nullptr);
    knob.contextMenu.reset();  // the control's menu component goes while the menu is open
    chooseItem (0);            // "Lock parameter" arrives with no one to take it
    EXPECT_FALSE (treble.locked);
}
