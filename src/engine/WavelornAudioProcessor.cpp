#include "engine/WavelornAudioProcessor.h"

#include "engine/NoiseRecordings.h"
#include "window/WavelornAudioProcessorEditor.h"

namespace
{
struct ParameterDefinition
{
    const char* id;
    const char* name;
    const char* label;
    float start, end, defaultValue;
};

// Creation order is the host's parameter order; indices match ParameterIndex.
constexpr std::array<ParameterDefinition, WavelornAudioProcessor::numParameters> parameterTable { {
    { "HQ",       "HQ",                "",   0.0f,   1.0f,   0.0f },
    { "POWER",    "Power",             "",   0.0f,   1.0f,   1.0f },
    { "DPOWER",   "Direct Signal",     "",   0.0f,   1.0f,   1.0f },
    { "DLEVEL",   "Direct Level",      "%",  0.0f,   100.0f, 50.0f },
    { "EPOWER",   "Echo Power",        "",   0.0f,   1.0f,   1.0f },
    { "EMODE",    "Echo Mode",         "",   0.0f,   5.0f,   2.0f },
    { "EREPMODE", "Echo Repeat Mode",  "",   0.0f,   1.0f,   0.0f },
    { "EINT",     "Echo Intensity",    "%",  0.0f,   100.0f, 50.0f },
    { "ERATE",    "Echo Repeat Rate",  "%",  0.0f,   100.0f, 50.0f },
    { "EVOL",     "Echo Volume",       "%",  0.0f,   100.0f, 50.0f },
    { "SOSPOW",   "S on S",            "",   0.0f,   1.0f,   0.0f },
    { "CHPOWER",  "Chorus Power",      "",   0.0f,   1.0f,   0.0f },
    { "CHRATE",   "Chorus Intensity",  "%",  0.0f,   100.0f, 50.0f },
    { "CHLVL",    "Chorus Level",      "%",  0.0f,   100.0f, 50.0f },
    { "REVAMT",   "Reverb Volume",     "%",  0.0f,   100.0f, 0.0f },
    { "REVLVL",   "Reverb Level",      "%",  0.0f,   100.0f, 50.0f },
    { "BASS",     "Bass",              "%",  0.0f,   100.0f, 50.0f },
    { "TREBLE",   "Treble",            "%",  0.0f,   100.0f, 50.0f },
    { "TSPEED",   "Motor Speed",       "%",  0.0f,   100.0f, 100.0f },
    { "STMODE",   "Stereo Mode",       "",   0.0f,   1.0f,   1.0f },
    { "NOISE",    "Noise Level",       "%",  0.0f,   100.0f, 5.0f },
    { "DUCK",     "Ducking",           "%",  0.0f,   100.0f, 0.0f },
    { "TGC",      "Fbk Trimmer",       "%",  0.0f,   200.0f, 100.0f },
    { "AGE",      "Age",               "%",  0.0f,   100.0f, 50.0f },
    { "SYNC",     "Sync",              "",   0.0f,   1.0f,   0.0f },
    { "IGAIN",    "Input Gain",        "dB", -24.0f, 24.0f,  0.0f },
    { "OGAIN",    "Output Gain",       "dB", -24.0f, 24.0f,  0.0f },
    { "MIX",      "Mix",               "%",  0.0f,   100.0f, 100.0f },
} };

constexpr std::array discreteParameterIds { "HQ", "POWER", "DPOWER", "EPOWER", "EMODE", "EREPMODE",
                                            "SOSPOW", "CHPOWER", "STMODE", "SYNC" };
constexpr std::array fixedParameterIds { "HQ", "POWER", "IGAIN", "OGAIN", "MIX", "CHLVL", "REVLVL",
                                         "NOISE", "STMODE", "TGC", "TSPEED", "AGE", "DUCK" };

template <size_t N>
bool contains (const std::array<const char*, N>& ids, const juce::String& id)
{
    return std::any_of (ids.begin(), ids.end(), [&] (const char* each) { return id == each; });
}
} // namespace

//==============================================================================
WavelornAudioProcessor::DSPState::DSPState()
{
    static constexpr const char* divisions[4][5] = {
        { "1/4",  "1/8",  "1/16", "1/32", "1/64" },
        { "1/1T", "1/2T", "1/4T", "1/8T", "1/16T" },
        { "1/1",  "1/2",  "1/4",  "1/8",  "1/16" },
        { "2/1d", "1/1d", "1/2d", "1/4d", "1/8d" },
    };

    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 5; ++column)
            noteDivisionNames[row][column] = divisions[row][column];
}

//==============================================================================
WavelornAudioProcessor::WavelornAudioProcessor()
    : AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                       .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    // The members above (the noise players, the engine state and the news feed among them)
    // are built in declaration order before this body runs.
    pluginSettings = std::make_unique<QX_PluginSettings>();

    newCurrentWidth = 1245;
    newCurrentHeight = 441;
    savingPresetFile = false;
    parametersChanged = true;
    loadedMajorVersion = loadedMinorVersion = loadedRevisionVersion = 0;
    lastBlockBpm = 120.0;
    currentSampleRate = 44100.0;
    lastTempo = 0.0;
    hqActive = false;

    oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
        2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, false);

    createParameters();

    originalNoisePlayer.loadFromStream (wavelorn::createNoiseRecordingStream (wavelorn::NoiseRecording::original).release());
    fullNoisePlayer.loadFromStream (wavelorn::createNoiseRecordingStream (wavelorn::NoiseRecording::full).release());

    setParameterFlags();

    preparePending = true;
    stateAppliedBeforePrepare = false;

    for (auto* parameter : parameterPointers)
        parameter->setValueNotifyingHost (parameter->getDefaultValue());

    pluginSettings->load();
    findStartupPreset();

    currentPresetIndex = 0.0f;

    if (newsfeedProcessor.enabled)
    {
        newsfeedProcessor.setNewsfeedFile (pluginSettings->settingsPath + "newsfeed.xml");
        newsfeedProcessor.setPluginTag (newsTag);
        newsfeedProcessor.startFetching();
    }
}

WavelornAudioProcessor::~WavelornAudioProcessor() = default;

void WavelornAudioProcessor::createParameters()
{
    for (size_t index = 0; index < parameterTable.size(); ++index)
    {
        const auto& definition = parameterTable[index];
        auto* parameter = new QX_NewFloatParameter (this, definition.id, definition.name,
                                                    juce::NormalisableRange<float> (definition.start, definition.end),
                                                    definition.label, definition.defaultValue);
        parameterPointers[index] = parameter;
        addParameter (parameter);
    }
}

void WavelornAudioProcessor::setParameterFlags()
{
    for (auto* parameter : parameterPointers)
    {
        const auto& id = parameter->paramID;

        if (contains (discreteParameterIds, id))
        {
            parameter->isDiscreteFlag = true;
            parameter->isBooleanFlag = id != "EMODE";
        }

        if (contains (fixedParameterIds, id))
            parameter->randomizable = false;
    }
}

void WavelornAudioProcessor::findStartupPreset()
{
    const juce::File presetsFolder (juce::File::addTrailingSeparator (pluginSettings->presetsPath));

    if (! juce::File::isAbsolutePath (presetsFolder.getFullPathName()) || ! presetsFolder.isDirectory())
        return;

    // Directory listings on Linux come in file-system order; sort them so that "the folder
    // listed first" is the same on every machine.
    auto subFolders = presetsFolder.findChildFiles (juce::File::findDirectories, false, "*");
    subFolders.sort();

    for (const auto& folder : subFolders)
    {
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.vrp"))
        {
            if (file.getFileNameWithoutExtension() == "00 - INIT")
            {
                pluginSettings->defaultPresetFile = file;
                presetName = pluginSettings->presetNameList.isEmpty() ? juce::String()
                                                                     : pluginSettings->presetNameList[0];
                loadPresetFile (file.getFullPathName());
                return;
            }
        }
    }
}

//==============================================================================
const juce::String WavelornAudioProcessor::getName() const { return JucePlugin_Name; }
double WavelornAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool WavelornAudioProcessor::acceptsMidi() const { return false; }
bool WavelornAudioProcessor::producesMidi() const { return false; }
bool WavelornAudioProcessor::isMidiEffect() const { return false; }
bool WavelornAudioProcessor::hasEditor() const { return true; }
juce::AudioProcessorEditor* WavelornAudioProcessor::createEditor() { return new WavelornAudioProcessorEditor (*this); }
int WavelornAudioProcessor::getNumPrograms() { return 1; }
int WavelornAudioProcessor::getCurrentProgram() { return 0; }
void WavelornAudioProcessor::setCurrentProgram (int) {}
const juce::String WavelornAudioProcessor::getProgramName (int) { return {}; }
void WavelornAudioProcessor::changeProgramName (int, const juce::String&) {}
void WavelornAudioProcessor::releaseResources() {}

bool WavelornAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.outputBuses.isEmpty() || layouts.getMainOutputChannels() != 2)
        return false;

    if (layouts.outputBuses.size() > 1 && layouts.getChannelSet (false, 1).size() != 0)
        return false;

    if (layouts.inputBuses.size() > 1 && layouts.getChannelSet (true, 1).size() != 0)
        return false;

    const auto inputChannels = layouts.getMainInputChannels();
    return inputChannels == 1 || inputChannels == 2;
}

//==============================================================================
// Block processing, state and presets. Until the engine is built the wet path passes the
// input through unchanged (a mono input feeds both outputs), and no state is kept.
void WavelornAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    currentSampleRate = sampleRate;
    currentBlockSize = maximumExpectedSamplesPerBlock;
    preparePending = false;
}

void WavelornAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (getTotalNumInputChannels() == 1 && buffer.getNumChannels() > 1)
        buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());
}

void WavelornAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (getTotalNumInputChannels() == 1 && buffer.getNumChannels() > 1)
        buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());
}

void WavelornAudioProcessor::reset() {}
void WavelornAudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void WavelornAudioProcessor::setStateInformation (const void*, int) {}
void WavelornAudioProcessor::loadPresetFile (const juce::String&) {}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new WavelornAudioProcessor();
}
