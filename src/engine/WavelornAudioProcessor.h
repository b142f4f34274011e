#pragma once
#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "dsp/QX_Smoother.h"
#include "engine/AtomicEditorSize.h"
#include "engine/DSPState.h"
#include "engine/LoadedPreset.h"
#include "engine/QX_DelayLine.h"
#include "engine/QX_NewFloatParameter.h"
#include "engine/QX_StaticFilePlayer.h"
#include "NewsServiceConfig.h"
#include "framework/QX_NewsfeedProcessor.h"
#include "framework/QX_PluginSettings.h"

/**
    The plug-in's audio processor: an analog-modelled tape echo with chorus, reverb and
    tape noise. The host creates one per instance; it owns the parameters (through the
    framework), the engine state, the noise players, the settings and the news feed.
*/
class WavelornAudioProcessor : public juce::AudioProcessor
{
public:
    /** Parameter indices, in creation order (the host sees them in this order). */
    enum ParameterIndex
    {
        hqIndex, powerIndex, directPowerIndex, directLevelIndex, echoPowerIndex, echoModeIndex,
        echoRepeatModeIndex, echoIntensityIndex, echoRateIndex, echoVolumeIndex, sosPowerIndex,
        chorusPowerIndex, chorusRateIndex, chorusLevelIndex, reverbAmountIndex, reverbLevelIndex,
        bassIndex, trebleIndex, motorSpeedIndex, stereoModeIndex, noiseIndex, duckIndex,
        trimmerIndex, ageIndex, syncIndex, inputGainIndex, outputGainIndex, mixIndex,
        numParameters
    };

    /** Everything the tape-echo engine keeps between samples. */
    using DSPState = WavelornDSPState;

    /** The settings folders live under the platform's documents folder, or under the given
        base folder if any (tests give a temporary one).
    */
    explicit WavelornAudioProcessor (const juce::File& settingsBaseFolder = {});
    ~WavelornAudioProcessor() override;

    //=== Host-facing overrides ==========================================================
    // Only the float forms are ours; the double forms keep the framework's behaviour.
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //=== State and presets ==============================================================
    /** Applies a preset file (a full path) and returns whether it did; a file that is
        missing, does not parse or has another root changes nothing. */
    bool loadPresetFile (const juce::String& fullPath);
    /** Adds the preset attributes to an element: the host state, or a preset file, which
        never carries the editor size and the HQ switch. An argument rather than a member
        flag, so a host saving its state on another thread meanwhile gets the whole state. */
    void writePresetToXml (juce::XmlElement& xml, bool forPresetFile = false);
    /** Applies a preset or state element. */
    void loadPresetFromXml (const juce::XmlElement& xml);
    /** Whether loading the preset file would leave the sound as it is: every value it would
        set (locked parameters and HQ aside) equals the one that sounds, within the rounding
        of its text. None when the file does not load. Reads the file: message thread only. */
    std::optional<bool> presetFileHoldsSound (const juce::String& fullPath) const;
    /** How many preset files this instance has read (loads and comparisons): a window that
        should read nothing while nothing changed can be checked by it. */
    juce::uint64 presetFilesRead() const noexcept { return presetFileReads.load (std::memory_order_relaxed); }
    /** Component 0, 1 or 2 of the version text "1.0.2"; a missing component is 0. */
    static int getVersionNumber (int index);

    static constexpr const char* presetRootTag = "Wavelorn_Preset";
    /** Host state only: the full path of the preset file that sounds (empty for none), and
        "1" when the sound was changed since that preset was loaded or saved. */
    static constexpr const char* presetFileAttribute = "presetFile";
    static constexpr const char* presetModifiedAttribute = "presetModified";

    //=== Engine seams ===================================================================
    /** Switches HQ when its parameter changed, then maps the parameters to engine settings
        when a parameter or the host tempo changed since the last mapping. */
    void updateParameters();
    /** Prepares the engine for a rate and block size (both doubled in HQ). */
    void prepareEngine (double rate, int engineBlockSize);
    /** Runs the signal chain in place on one or two channels of at most the prepared block
        size, at twice the rate in HQ. Virtual so tests can put an engine of known output in
        its place. */
    virtual void processEngine (juce::dsp::ProcessContextReplacing<float> context);
    /** The two halves of processEngine at the engine rate: the tape echo (input to echo,
        filling the direct buffer), then chorus, reverb, mix, tone and output stage. */
    void processTapeEcho (juce::dsp::AudioBlock<float>& work) noexcept;
    void processEchoOutput (juce::dsp::AudioBlock<float>& work) noexcept;
    /** Gives the buffer the block's shape (without reallocating when it fits) and copies it. */
    void copyBlockToBuffer (juce::AudioBuffer<float>& buffer, const juce::dsp::AudioBlock<float>& block);

    /** The parameter at an index of ParameterIndex. */
    QX_NewFloatParameter* getParameterAt (int index) const noexcept { return parameterPointers[(size_t) index]; }

    //=== Members, in declaration order ==================================================
    std::unique_ptr<QX_PluginSettings> pluginSettings;
    float currentPresetIndex = 0.0f;
    std::atomic<bool> preparePending { true };
    std::atomic<bool> stateAppliedBeforePrepare { false };
    /** The preset that sounds: its name, its file and whether it was changed since, set
        together by every successful loadPresetFile, by a host state and by saving. The
        window knows the loaded preset by its file, since list indices change with the folder. */
    LoadedPreset loadedPreset;
    /** The name and the file of loadedPreset, each read alone. */
    LoadedPreset::TextPart<&LoadedPreset::Value::name> presetName { loadedPreset };
    LoadedPreset::TextPart<&LoadedPreset::Value::file> currentPresetPath { loadedPreset };
    AtomicEditorSize lastEditorSize { { 1245, 441 } };
    AtomicEditorSize::Side newCurrentWidth { lastEditorSize, true };
    AtomicEditorSize::Side newCurrentHeight { lastEditorSize, false };
    juce::AudioPlayHead::CurrentPositionInfo hostPosition;
    double lastBlockBpm = 120.0;
    std::array<QX_NewFloatParameter*, numParameters> parameterPointers {};
    std::atomic<bool> syncOn { false };
    juce::AudioBuffer<float> dryBuffer, noiseBuffer;
    verindal::QX_DelayLine dryDelayL, dryDelayR;
    double currentSampleRate = 44100.0;
    double lastTempo = 0.0;
    int currentBlockSize = 0;
    std::atomic<bool> parametersChanged { true };
    std::atomic<juce::uint32> lastStateRestoreTime { 0 };
    std::atomic<int> loadedMajorVersion { 0 }, loadedMinorVersion { 0 }, loadedRevisionVersion { 0 };
    QX_StaticFilePlayer originalNoisePlayer;
    QX_StaticFilePlayer fullNoisePlayer;
    DSPState engine;
    bool duckingOn = false;
    float inputGain = 1.0f, outputGain = 1.0f;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    bool hqActive = false;
    verindal::QX_NewsfeedProcessor newsfeedProcessor;

    // Display values of the engine, reached under the names the window and texts use.
    std::atomic<float>& inputLevel = engine.inputLevel;
    std::array<std::atomic<float>, 4>& headTimeMs = engine.headTimeMs;
    std::atomic<int>& speedStepIndex = engine.speedStepIndex;
    std::atomic<float>& motorSpeedDisplay = engine.motorSpeedDisplay;
    juce::String (&noteDivisionNames)[4][5] = engine.noteDivisionNames;
    std::atomic<int>& echoMode = engine.echoMode;

    // The final mix's smoothers belong to the engine state; the processor reaches them here.
    verindal::QX_Smoother& powerSmooth = engine.powerSmooth;
    verindal::QX_Smoother& mixSmooth = engine.mixSmooth;

    /** The news tag under which the news service files this plug-in's items (a build
        option, WAVELORN_NEWS_TAG). */
    static constexpr const char* newsTag = wavelorn::newsservice::tag;

    /** The millisecond clock of the 200 ms rule for a restored editor size and HQ switch;
        tests put a clock of their own here. */
    juce::uint32 (*millisecondClock)() = &juce::Time::getMillisecondCounter;

private:
    void createParameters();
    void setParameterFlags();
    void findStartupPreset();
    /** Applies a preset element's values (loadPresetFromXml's steps after the tag check)
        and returns the preset name it holds. */
    juce::String applyPresetElement (const juce::XmlElement& xml);
    /** Whether a preset or state sets this parameter: locked ones and HQ keep their values. */
    bool appliesToParameter (const QX_NewFloatParameter& parameter) const;
    /** The value a preset or state element gives a parameter: its attribute, else its default. */
    static float presetValueFor (const juce::XmlElement& xml, const QX_NewFloatParameter& parameter);
    /** A preset file's element: none for a path that is not absolute, a file that is not a
        regular one of a sane size, does not parse or has another root. */
    std::unique_ptr<juce::XmlElement> readPresetFile (const juce::String& fullPath) const;
    mutable std::atomic<juce::uint64> presetFileReads { 0 };

    void readHostPosition();
    void processChunk (juce::AudioBuffer<float>& chunk, bool stereo);
    void mixNoise (int numSamples);
    void mixDryAndWet (juce::AudioBuffer<float>& chunk, bool stereo);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WavelornAudioProcessor)
};
