// The panel's own controls: the two film-strip displays, the nine large knobs, the eleven
// switches and lamps, the ten colour knobs with their captions and "FULL STEREO", each bound
// to its parameter. They are added in this order, which is their z-order.
#include "window/QX_Plugin_Window.h"

#include "embedded/chorusLampOff.h"
#include "embedded/chorusLampOn.h"
#include "embedded/directOff.h"
#include "embedded/directOn.h"
#include "embedded/echoLampOff.h"
#include "embedded/echoLampOn.h"
#include "embedded/echoModeKnobStrip.h"
#include "embedded/headLampStrip.h"
#include "embedded/largeKnobStrip.h"
#include "embedded/meterStrip.h"
#include "embedded/powerLampOff.h"
#include "embedded/powerLampOn.h"
#include "embedded/powerOff.h"
#include "embedded/powerOn.h"
#include "embedded/repeatModeOff.h"
#include "embedded/repeatModeOn.h"
#include "embedded/sosLampOff.h"
#include "embedded/sosLampOn.h"
#include "embedded/syncOff.h"
#include "embedded/syncOn.h"
#include "engine/WavelornAudioProcessor.h"
#include "window/PanelLayout.h"

namespace verindal
{
namespace
{
/** An embedded picture, decoded once per process: a second window finds it in the cache. */
juce::Image picture (const char* data, std::size_t size)
{
    // Each call hands the embedded bytes to juce::ImageCache; the size comes in as std::size_t and
    // is narrowed to int for that call.
    return juce::ImageCache::getFromMemory (data, (int) size);
}

// Pastes one resource name into both its data symbol and its size function: WAVELORN_PICTURE
// (meterStrip) becomes picture (wavelorn::resources::meterStrip,
// wavelorn::resources::meterStripSize()).
#define WAVELORN_PICTURE(name) picture (wavelorn::resources::name, wavelorn::resources::name##Size())

using Index = WavelornAudioProcessor::ParameterIndex;
} // namespace

// Creates each panel control into its member pointer and collects raw pointers in animations,
// filmStripKnobs, imageButtons and colourKnobs, which the listeners and the tick walk later. The
// large knobs are given windowLookAndFeel.get(), so the look-and-feel must exist before this runs
// or they keep the default look.
void QX_Plugin_Window::buildPanelControls()
{
    // Looks parameters up by the processor's index enum. The loops below dereference the result
    // without a check, so every index in the tables must name an existing parameter.
    const auto parameterAt = [this] (Index index) { return processorRef.getParameterAt (index); };

    // The level meter and the head lamps.
    struct DisplaySpec
    {
        // A reference to the window's own owning pointer, so the loop assigns the new display
        // straight into the member.
        std::unique_ptr<QX_Animation>& display;
        const char* name;
        juce::Image strip;
        int frames;
        double minimum, maximum, interval;
    };

    // Value ranges: the meter runs from -30 to 2 in steps of 0.1, which is 320 steps or 321
    // positions. The head lamps run from 0 to 7 in steps of 1/7, which gives 50 positions.
    const DisplaySpec displays[] {
        { meterAnimation, "meterAnimation", WAVELORN_PICTURE (meterStrip), panel::meterStrip.frames, -30.0, 2.0, 0.1 },
        { chorusEchoButtonAnimation, "chorusEchoButtonAnimation", WAVELORN_PICTURE (headLampStrip),
          panel::headLampStrip.frames, 0.0, 7.0, 1.0 / 7.0 },
    };

    // No listener is added to the displays, so a change of their value never reaches
    // sliderValueChanged and never touches a parameter.
    for (const auto& spec : displays)
    {
        spec.display = std::make_unique<QX_Animation> (spec.strip, spec.frames);
        auto& display = *spec.display;
        addAndMakeVisible (display);
        display.setName (spec.name);
        display.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        display.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        display.setTextValueSuffix ({});
        display.setRange (spec.minimum, spec.maximum, spec.interval);
        display.setAlpha (1.0f);
        // The unique_ptr members own the displays; animations only lists them.
        animations.add (&display);
    }

    // The nine large knobs; alt-click and double-click return them to the default.
    const auto largeStrip = WAVELORN_PICTURE (largeKnobStrip);
    // Both strips are fetched once, before the loop, and shared by every knob that uses them.
    const auto echoModeStrip = WAVELORN_PICTURE (echoModeKnobStrip);

    struct KnobSpec
    {
        std::unique_ptr<FilmStripKnob>& knob;
        const char* name;
        // When true, the knob takes the head-mode strip and its frame count instead of the
        // large-knob strip.
        bool echoModeStrip;
        Index parameter;
        // The step of the knob's 0..1 range. 0 means continuous; the head-mode knob's 0.2 allows
        // six positions: 0, 0.2, 0.4, 0.6, 0.8 and 1.0.
        double interval;
    };

    // Each control-and-index pair must match the one in getParameterForSlider, because that
    // lookup, not this table, is how a knob's moves reach its parameter.
    const KnobSpec knobs[] {
        { inputLevelSlider, "inputLevelSlider", false, WavelornAudioProcessor::directLevelIndex, 0.0 },
        { chorusIntensitySlider, "chorusIntensitySlider", false, WavelornAudioProcessor::chorusRateIndex, 0.0 },
        { echoModeSlider, "echoModeSlider", true, WavelornAudioProcessor::echoModeIndex, 0.2 },
        { echoLevelSlider, "echoLevelSlider", false, WavelornAudioProcessor::echoVolumeIndex, 0.0 },
        { echoIntensitySlider, "echoIntensitySlider", false, WavelornAudioProcessor::echoIntensityIndex, 0.0 },
        { echoRateSlider, "echoRateSlider", false, WavelornAudioProcessor::echoRateIndex, 0.0 },
        { reverbSlider, "reverbSlider", false, WavelornAudioProcessor::reverbAmountIndex, 0.0 },
        { toneBassSlider, "toneBassSlider", false, WavelornAudioProcessor::bassIndex, 0.0 },
        { toneTrebleSlider, "toneTrebleSlider", false, WavelornAudioProcessor::trebleIndex, 0.0 },
    };

    for (const auto& spec : knobs)
    {
        auto* parameter = parameterAt (spec.parameter);
        spec.knob = std::make_unique<FilmStripKnob> (spec.echoModeStrip ? echoModeStrip : largeStrip,
                                                     spec.echoModeStrip ? panel::echoModeKnobStrip.frames
                                                                        : panel::largeKnobStrip.frames,
                                                     parameter);
        auto& knob = *spec.knob;
        addAndMakeVisible (knob);
        knob.setName (spec.name);
        knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.setTextValueSuffix ({});
        knob.createPopupComponents (this);
        knob.setLookAndFeel (windowLookAndFeel.get());
        // With the window as listener, a drag opens and closes a host gesture in sliderDragStarted
        // and sliderDragEnded, and marks the preset modified. Each value goes out through
        // sliderValueChanged.
        knob.addListener (this);
        // The knob works in the parameter's normalised 0..1 range, which sliderValueChanged passes
        // unchanged to setValueNotifyingHost.
        knob.setRange (0.0, 1.0, spec.interval);
        // getDefaultValue is normalised too, so it fits this range. A double-click, or a click
        // with alt held, returns the knob there.
        knob.setDoubleClickReturnValue (true, parameter->getDefaultValue(), juce::ModifierKeys::altModifier);
        knob.setAlpha (1.0f);
        filmStripKnobs.add (&knob);
    }

    // The head-mode knob always shows its head names (the tick writes them).
    echoModeSlider->useCustomText = true;

    // The switches and lamps. A lamp shares its switch's parameter; the three switches
    // without pictures are click areas over switches painted on the panel.
    struct ButtonSpec
    {
        std::unique_ptr<QX_ImageButton>& button;
        const char* name;
        Index parameter;
        // These are the off and on pictures. The three click areas pass empty images.
        juce::Image off, on;
    };

    // A lamp repeats its switch's index, so clicking a lamp toggles the same parameter as its
    // switch. The exception is powerLedButton, which buttonClicked ignores.
    const ButtonSpec buttons[] {
        { powerButton, "powerButton", WavelornAudioProcessor::powerIndex, WAVELORN_PICTURE (powerOff), WAVELORN_PICTURE (powerOn) },
        { directButton, "directButton", WavelornAudioProcessor::directPowerIndex, WAVELORN_PICTURE (directOff), WAVELORN_PICTURE (directOn) },
        { syncButton, "syncButton", WavelornAudioProcessor::syncIndex, WAVELORN_PICTURE (syncOff), WAVELORN_PICTURE (syncOn) },
        { chorusPowerButton, "chorusPowerButton", WavelornAudioProcessor::chorusPowerIndex, {}, {} },
        { echoPowerButton, "echoPowerButton", WavelornAudioProcessor::echoPowerIndex, {}, {} },
        { sosPowerButton, "sosPowerButton", WavelornAudioProcessor::sosPowerIndex, {}, {} },
        { repeatModeButton, "repeatModeButton", WavelornAudioProcessor::echoRepeatModeIndex,
          WAVELORN_PICTURE (repeatModeOff), WAVELORN_PICTURE (repeatModeOn) },
        { chLedButton, "chLedButton", WavelornAudioProcessor::chorusPowerIndex, WAVELORN_PICTURE (chorusLampOff), WAVELORN_PICTURE (chorusLampOn) },
        { echoLedButton, "echoLedButton", WavelornAudioProcessor::echoPowerIndex, WAVELORN_PICTURE (echoLampOff), WAVELORN_PICTURE (echoLampOn) },
        { sosLedButton, "sosLedButton", WavelornAudioProcessor::sosPowerIndex, WAVELORN_PICTURE (sosLampOff), WAVELORN_PICTURE (sosLampOn) },
        { powerLedButton, "powerLedButton", WavelornAudioProcessor::powerIndex, WAVELORN_PICTURE (powerLampOff), WAVELORN_PICTURE (powerLampOn) },
    };

    // A fully transparent overlay, so the pictures are drawn untinted in every state.
    const auto clear = juce::Colour (0x00000000);

    for (const auto& spec : buttons)
    {
        auto* parameter = parameterAt (spec.parameter);
        spec.button = std::make_unique<QX_ImageButton> (parameter);
        auto& button = *spec.button;
        addAndMakeVisible (button);
        button.setName (spec.name);
        // In juce::ImageButton the off picture is the normal image and the on picture the down
        // image; the hover slot is empty, and an alpha threshold of 0 lets clicks land on
        // transparent pixels too.
        button.setImages (true, true, true, spec.off, 1.0f, clear, juce::Image(), 1.0f, clear, spec.on, 1.0f, clear, 0.0f);
        button.addListener (this);
        // Clicking flips the toggle state by itself. buttonClicked then writes the parameter from
        // the parameter's own value, not from this state.
        button.setClickingTogglesState (true);
        // The starting state follows the parameter: a normalised value above 0.5 is on, the same
        // test switchShowsOn applies to every image button.
        button.setToggleState (parameter->getValue() > 0.5f, juce::dontSendNotification);
        imageButtons.add (&button);
    }

    sosPowerButton->helpEnabled = true;
    sosPowerButton->helpParent = this;
    sosPowerButton->helpPlacement = juce::BubbleComponent::above;

    // The bottom row's colour knobs, each with its own text entry in the window.
    struct ColourKnobSpec
    {
        std::unique_ptr<QX_ColorKnob>& knob;
        // There is no name field. These knobs are found only by pointer, through colourKnobs and
        // getParameterForSlider.
        Index parameter;
    };

    const ColourKnobSpec colourKnobSpecs[] {
        { inputGainKnob, WavelornAudioProcessor::inputGainIndex },
        { outputGainKnob, WavelornAudioProcessor::outputGainIndex },
        { mixKnob, WavelornAudioProcessor::mixIndex },
        { duckingKnob, WavelornAudioProcessor::duckIndex },
        { feedbackTrimKnob, WavelornAudioProcessor::trimmerIndex },
        { varispeedKnob, WavelornAudioProcessor::motorSpeedIndex },
        { ageKnob, WavelornAudioProcessor::ageIndex },
        { noiseKnob, WavelornAudioProcessor::noiseIndex },
        { chorusLevelKnob, WavelornAudioProcessor::chorusLevelIndex },
        { reverbLevelKnob, WavelornAudioProcessor::reverbLevelIndex },
    };

    for (const auto& spec : colourKnobSpecs)
    {
        auto* parameter = parameterAt (spec.parameter);
        spec.knob = std::make_unique<QX_ColorKnob> (guiBackgroundColour, guiLightColour, parameter);
        auto& knob = *spec.knob;
        addAndMakeVisible (knob);
        // The colour knobs use the same slider callbacks as the large knobs. On a change or a
        // drag, showValueCaption sets showValue and starts a 300 ms timer on every one of them
        // except the noise knob.
        knob.addListener (this);
        knob.knobLookAndFeel.setThemeColours (guiDarkColour, guiLightColour);
        knob.setDoubleClickReturnValue (true, parameter->getDefaultValue(), juce::ModifierKeys::altModifier);
        knob.contextMenuEnabled = true;
        knob.knobLookAndFeel.knobStyle = 2;
        // The knob owns its popup editor, but the editor is a child of this window rather than of
        // the knob. addChildComponent leaves it hidden until something shows it.
        knob.popupEditor = std::make_unique<QX_ColorKnob::KnobPopupEditorComponent> (*this, knob);
        addChildComponent (*knob.popupEditor);
        knob.setRange (0.0, 1.0, 0.0);

        auto& knobLook = knob.knobLookAndFeel;
        // These colours go on the knob's own look-and-feel, which its context menu uses: a
        // translucent dark menu with light text, inverted for the highlighted item.
        knobLook.setColour (juce::PopupMenu::backgroundColourId, guiDark95);
        knobLook.setColour (juce::PopupMenu::textColourId, guiLightColour);
        knobLook.setColour (juce::PopupMenu::highlightedBackgroundColourId, guiLightColour);
        knobLook.setColour (juce::PopupMenu::highlightedTextColourId, guiDark95);
        knobLook.setColour (juce::PopupMenu::headerTextColourId, guiLightColour);
        colourKnobs.add (&knob);
    }

    // Their captions; the tick shows a knob's value in its caption while it is touched.
    struct CaptionSpec
    {
        // A reference to an existing label member, so the loop sets up the captions in place
        // rather than creating them.
        QX_ResizableLabel& caption;
        const char* text;
        juce::Justification justification;
    };

    const CaptionSpec captions[] {
        { inputLabel, "INPUT", juce::Justification::right },
        { outputLabel, "OUTPUT", juce::Justification::left },
        { mixLabel, "MIX", juce::Justification::left },
        { duckingLabel, "DUCKING", juce::Justification::left },
        { feedbackTrimLabel, "FBK TRIM", juce::Justification::left },
        { varispeedLabel, "VARISPEED", juce::Justification::left },
        { ageLabel, "AGE", juce::Justification::left },
        { noiseLabel, "NOISE", juce::Justification::left },
        { chorusLevelLabel, "CHORUS LEVEL", juce::Justification::left },
        { reverbLevelLabel, "REVERB LEVEL", juce::Justification::left },
    };

    // The captions are added after the knobs, so in z-order they sit above them.
    for (const auto& spec : captions)
    {
        addAndMakeVisible (spec.caption);
        spec.caption.setText (spec.text, juce::dontSendNotification);
        spec.caption.setJustificationType (spec.justification);
        spec.caption.setColour (juce::Label::textColourId, guiLightColour);
    }

    // "FULL STEREO" is in neither imageButtons nor any lookup table. buttonClicked handles it on
    // its own and writes stereoModeIndex, where switchShowsOn already counts exactly 0.5 as on.
    fullStereoButton = std::make_unique<QX_TextButton> (guiLight50, guiLightColour);
    addAndMakeVisible (*fullStereoButton);
    fullStereoButton->setName ("fullStereoButton");
    fullStereoButton->setButtonText ("FULL STEREO");
    fullStereoButton->addListener (this);
    // Unlike the image buttons, its toggle state is not set from its parameter here.
    fullStereoButton->setClickingTogglesState (true);
    fullStereoButton->laf.drawOutline = true;

    // Every knob offers the parameter's context menu.
    for (auto* knob : filmStripKnobs)
        knob->contextMenuEnabled = true;

    for (auto* knob : colourKnobs)
        knob->contextMenuEnabled = true;
}
} // namespace verindal
