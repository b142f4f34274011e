/*
 * Tests the text entry that a shift double-click opens on a knob, for both film-strip and colour
 * knobs. KnobInWindow builds either kind in a window with its popup editor attached, and a
 * GestureRecorder listener turns every slider callback into a string so each test can compare the
 * whole sequence at once. A typed value followed by Return must give exactly one start, value, end
 * gesture, clamped to the range. Escape, focus loss, an unedited Return and a note-division
 * caption must give no events. The film-strip entry also filters what can be typed.
 */
#include <gtest/gtest.h>
#include "controls/FilmStripKnob.h"
#include "controls/QX_ColorKnob.h"
#include "engine/WavelornAudioProcessor.h"
#include "support/MessageLoop.h"
#include "support/MouseEvents.h"

using wavelorn::test::Mouse;
using wavelorn::test::runMessageLoop;

namespace
{
/** What the window's slider listener would see: drag starts, values and drag ends. */
struct GestureRecorder : juce::Slider::Listener
{
    void sliderDragStarted (juce::Slider*) override { events.add ("start"); }
    // The value is written with four decimal places, built the same way as the expected strings in
    // the tests, so the two compare as equal text.
    void sliderValueChanged (juce::Slider* slider) override { events.add ("value " + juce::String (slider->getValue(), 4)); }
    void sliderDragEnded (juce::Slider*) override { events.add ("end"); }

    juce::StringArray events;
};

/** A knob of either kind in a window, set up as the panel sets its knobs up. */
struct KnobInWindow
{
    // Precondition: parameterId names a QX_FloatParameterBase of this processor, because the
    // parameter is used without a null check.
    KnobInWindow (WavelornAudioProcessor& processor, const char* parameterId, bool colourKnob)
    {
        auto* parameter = findParameter (processor, parameterId);
        window.setSize (2264, 802);

        if (colourKnob)
        {
            // The fixture makes the colour knob's popup editor itself. addChildComponent leaves it
            // hidden until the entry opens. The film-strip knob makes its own editor through
            // createPopupComponents.
            auto colour = std::make_unique<verindal::QX_ColorKnob> (juce::Colour (0xff171819), juce::Colour (0xffe1dfde), parameter);
            window.addAndMakeVisible (*colour);
            colour->popupEditor = std::make_unique<verindal::QX_ColorKnob::KnobPopupEditorComponent> (window, *colour);
            window.addChildComponent (*colour->popupEditor);
            // The entry stays owned by the knob's popupEditor. Moving the unique_ptr below keeps
            // the same objects, so this pointer stays valid.
            entry = colour->popupEditor.get();
            knob = std::move (colour);
        }
        else
        {
            auto film = std::make_unique<verindal::FilmStripKnob> (juce::Image (juce::Image::RGB, 4, 512, true), 128, parameter);
            window.addAndMakeVisible (*film);
            film->createPopupComponents (&window);
            entry = film->popupEditor.get();
            // Taken before the move so tests can reach the film-strip members. It stays null for
            // colour knobs.
            filmKnob = film.get();
            knob = std::move (film);
        }

        // With a 0..1 range the slider value is the parameter's normalised value, which is what
        // TypedCase expects. For example, -6 dB on -24..24 is 18 / 48 = 0.375.
        knob->setRange (0.0, 1.0, 0.0);
        knob->setBounds (1534, 554, 99, 95);
        // No notification is sent, and the recorder is added only afterwards, so setup leaves the
        // event list empty.
        knob->setValue (parameter->getValue(), juce::dontSendNotification);
        knob->addListener (&recorder);
    }

    // recorder is destroyed before knob because it is declared later. It must be unhooked first so
    // the knob holds no dangling listener.
    ~KnobInWindow() { knob->removeListener (&recorder); }

    // Returns the first float parameter with a matching paramID, or nullptr if there is none.
    static QX_FloatParameterBase* findParameter (WavelornAudioProcessor& processor, const char* id)
    {
        for (auto* each : processor.getParameters())
            if (auto* withId = dynamic_cast<QX_FloatParameterBase*> (each); withId != nullptr && withId->paramID == id)
                return withId;
        return nullptr;
    }

    void openEntry() { Mouse::doubleClick (*knob, juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier); }

    void press (int keyCode)
    {
        entry->keyPressed (juce::KeyPress (keyCode));
        runMessageLoop (50);  // the entry answers keys through its message queue
    }

    juce::Component window;
    std::unique_ptr<juce::Slider> knob;
    verindal::FilmStripKnob* filmKnob = nullptr;
    // Either knob kind's editor is reached through this common base.
    verindal::KnobTextEntry* entry = nullptr;
    GestureRecorder recorder;
};

struct TypedCase
{
    const char* parameterId;
    bool colourKnob;
    const char* typed;
    // Normalised 0..1, as it reaches sliderValueChanged.
    double expectedValue;
};
} // namespace

TEST (KnobTextEntry, ATypedValueIsOneGestureWithTheParametersValue)
{
    WavelornAudioProcessor processor;

    const TypedCase cases[] {
        { "EINT", false, "25", 0.25 },    // film-strip knob, percent
        { "EINT", false, "250", 1.0 },    // out of range: the nearer end
        { "IGAIN", true, "-6", 0.375 },   // colour knob in dB: -6 of -24..24
        { "MIX", true, "30.5", 0.305 },   // colour knob in percent
    };

    for (const auto& c : cases)
    {
        KnobInWindow fixture (processor, c.parameterId, c.colourKnob);
        fixture.openEntry();
        ASSERT_TRUE (fixture.entry->isVisible()) << c.parameterId;
        // The entry opens with the knob's own formatted text for its current value.
        EXPECT_EQ (fixture.entry->getText(), fixture.knob->getTextFromValue (fixture.knob->getValue()));
        // Centred just above the knob.
        EXPECT_EQ (fixture.entry->getBounds().getCentreX(), fixture.knob->getBounds().getCentreX());
        EXPECT_LT (fixture.entry->getBottom(), fixture.knob->getY());

        fixture.entry->setText (c.typed);
        fixture.press (juce::KeyPress::returnKey);

        // Exactly one gesture: a single value between start and end, with no extra value
        // callbacks.
        EXPECT_EQ (fixture.recorder.events.joinIntoString (", "),
                   "start, value " + juce::String (c.expectedValue, 4) + ", end") << c.parameterId << " " << c.typed;
        EXPECT_FALSE (fixture.entry->isVisible());
    }
}

TEST (KnobTextEntry, EscapeFocusLossAndAnUneditedReturnSendNothing)
{
    WavelornAudioProcessor processor;

    // Every cancel path is checked on both knob kinds.
    for (const auto colourKnob : { false, true })
    {
        const auto* id = colourKnob ? "IGAIN" : "EINT";

        {   // Escape after typing.
            KnobInWindow fixture (processor, id, colourKnob);
            fixture.openEntry();
            fixture.entry->setText ("12");
            fixture.press (juce::KeyPress::escapeKey);
            EXPECT_FALSE (fixture.entry->isVisible());
            EXPECT_TRUE (fixture.recorder.events.isEmpty()) << fixture.recorder.events.joinIntoString (", ");
        }
        {   // Focus moves elsewhere after typing.
            KnobInWindow fixture (processor, id, colourKnob);
            fixture.openEntry();
            fixture.entry->setText ("12");
            fixture.entry->focusLost (juce::Component::focusChangedByMouseClick);
            runMessageLoop (50);
            EXPECT_FALSE (fixture.entry->isVisible());
            EXPECT_TRUE (fixture.recorder.events.isEmpty()) << fixture.recorder.events.joinIntoString (", ");
        }
        {   // Return on the text as shown ("50.0 %", "0.0 dB").
            KnobInWindow fixture (processor, id, colourKnob);
            fixture.openEntry();
            // The text is left as shown, so Return finds nothing changed and sends no gesture.
            fixture.press (juce::KeyPress::returnKey);
            EXPECT_FALSE (fixture.entry->isVisible());
            EXPECT_TRUE (fixture.recorder.events.isEmpty()) << fixture.recorder.events.joinIntoString (", ");
        }
    }
}

TEST (KnobTextEntry, TheEchoRateKnobShowingANoteDivisionTakesNoValueFromIt)
{
    WavelornAudioProcessor processor;
    KnobInWindow fixture (processor, "ERATE", false);

    // In Sync the tick makes the knob show the note division; "1/8" would parse as 1.
    fixture.filmKnob->useCustomText = true;
    fixture.filmKnob->customText = "1/8";
    fixture.openEntry();
    EXPECT_EQ (fixture.entry->getText(), "1/8");

    fixture.press (juce::KeyPress::returnKey);
    EXPECT_FALSE (fixture.entry->isVisible());
    EXPECT_TRUE (fixture.recorder.events.isEmpty()) << fixture.recorder.events.joinIntoString (", ");
    // The knob keeps the value it was given from the parameter at setup.
    EXPECT_DOUBLE_EQ (fixture.knob->getValue(), 0.5);
}

TEST (KnobTextEntry, TheFilmStripEntryTakesOnlyDigitsAndAPoint)
{
    WavelornAudioProcessor processor;
    KnobInWindow film (processor, "EINT", false);
    film.openEntry();
    film.entry->setText ({});
    film.entry->insertTextAtCaret ("-1a2.5xyz67890123");
    EXPECT_EQ (film.entry->getText(), "12.5678901");  // no minus, no letters, ten characters

    KnobInWindow colour (processor, "OGAIN", true);
    colour.openEntry();
    colour.entry->setText ({});
    // The colour knob's entry keeps the minus sign, which dB values need.
    colour.entry->insertTextAtCaret ("-12");
    EXPECT_EQ (colour.entry->getText(), "-12");
}
