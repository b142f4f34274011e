#include "window/QX_Plugin_Window.h"

#include "WebLinks.h"
#include "engine/PresetFolder.h"
#include "engine/WavelornAudioProcessor.h"
#include "window/PresetSteps.h"
#include "window/WavelornAudioProcessorEditor.h"

namespace verindal
{
namespace
{
// The logo menu's entries (their ids are the values the menu reports).
enum LogoMenuId
{
    websiteId = 1, manualId = 2, aboutId = 4, settingsId = 5,
    youTubeId = 100, facebookId = 101, discordId = 102, userAreaId = 103,
    smallSizeId = 203, defaultSizeId = 204, bigSizeId = 205
};

const char* linkFor (int id)
{
    switch (id)
    {
        case websiteId:  return wavelorn::links::website;
        case manualId:   return wavelorn::links::manual;
        case youTubeId:  return wavelorn::links::youtube;
        case facebookId: return wavelorn::links::facebook;
        case discordId:  return wavelorn::links::discord;
        case userAreaId: return wavelorn::links::user_area;
        default:         return nullptr;
    }
}

using Editor = WavelornAudioProcessorEditor;
constexpr auto editorAspectRatio = (float) Editor::aspectRatio;

/** The parameter a control is bound to in a table of controls and parameter indices. */
juce::AudioProcessorParameter* boundParameter (WavelornAudioProcessor& processor, const juce::Component* control,
                                               std::initializer_list<std::pair<const juce::Component*, int>> bindings)
{
    for (const auto& [candidate, index] : bindings)
        if (candidate != nullptr && candidate == control)
            return processor.getParameterAt (index);

    return nullptr;
}
} // namespace

//==============================================================================
juce::AudioProcessorParameter* QX_Plugin_Window::getParameterForSlider (juce::Slider* slider)
{
    using P = WavelornAudioProcessor;
    return boundParameter (processorRef, slider, {
        { inputLevelSlider.get(), P::directLevelIndex },   { chorusIntensitySlider.get(), P::chorusRateIndex },
        { echoModeSlider.get(), P::echoModeIndex },        { echoLevelSlider.get(), P::echoVolumeIndex },
        { echoIntensitySlider.get(), P::echoIntensityIndex }, { echoRateSlider.get(), P::echoRateIndex },
        { reverbSlider.get(), P::reverbAmountIndex },      { toneBassSlider.get(), P::bassIndex },
        { toneTrebleSlider.get(), P::trebleIndex },
        { inputGainKnob.get(), P::inputGainIndex },        { outputGainKnob.get(), P::outputGainIndex },
        { mixKnob.get(), P::mixIndex },                    { duckingKnob.get(), P::duckIndex },
        { feedbackTrimKnob.get(), P::trimmerIndex },       { varispeedKnob.get(), P::motorSpeedIndex },
        { ageKnob.get(), P::ageIndex },                    { noiseKnob.get(), P::noiseIndex },
        { chorusLevelKnob.get(), P::chorusLevelIndex },    { reverbLevelKnob.get(), P::reverbLevelIndex },
    });
}

void QX_Plugin_Window::setParameterFromButton (juce::AudioProcessorParameter* parameter, float value)
{
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (value);
    parameter->endChangeGesture();
    markPresetModified();
}

void QX_Plugin_Window::markPresetModified()
{
    // Only the window's own write is shown here: a record written just before by anything
    // else is left for the tick to show whole.
    if (const auto generation = processorRef.loadedPreset.setModified (true); generation == shownPresetGeneration + 1)
        shownPresetGeneration = generation;

    presetMenu.setPresetModified (true);
}

void QX_Plugin_Window::selectPresetIndex (int index)
{
    presetMenu.selectPreset (index);
}

void QX_Plugin_Window::followPresetsFolder()
{
    // The rescan keeps the selected and the loaded preset only where the new folder holds
    // their files: else no entry is either of them, and any entry loads.
    if (const auto& path = processorRef.pluginSettings->presetsPath; path != presetMenu.presetsRootPath)
        presetMenu.refreshPresetList (path);
}

void QX_Plugin_Window::findLoadedPreset()
{
    // A state of an older version names no file: its index is found by its name when the
    // window opens, and stays as it was put until then.
    if (const auto preset = processorRef.loadedPreset.get(); ! preset.fileUnknown)
        processorRef.currentPresetIndex = (float) presetMenu.indexOfFile (preset.file);
}

void QX_Plugin_Window::stepPreset (bool forwards)
{
    // The folder in force as it is now: another instance may have saved into it, a pack
    // been copied in.
    presetMenu.stepSelection (processorRef.pluginSettings->presetsPath, std::exchange (presetStepOrigin, {}), forwards);
}

void QX_Plugin_Window::showValueCaption (juce::Slider* slider)
{
    // "NOISE" shows its value only while hovered.
    for (auto* knob : colourKnobs)
    {
        if (knob == slider && knob != noiseKnob.get())
        {
            knob->showValue = true;
            knob->startTimer (300);
        }
    }
}

//==============================================================================
void QX_Plugin_Window::sliderValueChanged (juce::Slider* slider)
{
    if (auto* parameter = getParameterForSlider (slider))
    {
        parameter->setValueNotifyingHost ((float) slider->getValue());
        showValueCaption (slider);
    }
}

void QX_Plugin_Window::sliderDragStarted (juce::Slider* slider)
{
    if (auto* parameter = getParameterForSlider (slider))
    {
        parameter->beginChangeGesture();
        showValueCaption (slider);
    }

    markPresetModified();
}

void QX_Plugin_Window::sliderDragEnded (juce::Slider* slider)
{
    if (auto* parameter = getParameterForSlider (slider))
        parameter->endChangeGesture();
}

//==============================================================================
void QX_Plugin_Window::buttonClicked (juce::Button* button)
{
    using P = WavelornAudioProcessor;

    if (button == prevButton.get() || button == nextButton.get())
    {
        stepPreset (button == nextButton.get());
    }
    else if (button == saveButton.get())
    {
        savePreset();
    }
    else if (button == delButton.get())
    {
        deletePreset();
    }
    else if (button == randButton.get())
    {
        randomizeParameters();
    }
    else if (button == resetButton.get())
    {
        resetPreset();
    }
    else if (button == hqButton.get())
    {
        auto* hq = processorRef.getParameterAt (P::hqIndex);
        hq->beginChangeGesture();
        hq->setValueNotifyingHost (switchShowsOn (hqButton.get(), hq->getValue()) ? 0.0f : 1.0f);
        hq->endChangeGesture();
        markPresetModified();
    }
    else if (button == fullStereoButton.get())
    {
        auto* stereo = processorRef.getParameterAt (P::stereoModeIndex);
        setParameterFromButton (stereo, switchShowsOn (fullStereoButton.get(), stereo->getValue()) ? 0.0f : 1.0f);
    }
    else if (button != powerLedButton.get())
    {
        for (auto* imageButton : imageButtons)
        {
            if (imageButton == button)
            {
                if (auto* parameter = parameterForButton (imageButton))
                    setParameterFromButton (parameter, switchShowsOn (imageButton, parameter->getValue()) ? 0.0f : 1.0f);

                return;
            }
        }
    }
}

juce::AudioProcessorParameter* QX_Plugin_Window::parameterForButton (juce::Button* button)
{
    using P = WavelornAudioProcessor;
    return boundParameter (processorRef, button, {
        { powerButton.get(), P::powerIndex },          { directButton.get(), P::directPowerIndex },
        { syncButton.get(), P::syncIndex },            { repeatModeButton.get(), P::echoRepeatModeIndex },
        { chorusPowerButton.get(), P::chorusPowerIndex }, { chLedButton.get(), P::chorusPowerIndex },
        { echoPowerButton.get(), P::echoPowerIndex },  { echoLedButton.get(), P::echoPowerIndex },
        { sosPowerButton.get(), P::sosPowerIndex },    { sosLedButton.get(), P::sosPowerIndex },
        { powerLedButton.get(), P::powerIndex },
    });
}

bool QX_Plugin_Window::switchShowsOn (const juce::Button* button, float value) const
{
    // "FULL STEREO" has always shown on from the middle of its range; the others only above it.
    return button == fullStereoButton.get() ? value >= 0.5f : value > 0.5f;
}

void QX_Plugin_Window::randomizeParameters()
{
    for (auto* parameter : processorRef.getParameters())
    {
        // One draw per parameter, whether or not it changes, so a seed gives one sound.
        const auto draw = randomGenerator.nextFloat();
        auto* flagged = dynamic_cast<QX_FloatParameterBase*> (parameter);

        if (flagged == nullptr || flagged->locked || ! flagged->randomizable)
            continue;

        auto value = juce::jmin (draw, 0.99999994f);

        if (flagged->isBooleanFlag)
            value = value >= 0.5f ? 1.0f : 0.0f;

        parameter->setValueNotifyingHost (value);
    }

    markPresetModified();
}

//==============================================================================
void QX_Plugin_Window::savePreset()
{
    // The name the bar shows, as it is but for the marker; with no preset's name, the box's
    // own word for none, which is what the bar then shows.
    auto name = presetFolder::fileNameFor (presetMenu.getShownName());
    if (name.isEmpty())
        name = presetMenu.getTextWhenNothingSelected();

    presetDialogs.clear();

    // Never the folder the host happens to run in.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto presetsFolder = presetFolder::fromPath (processorRef.pluginSettings->presetsPath);

    if (presetsFolder == juce::File())
    {
        choosePresetFile (home.getChildFile (name));
        return;
    }

    // Nothing else makes the presets folder: on a fresh install the dialog would start
    // elsewhere and the preset land outside the menu.
    const auto userFolder = presetsFolder.getChildFile ("User");

    if (userFolder.createDirectory().wasOk())
    {
        choosePresetFile (userFolder.getChildFile (name));
        return;
    }

    // A library the user may not write to: said, and the preset can still go elsewhere.
    const auto start = (presetsFolder.isDirectory() ? presetsFolder : home).getChildFile (name);
    presetAlert ("Save Preset",
                 "The folder \"" + userFolder.getFullPathName() + "\" could not be created. Choose another folder for the preset.",
                 [this, start] { choosePresetFile (start); });
}

namespace
{
/** Takes the handles of dialogs that are no longer open (answered, or closed unanswered with
    the window off the screen) out of a list. */
std::vector<PlatformServices::DialogHandle> takeClosedDialogs (std::vector<PlatformServices::DialogHandle>& dialogs)
{
    std::vector<PlatformServices::DialogHandle> closed;

    for (auto& dialog : dialogs)
        if (! dialog->isOpen())
            closed.push_back (std::move (dialog));

    std::erase (dialogs, nullptr);
    return closed;
}

/** Opens a dialog (open gets its answer) and keeps its handle in a list while it is open: the
    answer takes the handle out of the list, and the handle goes once the answer has been
    handled, which may have opened the next dialog into the same list. */
template <typename... Args, typename Open>
void keepWhileOpen (std::vector<PlatformServices::DialogHandle>& dialogs, std::function<void (Args...)> onAnswer, Open&& open)
{
    dialogs.push_back (open (std::function<void (Args...)> ([&dialogs, onAnswer = std::move (onAnswer)] (Args... args)
    {
        // An answered dialog is no longer open.
        const auto answered = takeClosedDialogs (dialogs);

        if (onAnswer != nullptr)
            onAnswer (args...);
    })));
}
} // namespace

void QX_Plugin_Window::releaseClosedDialogs()
{
    takeClosedDialogs (presetDialogs);
}

void QX_Plugin_Window::choosePresetFile (const juce::File& initialFile)
{
    const std::function<void (const juce::File&)> onChosen = [this] (const juce::File& chosen)
    {
        if (chosen == juce::File())
            return;

        // No desktop dialog here adds the extension; a name that gains it may meet a file
        // the dialog did not warn about.
        if (chosen.hasFileExtension ("vrp"))
        {
            writePresetFile (chosen);
            return;
        }

        const auto file = chosen.getSiblingFile (chosen.getFileName() + ".vrp");

        if (! file.exists())
        {
            writePresetFile (file);
            return;
        }

        presetConfirm ("Save Preset", "\"" + file.getFileName() + "\" already exists. Do you want to replace it?",
                       [this, file] (bool ok)
                       {
                           if (ok)
                               writePresetFile (file);
                       });
    };

    keepWhileOpen (presetDialogs, onChosen, [&] (auto answer)
    {
        return platformServices().chooseFileToSave ("Save Preset", initialFile, "*.vrp", std::move (answer), this);
    });
}

bool QX_Plugin_Window::writePresetFile (const juce::File& file)
{
    // The file carries the name it is saved under; the processor's preset changes only once
    // the file is there, and then name, file and "as it is" at once.
    const auto name = file.getFileNameWithoutExtension();
    juce::XmlElement xml (WavelornAudioProcessor::presetRootTag);
    processorRef.writePresetToXml (xml, true);
    xml.setAttribute ("presetName", name);

    if (! xml.writeTo (file))
    {
        // The sound stays as it is, still marked modified, for another try elsewhere.
        presetAlert ("Save Preset", "The preset could not be saved to \"" + file.getFullPathName() + "\".");
        return false;
    }

    // The sound is now this file's: choosing it loads nothing, and steps start from it.
    LoadedPreset::Value saved;
    saved.name = name;
    saved.file = file.getFullPathName();
    shownPresetGeneration = processorRef.loadedPreset.set (saved);
    presetStepOrigin.clear();
    presetMenu.refreshPresetList (processorRef.pluginSettings->presetsPath);

    if (const auto index = presetMenu.indexOfFile (saved.file); index >= 0)
    {
        selectPresetIndex (index);
    }
    else
    {
        // Saved outside the presets folder: the saved sound stays, named, with no entry of
        // the list selected (an entry would load over it).
        presetMenu.showPreset (-1, name, false);
    }

    return true;
}

void QX_Plugin_Window::deletePreset()
{
    const auto oldIndex = presetMenu.selectedPresetIndex;
    const juce::File file (presetFolder::fromPath (presetMenu.presetPaths[oldIndex]));

    // Only a listed file that is still there: deleting a missing file "succeeds", and the
    // neighbour would then load over the sound.
    if (! presetFolder::isPresetFile (file))
        return;

    const auto question = "Do you want to permanently delete " + file.getFileNameWithoutExtension()
                        + " from the folder " + file.getParentDirectory().getFileName() + "?";

    presetDialogs.clear();
    presetConfirm ("Delete preset", question, [this, file, oldIndex] (bool ok)
    {
        if (! ok || ! presetFolder::isPresetFile (file) || ! file.deleteFile())
            return;

        presetMenu.refreshPresetList (processorRef.pluginSettings->presetsPath);

        // The processor's index named the deleted entry; whatever is selected now loads.
        processorRef.currentPresetIndex = -1.0f;

        if (const auto index = previousPresetIndex (oldIndex, presetMenu.presetPaths.size()); index >= 0)
            selectPresetIndex (index);
    });
}

void QX_Plugin_Window::resetPreset()
{
    presetDialogs.clear();

    // The file that sounds, listed or not (saved elsewhere, a session's file that lies
    // outside the folder now).
    const auto sounding = processorRef.loadedPreset.get();
    const auto path = sounding.file;

    if (path.isEmpty())
    {
        presetAlert ("Reset preset", "There is no preset file to go back to: the sound was not loaded from one.");
        return;
    }

    // A file gone or damaged since: nothing to go back to, and nothing to ask first.
    const auto holdsSound = processorRef.presetFileHoldsSound (path);

    if (! holdsSound.has_value())
    {
        reportFailedLoad (path);
        return;
    }

    // Only a sound that is not its file's has changes to lose: an edit, or a file saved
    // over since that the tick has not seen yet.
    const auto name = juce::File (path).getFileNameWithoutExtension();
    presetConfirm ("Reset preset", sounding.modified || ! *holdsSound ? "Do you want to discard your changes and reload " + name + "?"
                                                     : "Do you want to reload " + name + " from its file?",
                   [this, path] (bool ok)
                   {
                       if (! ok)
                           return;

                       // Loading clears the edit; a file that fails leaves sound and marker.
                       if (processorRef.loadPresetFile (path))
                           findLoadedPreset();
                       else
                           reportFailedLoad (path);

                       showLoadedPreset();
                   });
}

void QX_Plugin_Window::reportFailedLoad (const juce::String& path)
{
    presetAlert ("Load Preset", "The preset could not be loaded from \"" + path + "\".");
}

void QX_Plugin_Window::presetAlert (const juce::String& title, const juce::String& message, std::function<void()> onClosed)
{
    keepWhileOpen (presetDialogs, std::move (onClosed), [&] (auto answer)
    {
        return platformServices().alert (title, message, std::move (answer), this);
    });
}

void QX_Plugin_Window::presetConfirm (const juce::String& title, const juce::String& message, std::function<void (bool ok)> onResult)
{
    keepWhileOpen (presetDialogs, std::move (onResult), [&] (auto answer)
    {
        return platformServices().confirm (title, message, std::move (answer), this);
    });
}

//==============================================================================
void QX_Plugin_Window::comboBoxChanged (juce::ComboBox* comboBox)
{
    if (comboBox == &logoMenu)
    {
        logoMenuChosen (logoMenu.getSelectedId());
        logoMenu.setSelectedId (0, juce::sendNotificationAsync);
    }
    else if (comboBox == &presetMenu)
    {
        // A new marker or a text put in line with the processor selects nothing.
        if (! presetMenu.takeSelection())
            return;

        presetStepOrigin.clear();
        const auto index = presetMenu.selectedPresetIndex;
        const auto path = presetMenu.presetPaths[index];
        const auto sounding = processorRef.loadedPreset.get();

        // The very file that sounds, chosen again: an edit and its marker stay, and so does
        // a sound its file still holds. Only a file saved over since loads again, and a file
        // that can no longer be read fails as any other choice. Outside the lists there is
        // no file, and the index alone tells.
        const auto keepsSound = [&]
        {
            if (path.isEmpty())
                return std::equal_to<float>() (processorRef.currentPresetIndex, (float) index);

            if (! presetFolder::sameFile (path, sounding.file))
                return false;

            const auto holds = processorRef.presetFileHoldsSound (path);
            return holds.has_value() && (sounding.modified || *holds);
        };

        if (keepsSound())
        {
            processorRef.currentPresetIndex = (float) index;
            showLoadedPreset();
            return;
        }

        if (processorRef.loadPresetFile (path))
        {
            // The preset just loaded is the preset as it is.
            processorRef.currentPresetIndex = (float) index;
            showLoadedPreset();
            return;
        }

        // The sound stays, so the menu goes back to the preset that sounds, and the next
        // step starts from the entry that failed.
        presetStepOrigin = path;
        showLoadedPreset();

        if (path.isNotEmpty())
            reportFailedLoad (path);
    }
}

void QX_Plugin_Window::showLoadedPreset()
{
    showLoadedPreset (processorRef.loadedPreset.get());
}

void QX_Plugin_Window::showLoadedPreset (const LoadedPreset::Value& preset)
{
    shownPresetGeneration = preset.generation;
    watchSoundingPresetFile (preset);

    // An index outside the lists is a sound no listed file holds (a preset saved elsewhere, a
    // host state), known by its own name.
    const auto index = (int) processorRef.currentPresetIndex;
    const auto listed = juce::isPositiveAndBelow (index, presetMenu.presetNames.size());
    presetMenu.showPreset (listed ? index : -1, listed ? presetMenu.presetNames[index] : preset.name, preset.modified);
}

void QX_Plugin_Window::logoMenuChosen (int id)
{
    if (const auto* link = linkFor (id))
    {
        platformServices().openLink (link);
        return;
    }

    switch (id)
    {
        case smallSizeId:   setEditorSize (Editor::minimumWidth, Editor::minimumHeight); break;
        case defaultSizeId: setEditorSize (Editor::defaultWidth, Editor::defaultHeight); break;
        case bigSizeId:     setBigEditorSize(); break;
        case aboutId:       aboutOverlay.setVisible (true); break;
        case settingsId:    settingsWindow.show(); break;
        default:            break;
    }
}

bool QX_Plugin_Window::logoMenuWheelMaySelect (int id)
{
    // Smooth scrolling sends bursts of wheel steps: none of them may open a browser.
    return linkFor (id) == nullptr;
}

void QX_Plugin_Window::setEditorSize (int width, int height)
{
    if (auto* editor = getParentComponent())
        editor->setBounds (editor->getX(), editor->getY(), width, height);
}

void QX_Plugin_Window::setBigEditorSize()
{
    // JUCE on Linux reports the whole monitor as usable (panels are not left out).
    const auto usable = platformServices().getUsableDisplayArea();

    if (usable.isEmpty())
        return;

    auto width = juce::jmin (usable.getWidth(), Editor::maximumWidth);
    auto height = (int) ((float) width / editorAspectRatio);

    if (usable.getHeight() < height)
    {
        height = juce::jmin (usable.getHeight(), Editor::maximumHeight);
        width = (int) ((float) height * editorAspectRatio);
    }

    setEditorSize (width, height);
}
} // namespace verindal
