/*
 * Tests for the plug-in window laid out at its design size. They check each named child's bounds
 * and bound parameter against hand-written tables, the bottom row of colour knobs with their
 * captions, the build order, z-order and set-up of the controls, that a changed control redraws
 * only its own area, and that keys after a click on a knob move no parameter. The fixture builds a
 * processor over a fresh settings folder and lets a test move parameters before the window exists.
 * A control's parameter is found through the contextual-menu child it carries.
 */
#include <gtest/gtest.h>

#include "engine/WavelornAudioProcessor.h"
#include "support/HostRecorder.h"
#include "support/MessageLoop.h"
#include "window/QX_Plugin_Window.h"

namespace
{
/** A processor (settings in a fresh folder) and its window at the design size. */
struct WindowAtDesignSize
{
    // The hook runs after the processor exists and before the window is built, so the window is
    // constructed against whatever values the hook set.
    explicit WindowAtDesignSize (std::function<void (WavelornAudioProcessor&)> beforeOpening = {})
    {
        // The temporary file gives only a unique path; the directory has to exist before the
        // processor is handed it as its settings folder.
        folder.getFile().createDirectory();
        processor = std::make_unique<WavelornAudioProcessor> (folder.getFile());
        if (beforeOpening)
            beforeOpening (*processor);
        window = std::make_unique<verindal::QX_Plugin_Window> (*processor);
        // The bounds in the tables below are given for this 2264 by 802 size, and setBounds lays
        // the children out through resized.
        window->setBounds (0, 0, 2264, 802);
    }

    // Only direct children of the window are searched, and the first with the name wins; nullptr
    // for an absent name, which the tests assert on before dereferencing.
    juce::Component* child (const juce::String& name) const
    {
        for (auto* each : window->getChildren())
            if (each->getName() == name)
                return each;
        return nullptr;
    }

    // Members are destroyed in reverse order, so the window goes before the processor it refers
    // to, and the folder goes last.
    juce::TemporaryFile folder;
    std::unique_ptr<WavelornAudioProcessor> processor;
    std::unique_ptr<verindal::QX_Plugin_Window> window;
};

// The first QX_ControlContextualMenu among the control's direct children decides; a control
// without one counts as unbound, and the test compares that as an empty ID.
QX_FloatParameterBase* boundParameter (juce::Component& control)
{
    for (auto* each : control.getChildren())
        if (auto* menu = dynamic_cast<verindal::QX_ControlContextualMenu*> (each))
            return menu->parameter;
    return nullptr;
}

struct Placed
{
    const char* name;
    juce::Rectangle<int> bounds;
    const char* parameterId;  // empty for controls without a parameter
};

// The panel's numbers, as the engraving of the panel gives them, written out here rather
// than read from the layout table: a wrong table entry fails too.
const Placed namedChildren[] {
    { "prevButton", { 853, 16, 54, 54 }, "" },
    { "nextButton", { 1357, 16, 54, 54 }, "" },
    { "saveButton", { 1411, 16, 54, 54 }, "" },
    { "delButton", { 1465, 16, 54, 54 }, "" },
    { "resetButton", { 799, 16, 54, 54 }, "" },
    { "randButton", { 745, 16, 54, 54 }, "" },
    { "hqButton", { 691, 14, 54, 54 }, "" },
    { "pluginVersion", { 1740, 16, 500, 54 }, "" },
    { "Plugin BG", { 0, 0, 3840, 1226 }, "" },
    { "meterAnimation", { 158, 134, 317, 149 }, "" },
    { "chorusEchoButtonAnimation", { 799, 521, 350, 109 }, "" },
    { "inputLevelSlider", { 522, 554, 99, 95 }, "DLEVEL" },
    { "chorusIntensitySlider", { 759, 333, 99, 95 }, "CHRATE" },
    { "echoModeSlider", { 1028, 328, 113, 114 }, "EMODE" },
    { "echoLevelSlider", { 1296, 333, 99, 95 }, "EVOL" },
    { "echoIntensitySlider", { 1534, 554, 99, 95 }, "EINT" },
    { "echoRateSlider", { 1745, 554, 99, 95 }, "ERATE" },
    { "reverbSlider", { 1534, 333, 99, 95 }, "REVAMT" },
    { "toneBassSlider", { 1745, 333, 99, 95 }, "BASS" },
    { "toneTrebleSlider", { 1930, 333, 99, 95 }, "TREBLE" },
    { "powerButton", { 1942, 524, 122, 117 }, "POWER" },
    { "directButton", { 512, 148, 133, 137 }, "DPOWER" },
    { "syncButton", { 512, 301, 133, 142 }, "SYNC" },
    { "chorusPowerButton", { 851, 565, 77, 50 }, "CHPOWER" },
    { "echoPowerButton", { 937, 565, 77, 50 }, "EPOWER" },
    { "sosPowerButton", { 1024, 565, 77, 50 }, "SOSPOW" },
    { "repeatModeButton", { 1313, 563, 67, 79 }, "EREPMODE" },
    { "chLedButton", { 701, 194, 192, 45 }, "CHPOWER" },
    { "echoLedButton", { 978, 194, 149, 45 }, "EPOWER" },
    { "sosLedButton", { 1225, 192, 169, 48 }, "SOSPOW" },
    { "powerLedButton", { 1988, 485, 40, 34 }, "POWER" },
    { "fullStereoButton", { 988, 746, 140, 32 }, "" },
};

/** The bottom row: colour knobs (no names) with their captions and parameters. */
struct BottomPair
{
    const char* caption;
    juce::Rectangle<int> knobBounds, captionBounds;
    const char* parameterId;
    juce::Justification justification;
};

// Order matters: row i is checked against colourKnobs[i] and the i-th caption in the test's array,
// so all three must be reordered together.
const BottomPair bottomRow[] {
    { "INPUT", { 108, 746, 32, 32 }, { 20, 742, 80, 40 }, "IGAIN", juce::Justification::right },
    { "OUTPUT", { 2064, 746, 32, 32 }, { 2104, 742, 100, 40 }, "OGAIN", juce::Justification::left },
    { "MIX", { 1944, 746, 32, 32 }, { 1984, 742, 70, 40 }, "MIX", juce::Justification::left },
    { "DUCKING", { 1804, 746, 32, 32 }, { 1844, 742, 90, 40 }, "DUCK", juce::Justification::left },
    { "FBK TRIM", { 1564, 746, 32, 32 }, { 1604, 742, 70, 40 }, "TGC", juce::Justification::left },
    { "VARISPEED", { 1684, 746, 32, 32 }, { 1724, 742, 70, 40 }, "TSPEED", juce::Justification::left },
    { "AGE", { 1444, 746, 32, 32 }, { 1484, 742, 70, 40 }, "AGE", juce::Justification::left },
    { "NOISE", { 238, 746, 32, 32 }, { 160, 742, 70, 40 }, "NOISE", juce::Justification::left },
    { "CHORUS LEVEL", { 368, 746, 32, 32 }, { 290, 742, 70, 40 }, "CHLVL", juce::Justification::left },
    { "REVERB LEVEL", { 498, 746, 32, 32 }, { 420, 742, 70, 40 }, "REVLVL", juce::Justification::left },
};
} // namespace

// Checks placement and binding of every named child, then the colour-knob row, then that a second
// layout gives the same bounds.
TEST (PanelControls, EveryChildSitsAtItsPlaceBoundToItsParameter)
{
    WindowAtDesignSize fixture;

    for (const auto& row : namedChildren)
    {
        // Each failure inside the loop is tagged with the row's name.
        SCOPED_TRACE (row.name);
        auto* control = fixture.child (row.name);
        // ASSERT rather than EXPECT, since the lines below dereference the control.
        ASSERT_NE (control, nullptr);
        EXPECT_EQ (control->getBounds(), row.bounds);

        auto* parameter = boundParameter (*control);
        // An unbound control becomes an empty String, so rows with "" match it; an LED and its
        // switch both expect the same ID, e.g. chLedButton and chorusPowerButton both CHPOWER.
        EXPECT_EQ (parameter != nullptr ? parameter->paramID : juce::String(), juce::String (row.parameterId));
    }

    // The colour knobs, in creation order, and their captions.
    auto& window = *fixture.window;
    // Checked first so that indexing colourKnobs and captions by i stays in range.
    ASSERT_EQ (window.colourKnobs.size(), (int) std::size (bottomRow));
    const QX_ResizableLabel* captions[] { &window.inputLabel, &window.outputLabel, &window.mixLabel, &window.duckingLabel,
                                          &window.feedbackTrimLabel, &window.varispeedLabel, &window.ageLabel,
                                          &window.noiseLabel, &window.chorusLevelLabel, &window.reverbLevelLabel };

    for (size_t i = 0; i < std::size (bottomRow); ++i)
    {
        const auto& row = bottomRow[i];
        SCOPED_TRACE (row.caption);
        auto* knob = window.colourKnobs[(int) i];
        EXPECT_EQ (knob->getBounds(), row.knobBounds);
        EXPECT_EQ (knob->parameter->paramID, row.parameterId);
        EXPECT_EQ (captions[i]->getText(), row.caption);
        EXPECT_EQ (captions[i]->getBounds(), row.captionBounds);
        EXPECT_EQ (captions[i]->getJustificationType(), row.justification);
        // Each colour knob's popup editor hangs off the window itself, hidden until used.
        EXPECT_EQ (knob->popupEditor->getParentComponent(), &window);
        EXPECT_FALSE (knob->popupEditor->isVisible());
    }

    // Laid out twice, the same.
    std::vector<juce::Rectangle<int>> first;
    for (auto* each : window.getChildren())
        first.push_back (each->getBounds());
    window.resized();
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ (window.getChildren()[(int) i]->getBounds(), first[i]);
}

// Checks the order of the control lists, their z-order, ranges, double-click values and the toggle
// state read at construction.
TEST (PanelControls, ControlsAreBuiltInOrderAndSetUpAsThePanelNeeds)
{
    // e.g. a default of 0.0 becomes 0.9 and a default of 0.5 becomes 0.1, since 0.5 is not below
    // 0.5; no parameter is left at its default.
    WindowAtDesignSize fixture ([] (WavelornAudioProcessor& processor)
    {
        // Every parameter away from its default: a knob returns to the default, not to the
        // value it found when the window opened.
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (parameter->getDefaultValue() < 0.5f ? 0.9f : 0.1f);

        // A toggle at exactly 0.5 shows off; above it on.
        processor.getParameterAt (WavelornAudioProcessor::chorusPowerIndex)->setValueNotifyingHost (0.5f);
        // These two override the loop's values, giving one toggle exactly at the threshold and one
        // fully on.
        processor.getParameterAt (WavelornAudioProcessor::sosPowerIndex)->setValueNotifyingHost (1.0f);
    });
    auto& window = *fixture.window;

    // Joins the names with spaces so a whole creation order is compared as one string.
    const auto names = [] (const auto& controls)
    {
        juce::StringArray result;
        for (auto* each : controls)
            result.add (each->getName());
        return result.joinIntoString (" ");
    };

    // Each list holds its controls in creation order.
    EXPECT_EQ (names (window.animations), "meterAnimation chorusEchoButtonAnimation");
    EXPECT_EQ (names (window.filmStripKnobs), "inputLevelSlider chorusIntensitySlider echoModeSlider echoLevelSlider "
                                              "echoIntensitySlider echoRateSlider reverbSlider toneBassSlider toneTrebleSlider");
    EXPECT_EQ (names (window.imageButtons), "powerButton directButton syncButton chorusPowerButton echoPowerButton "
                                            "sosPowerButton repeatModeButton chLedButton echoLedButton sosLedButton powerLedButton");

    // z-order: displays under knobs under buttons under the colour knobs; "FULL STEREO" above them.
    const auto z = [&] (juce::Component* c) { return window.getIndexOfChildComponent (c); };
    // A higher child index is painted above a lower one.
    EXPECT_LT (z (window.chorusEchoButtonAnimation.get()), z (window.inputLevelSlider.get()));
    EXPECT_LT (z (window.toneTrebleSlider.get()), z (window.powerButton.get()));
    EXPECT_LT (z (window.powerLedButton.get()), z (window.inputGainKnob.get()));
    EXPECT_LT (z (&window.reverbLevelLabel), z (window.fullStereoButton.get()));
    // Index 0 puts the background under every other child.
    EXPECT_EQ (z (&window.pluginBackground), 0);

    for (auto* knob : window.filmStripKnobs)
    {
        SCOPED_TRACE (knob->getName());
        EXPECT_TRUE (knob->contextMenuEnabled);
        // Film-strip knobs work on the normalised 0..1 range, not the parameter's own units.
        EXPECT_EQ (knob->getMinimum(), 0.0);
        EXPECT_EQ (knob->getMaximum(), 1.0);
        // The double-click value is the parameter's default, not the 0.1 or 0.9 the hook set.
        EXPECT_DOUBLE_EQ (knob->getDoubleClickReturnValue(), (double) knob->parameter->getDefaultValue());
        EXPECT_EQ (knob->popupDisplay->getParentComponent(), &window);
        EXPECT_EQ (knob->popupEditor->getParentComponent(), &window);
    }

    for (auto* knob : window.colourKnobs)
    {
        SCOPED_TRACE (knob->parameter->paramID);
        // Guards the next check: with the value at its default, a double-click value taken from
        // the current value would pass too.
        ASSERT_NE (knob->parameter->getValue(), knob->parameter->getDefaultValue());
        EXPECT_DOUBLE_EQ (knob->getDoubleClickReturnValue(), (double) knob->parameter->getDefaultValue());
    }

    // On the 0..1 range a 0.2 interval leaves six positions: 0, 0.2, 0.4, 0.6, 0.8 and 1.
    EXPECT_DOUBLE_EQ (window.echoModeSlider->getInterval(), 0.2);
    EXPECT_TRUE (window.echoModeSlider->useCustomText);
    EXPECT_TRUE (window.sosPowerButton->helpEnabled);
    EXPECT_FALSE (window.powerButton->helpEnabled);

    // At 0.5 the chorus switch and its lamp are off; at 1.0 the SOS switch and its lamp are on.
    EXPECT_FALSE (window.chorusPowerButton->getToggleState());
    EXPECT_FALSE (window.chLedButton->getToggleState());
    EXPECT_TRUE (window.sosPowerButton->getToggleState());
    EXPECT_TRUE (window.sosLedButton->getToggleState());

    EXPECT_EQ (window.fullStereoButton->getButtonText(), "FULL STEREO");
    EXPECT_TRUE (window.fullStereoButton->laf.drawOutline);
}

namespace
{
/** Mean absolute difference of two snapshots over a region, in 0..255 per channel. */
double differenceIn (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    // Sums the red, green and blue differences of every pixel and divides by three times the pixel
    // count; alpha is ignored. e.g. one pixel differing by 255 in each channel in a 99 by 95 knob
    // area gives 765 / 28215, about 0.027.
    double sum = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getBlue() - q.getBlue());
        }
    return sum / (3.0 * area.getWidth() * area.getHeight());
}

juce::Image snapshotOf (verindal::QX_Plugin_Window& window, const char* name)
{
    // At scale 1.0 with children included, image pixels match window coordinates, so a child's
    // bounds can index the snapshot directly.
    auto image = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);

    // WAVELORN_SNAPSHOT_DIR=<folder> keeps the pictures for a look.
    if (const auto folder = juce::SystemStats::getEnvironmentVariable ("WAVELORN_SNAPSHOT_DIR", {}); folder.isNotEmpty())
    {
        juce::File file (juce::File (folder).getChildFile (juce::String (name) + ".png"));
        // A JUCE file output stream writes at the end of an existing file, so the old picture is
        // removed first.
        file.deleteFile();
        // If no stream can be opened the picture is simply not kept; the snapshot is returned
        // either way.
        if (auto stream = file.createOutputStream())
            juce::PNGImageFormat().writeImageToStream (image, *stream);
    }

    return image;
}
} // namespace

// Changes a few controls directly and compares snapshots region by region: changed controls must
// differ, others must match to the pixel.
TEST (PanelControls, KnobsSwitchesAndLampsShowTheirStatesInTheirOwnPlaces)
{
    WindowAtDesignSize fixture;
    auto& window = *fixture.window;
    const auto before = snapshotOf (window, "panel-before");

    // What the tick would do after the parameters moved: a knob, a switch and its lamps.
    window.echoIntensitySlider->setValue (1.0, juce::dontSendNotification);
    window.chorusPowerButton->setToggleState (true, juce::dontSendNotification);
    window.chLedButton->setToggleState (true, juce::dontSendNotification);
    // Moves the animation's value by 4 from wherever it started.
    window.chorusEchoButtonAnimation->setValue (4.0 + window.chorusEchoButtonAnimation->getValue(), juce::dontSendNotification);
    // Flips power whichever way it was, then sets its lamp to match.
    window.powerButton->setToggleState (! window.powerButton->getToggleState(), juce::dontSendNotification);
    window.powerLedButton->setToggleState (window.powerButton->getToggleState(), juce::dontSendNotification);
    const auto after = snapshotOf (window, "panel-after");

    // A mean above 0.5 counts as changed.
    for (auto* changed : std::initializer_list<juce::Component*> { window.echoIntensitySlider.get(), window.chLedButton.get(),
                                                                   window.chorusEchoButtonAnimation.get(), window.powerButton.get(),
                                                                   window.powerLedButton.get() })
        EXPECT_GT (differenceIn (before, after, changed->getBounds()), 0.5) << changed->getName();  // a knob's pointer is thin

    // These neighbours must be identical, so a redraw of one control may not spill into another's
    // area.
    for (auto* unchanged : std::initializer_list<juce::Component*> { window.echoRateSlider.get(), window.echoLedButton.get(),
                                                                     window.meterAnimation.get(), window.directButton.get() })
        EXPECT_EQ (differenceIn (before, after, unchanged->getBounds()), 0.0) << unchanged->getName();
}

// A click gives a film-strip knob the keyboard focus (a colour knob's click lands on a part
// of it). The keys are the host's all the same: they must not move a parameter, least of all
// without a gesture.
TEST (PanelControls, KeysAfterAClickOnAKnobMoveNoParameter)
{
    // The window is put on the desktop so it has a peer; clicks and keys then go through the peer
    // as the host's events would.
    WindowAtDesignSize fixture;
    auto& window = *fixture.window;
    auto& processor = *fixture.processor;
    window.addToDesktop (0);
    window.setVisible (true);
    window.refreshFromProcessor();
    // Lets queued messages run so the peer and the first paint are settled before any click.
    wavelorn::test::runMessageLoop (50);
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);

    // Film-strip knobs first, then colour knobs.
    std::vector<juce::Slider*> knobs (window.filmStripKnobs.begin(), window.filmStripKnobs.end());
    knobs.insert (knobs.end(), window.colourKnobs.begin(), window.colourKnobs.end());
    auto time = juce::Time::currentTimeMillis();

    for (auto* knob : knobs)
    {
        const auto* parameter = window.getParameterForSlider (knob);
        SCOPED_TRACE (parameter->getName (30));
        const auto centre = window.getLocalPoint (knob, knob->getLocalBounds().getCentre()).toFloat();
        // Only film-strip knobs are expected to take focus; for colour knobs one click is enough.
        const auto takesFocus = dynamic_cast<verindal::FilmStripKnob*> (knob) != nullptr;

        // A click as the host's window delivers it; clicks apart in time, so none is a
        // double-click. Other test programs on the display may take the focus: click again.
        for (int attempt = 1;; ++attempt)
        {
            // Clearing focus first means any focus seen afterwards comes from this click.
            juce::Component::unfocusAllComponents();
            // A press with the left button, then a release with no buttons, both at the knob's
            // centre and each 1000 ms after the previous event.
            for (const auto buttons : { juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
                peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre, buttons,
                                        juce::MouseInputSource::defaultPressure, 0.0f, time += 1000);
            wavelorn::test::runMessageLoop (20);

            if (! takesFocus || knob->hasKeyboardFocus (false))
                break;
            // Attempts 1 to 4 may fail and retry; a fifth failure ends the test.
            ASSERT_LT (attempt, 5) << "a click gives the knob the focus";
        }

        // Taken after the click, so whatever the click itself did is not counted against the keys.
        std::vector<float> before;
        for (auto* each : processor.getParameters())
            before.push_back (each->getValue());

        // The recorder listens only while the keys are delivered.
        wavelorn::test::HostRecorder host;
        processor.addListener (&host);
        for (const auto key : { juce::KeyPress::upKey, juce::KeyPress::downKey, juce::KeyPress::downKey, juce::KeyPress::rightKey,
                                juce::KeyPress::leftKey, juce::KeyPress::pageUpKey, juce::KeyPress::pageDownKey,
                                juce::KeyPress::homeKey, juce::KeyPress::endKey })
            peer->handleKeyPress (juce::KeyPress (key));
        // Lets anything the keys queued run before the recorder is detached.
        wavelorn::test::runMessageLoop (20);
        // Removed before the recorder goes out of scope at the end of the iteration, so the
        // processor keeps no listener that no longer exists.
        processor.removeListener (&host);

        for (auto* each : processor.getParameters())
            EXPECT_EQ (each->getValue(), before[(size_t) each->getParameterIndex()]) << each->getName (30);
        // Neither a value change nor a gesture may reach the host.
        EXPECT_EQ (host.changes.load(), 0);
        EXPECT_EQ (host.gestures(), 0);
    }
}
