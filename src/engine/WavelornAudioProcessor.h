#pragma once
#include <array>
#include <atomic>
#include <memory>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "engine/QX_DelayLine.h"
#include "engine/QX_NewFloatParameter.h"
#include "engine/QX_StaticFilePlayer.h"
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
    struct DSPState
    {
        DSPState();

        // Display values: written by the engine, read by the window and the parameter texts.
        std::atomic<float> inputLevel { 0.0f };
        std::array<std::atomic<float>, 4> headTimeMs {};
        std::atomic<int> speedStepIndex { -1 };
        std::atomic<float> motorSpeedDisplay { 0.0f };
        juce::String noteDivisionNames[4][5];
        float tempoBpm = 120.0f;
    };

    WavelornAudioProcessor();
    ~WavelornAudioProcessor() override;

    //=== Host-facing overrides ==========================================================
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

    //=== Presets ========================================================================
    void loadPresetFile (const juce::String& fullPath);

    /** The parameter at an index of ParameterIndex. */
    QX_NewFloatParameter* getParameterAt (int index) const noexcept { return parameterPointers[(size_t) index]; }

    //=== Members, in declaration order ==================================================
    std::unique_ptr<QX_PluginSettings> pluginSettings;
    float currentPresetIndex = 0.0f;
    bool preparePending = true;
    bool stateAppliedBeforePrepare = false;
    juce::String presetName;
    int newCurrentWidth = 1245;
    int newCurrentHeight = 441;
    juce::AudioPlayHead::CurrentPositionInfo hostPosition;
    double lastBlockBpm = 120.0;
    std::array<QX_NewFloatParameter*, numParameters> parameterPointers {};
    std::atomic<bool> syncOn { false };
    juce::AudioBuffer<float> dryBuffer, noiseBuffer;
    verindal::QX_DelayLine dryDelayL, dryDelayR;
    double currentSampleRate = 44100.0;
    double lastTempo = 0.0;
    int currentBlockSize = 0;
    std::atomic<bool> savingPresetFile { false };
    std::atomic<bool> parametersChanged { true };
    juce::uint32 lastStateRestoreTime = 0;
    int loadedMajorVersion = 0, loadedMinorVersion = 0, loadedRevisionVersion = 0;
    QX_StaticFilePlayer originalNoisePlayer;
    QX_StaticFilePlayer fullNoisePlayer;
    DSPState engine;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    bool hqActive = false;
    verindal::QX_NewsfeedProcessor newsfeedProcessor;

    // Display values of the engine, reached under the names the window and texts use.
    std::atomic<float>& inputLevel = engine.inputLevel;
    std::array<std::atomic<float>, 4>& headTimeMs = engine.headTimeMs;
    std::atomic<int>& speedStepIndex = engine.speedStepIndex;
    std::atomic<float>& motorSpeedDisplay = engine.motorSpeedDisplay;
    juce::String (&noteDivisionNames)[4][5] = engine.noteDivisionNames;

    /** The news tag under which the news service files this plug-in's items. */
    static constexpr const char* newsTag = "wavelorn";

private:
    void createParameters();
    void setParameterFlags();
    void findStartupPreset();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WavelornAudioProcessor)
};
