#pragma once
#include <memory>
#include <vector>
#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/FilmStripKnob.h"
#include "controls/QX_Animation.h"
#include "controls/QX_ColorKnob.h"
#include "controls/QX_ImageButton.h"
#include "controls/QX_ResizableLabel.h"
#include "controls/QX_TextButton.h"
#include "controls/pluginLookAndFeel.h"
#include "engine/LoadedPreset.h"
#include "framework/QX_AboutBox.h"
#include "framework/QX_NewsFeedComponent.h"
#include "framework/QX_SettingsWindow.h"
#include "framework/PlatformServices.h"
#include "window/QX_ComboBox.h"
#include "window/PresetFileWatch.h"
#include "window/QX_PresetMenu.h"
#include "window/QX_ScaledImage.h"

class WavelornAudioProcessor;
class QX_FloatParameterBase;

// The panel's three colours; the translucent shades replace only the alpha byte.
inline const juce::Colour guiBackgroundColour { 0xff171819 };
inline const juce::Colour guiDarkColour { 0xff242424 };
inline const juce::Colour guiLightColour { 0xffe1dfde };
inline const juce::Colour guiDark95 = guiDarkColour.withAlpha ((juce::uint8) 0xf2);
inline const juce::Colour guiLight95 = guiLightColour.withAlpha ((juce::uint8) 0xf2);
inline const juce::Colour guiDark85 = guiDarkColour.withAlpha ((juce::uint8) 0xd9);
inline const juce::Colour guiLight85 = guiLightColour.withAlpha ((juce::uint8) 0xd9);
inline const juce::Colour guiLight50 = guiLightColour.withAlpha ((juce::uint8) 0x80);

namespace verindal
{
/**
    The editor's content: one component of the fixed design size 2264 x 802 that the editor
    scales as a whole. It builds every child (background, logo and logo menu, preset bar,
    version label, news bell, panel controls, About overlay), gives them the window's
    look-and-feel and binds the controls to the processor's parameters. Positions come from
    resized; the listeners and the 50 ms refresh live in their own source files.

    Members are declared in the order they are built: the look-and-feel comes before every
    control, so it outlives all children that use it.
*/
class QX_Plugin_Window : public juce::Component,
                         public juce::Slider::Listener,
                         public juce::ComboBox::Listener,
                         public juce::Button::Listener
{
public:
    explicit QX_Plugin_Window (WavelornAudioProcessor& processor);
    ~QX_Plugin_Window() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void buttonClicked (juce::Button*) override;

    /** The 50 ms tick: brings the controls in step with the processor. */
    void refreshFromProcessor();
    /** Puts the processor's current preset into the preset menu: its file found in the
        lists, its name, its marker. A file that no longer holds the unedited sound (saved
        over since) shows the sound as edited. */
    void updatePresetMenuFromProcessor();

    /** The parameter a knob changes, or none. */
    juce::AudioProcessorParameter* getParameterForSlider (juce::Slider* slider);
    /** A button's change of a parameter, as one host gesture; marks the preset modified. */
    void setParameterFromButton (juce::AudioProcessorParameter* parameter, float value);

    /** "v" and the plug-in's version. */
    static juce::String versionText();

    /** Every this many ticks (a second at the editor's 50 ms) the tick looks whether the
        file of the preset that sounds changed on disk. */
    static constexpr int presetFileCheckTicks = 20;

    //=== Members, in declaration order ==================================================
    WavelornAudioProcessor& processorRef;
    bool presetMenuSyncPending = false;
    juce::Image backgroundImage;
    QX_ScaledImage pluginBackground;
    std::unique_ptr<pluginLookAndFeel> windowLookAndFeel;
    QX_NewAboutComponent aboutOverlay;
    QX_SettingsWindow settingsWindow;
    std::unique_ptr<juce::Drawable> logoDrawable;
    QX_ComboBox logoMenu;
    std::unique_ptr<QX_TextButton> prevButton, nextButton, saveButton, delButton, randButton, resetButton, hqButton;
    QX_PresetMenu presetMenu;
    juce::Label pluginVersion;
    std::unique_ptr<QX_Animation> meterAnimation, chorusEchoButtonAnimation;
    std::unique_ptr<FilmStripKnob> inputLevelSlider, chorusIntensitySlider, echoModeSlider, echoLevelSlider,
                                   echoIntensitySlider, echoRateSlider, reverbSlider, toneBassSlider, toneTrebleSlider;
    std::unique_ptr<QX_ImageButton> powerButton, directButton, syncButton, chorusPowerButton, echoPowerButton,
                                    sosPowerButton, repeatModeButton, chLedButton, echoLedButton, sosLedButton,
                                    powerLedButton;
    std::unique_ptr<QX_ColorKnob> inputGainKnob, outputGainKnob, mixKnob, duckingKnob, feedbackTrimKnob,
                                  varispeedKnob, ageKnob, noiseKnob, chorusLevelKnob, reverbLevelKnob;
    QX_ResizableLabel inputLabel { {}, {} }, outputLabel { {}, {} }, mixLabel { {}, {} }, duckingLabel { {}, {} },
                      feedbackTrimLabel { {}, {} }, varispeedLabel { {}, {} }, ageLabel { {}, {} },
                      noiseLabel { {}, {} }, chorusLevelLabel { {}, {} }, reverbLevelLabel { {}, {} };
    std::unique_ptr<QX_TextButton> fullStereoButton;
    juce::Array<FilmStripKnob*> filmStripKnobs;
    juce::Array<QX_Animation*> animations;
    juce::Array<QX_ImageButton*> imageButtons;
    juce::Array<QX_ColorKnob*> colourKnobs;
    juce::Array<QX_FloatParameterBase*> parameters;
    std::unique_ptr<QX_NewsFeedComponent> newsBell;
    bool newsItemsCopied = false;
    bool newsMarkedRead = false;
    juce::Random randomGenerator;

private:
    void buildLogoMenu();
    void buildPresetMenu();
    void buildPresetBar();
    void buildPanelControls();
    void layOutBottomRow (int rowTop);

    // Handlers
    void markPresetModified();
    void selectPresetIndex (int index);
    /** Points the preset menu at the settings' presets folder when the settings window has
        changed it. */
    void followPresetsFolder();
    /** After the lists were rebuilt: the processor's index of the loaded preset, found again
        by its file (none when the file is gone). */
    void findLoadedPreset();
    /** "prevButton" and "nextButton" over the folder as it is now. */
    void stepPreset (bool forwards);
    void showValueCaption (juce::Slider* slider);
    juce::AudioProcessorParameter* parameterForButton (juce::Button* button);
    bool switchShowsOn (const juce::Button* button, float value) const;
    void randomizeParameters();
    void savePreset();
    void choosePresetFile (const juce::File& initialFile);
    bool writePresetFile (const juce::File& file);
    void deletePreset();
    void resetPreset();
    /** Shows the preset the processor last loaded through the window, as it sounds now. */
    void showLoadedPreset();
    /** The same for a record read earlier, which the shown index was found from. */
    void showLoadedPreset (const LoadedPreset::Value& preset);
    /** Says that the preset file at path could not be loaded. */
    void reportFailedLoad (const juce::String& path);
    /** The preset bar's dialogs, over this window rather than in the middle of the screen,
        kept in presetDialogs while they are open. */
    void presetAlert (const juce::String& title, const juce::String& message, std::function<void()> onClosed = {});
    void presetConfirm (const juce::String& title, const juce::String& message, std::function<void (bool ok)> onResult);
    /** Drops the handles of the preset bar's dialogs that are no longer open. */
    void releaseClosedDialogs();
    void logoMenuChosen (int id);
    static bool logoMenuWheelMaySelect (int id);
    void setEditorSize (int width, int height);
    void setBigEditorSize();

    // Tick
    void applyUnlockAllRequest();
    /** An unedited sound whose file changed on disk since (saved over by another instance,
        copied in by hand) and no longer holds it is shown as an edit of the file. */
    void checkSoundingPresetFile();
    /** Watches the file of the record's sound while it is unedited, nothing otherwise. */
    void watchSoundingPresetFile (const LoadedPreset::Value& preset);
    void refreshNews();
    void refreshCaptions();

    /** The preset bar's open dialogs (a save may lead to a question and an alert): an answer
        drops its dialog's handle, and the tick those closed unanswered (the window left the
        screen). Destroyed first, so no answer reaches a window that is gone. */
    std::vector<PlatformServices::DialogHandle> presetDialogs;
    /** The generation of the processor's preset record that the bar last showed: a record
        written since by anything but the window (a host's state, its undo, its own preset
        browser) is shown by the next tick. */
    juce::uint64 shownPresetGeneration = 0;
    /** The file of the last choice that failed to load, which the bar does not show (it
        shows what sounds): previous and next step on from it, so a damaged file costs one
        alert, not one per press. */
    juce::String presetStepOrigin;
    /** The file of the unedited sound, looked at on disk every presetFileCheckTicks ticks. */
    PresetFileWatch presetFileWatch;
    int ticksSincePresetFileCheck = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QX_Plugin_Window)
};
} // namespace verindal
