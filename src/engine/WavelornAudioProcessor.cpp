#include "engine/WavelornAudioProcessor.h"
#include "engine/PresetFolder.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/NoiseRecordings.h"
#include "framework/SafeXml.h"
#include "framework/TextNumbers.h"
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
constexpr std::array notRandomizableParameterIds { "HQ", "POWER", "IGAIN", "OGAIN", "MIX", "CHLVL", "REVLVL",
                                         "NOISE", "STMODE", "TGC", "TSPEED", "AGE", "DUCK" };

template <size_t N>
bool contains (const std::array<const char*, N>& ids, const juce::String& id)
{
    return std::any_of (ids.begin(), ids.end(), [&] (const char* each) { return id == each; });
}
} // namespace

//==============================================================================
WavelornAudioProcessor::WavelornAudioProcessor (const juce::File& settingsBaseFolder)
    : AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                       .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    // The members above (the noise players, the engine state and the news feed among them)
    // are built in declaration order before this body runs.
    pluginSettings = std::make_unique<QX_PluginSettings> (settingsBaseFolder);

    lastEditorSize.store ({ 1245, 441 });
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

    // "Disable Newsfeed": no request at all, and the window keeps the bell hidden.
    newsfeedProcessor.enabled = ! pluginSettings->newsfeedDisabled;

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

        if (contains (notRandomizableParameterIds, id))
            parameter->randomizable = false;
    }
}

void WavelornAudioProcessor::findStartupPreset()
{
    // The presets path comes from the settings file and may be anything.
    const auto presetsFolder = verindal::presetFolder::fromPath (pluginSettings->presetsPath);

    if (! presetsFolder.isDirectory())
        return;

    // Directory listings on Linux come in file-system order; a natural, case-insensitive
    // order makes "the folder listed first" the same on every machine.
    verindal::presetFolder::ScanBudget budget;

    for (const auto& folder : verindal::presetFolder::list (presetsFolder, budget))
    {
        if (! folder.isDirectory())
            continue;

        for (const auto& file : verindal::presetFolder::list (folder, budget))
        {
            if (verindal::presetFolder::isPresetFile (file) && file.getFileNameWithoutExtension() == "00 - INIT")
            {
                pluginSettings->defaultPresetFile = file;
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
namespace
{
/** Tempos above 260 bpm run the tape at half the tempo. */
float tapeTempo (double bpm) { return (float) (bpm > 260.0 ? bpm * 0.5 : bpm); }

/** A parameter value read from a host state or a preset file. The files come from outside,
    so the value is limited to the parameter's 0..1 range, and text that is not a finite
    number ("nan", "inf", "1e999", "abc", empty) gives the fallback.
*/
float readNormalisedValue (const juce::String& text, float fallback)
{
    auto start = text.getCharPointer().findEndOfWhitespace();
    auto digits = start;

    if (*digits == '-' || *digits == '+')
        ++digits;

    if (*digits == '.')
        ++digits;

    if (! juce::CharacterFunctions::isDigit (*digits))
        return fallback;

    const auto value = juce::CharacterFunctions::readDoubleValue (start);

    if (! std::isfinite (value))
        return fallback;

    return (float) juce::jlimit (0.0, 1.0, value);
}

juce::String attributeNameFor (const QX_NewFloatParameter& parameter)
{
    return parameter.displayName.removeCharacters (" ");
}
} // namespace

//==============================================================================
void WavelornAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // A host that prepares with nothing to process leaves the last preparation in place.
    if (! (sampleRate > 0.0) || samplesPerBlock <= 0)
        return;

    // The convolvers' FFT plans for both rates (HQ doubles the engine's block) are made
    // here: switching HQ prepares the engine again inside the audio callback.
    verindal::QX_Convolution::planTransforms (samplesPerBlock);
    verindal::QX_Convolution::planTransforms (2 * samplesPerBlock);

    dryBuffer.setSize (2, samplesPerBlock);
    noiseBuffer.setSize (2, samplesPerBlock);
    oversampler->initProcessing ((size_t) samplesPerBlock);

    // Room for the dry lines at twice the rate, so that switching HQ on inside a block
    // does not allocate them again.
    dryDelayL.reserve ((int) (10.0 * sampleRate * 2.0 * 0.001) + 1);
    dryDelayR.reserve ((int) (10.0 * sampleRate * 2.0 * 0.001) + 1);

    // The same for the tape tracks, and written once here: fresh pages cost a fault each
    // on first touch, and 15 s of tape at twice the rate takes tens of milliseconds to
    // fault in, far too long inside a block.
    const auto hqTapeLength = (size_t) (engine.maxDelay.maximumTimeMs * (sampleRate * 2.0) * 0.001);
    for (auto* tape : { &engine.tapeLineL, &engine.tapeLineR })
    {
        if (tape->buffer.capacity() < hqTapeLength)
        {
            const auto length = tape->buffer.size();
            tape->buffer.resize (hqTapeLength);
            tape->buffer.resize (length);
        }
    }

    const auto prepareForHostSettings = [this]
    {
        if (hqActive)
            prepareEngine (currentSampleRate * 2.0, currentBlockSize * 2);
        else
            prepareEngine (currentSampleRate, currentBlockSize);

        updateParameters();
        reset();
    };

    // A value is set and announced only when it changes. A host may activate us before it
    // applies its saved state; announcements made off its message thread reach it only as
    // output changes of the next block, after that state, and it would take them for ours.
    const auto setIfChanged = [] (QX_NewFloatParameter& parameter, float newValue)
    {
        if (parameter.getValue() != newValue)
            parameter.setValueNotifyingHost (newValue);
    };

    if (preparePending.load (std::memory_order_relaxed))
    {
        currentSampleRate = sampleRate;
        currentBlockSize = samplesPerBlock;
        prepareForHostSettings();

        // A fresh instance starts from its defaults; a state or preset applied before this
        // first preparation stays.
        if (! stateAppliedBeforePrepare.load (std::memory_order_relaxed))
            for (auto* parameter : parameterPointers)
                setIfChanged (*parameter, parameter->getDefaultValue());

        preparePending.store (false, std::memory_order_relaxed);
        return;
    }

    if (sampleRate == currentSampleRate && samplesPerBlock == currentBlockSize)
        return;

    currentSampleRate = sampleRate;
    currentBlockSize = samplesPerBlock;

    std::array<float, numParameters> values {};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = parameterPointers[i]->getValue();

    prepareForHostSettings();

    for (size_t i = 0; i < values.size(); ++i)
        setIfChanged (*parameterPointers[i], values[i]);
}

void WavelornAudioProcessor::reset()
{
    oversampler->reset();
}

//==============================================================================
void WavelornAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The final mix's smoothers decay towards 0 as well: no denormals anywhere in the block.
    const juce::ScopedNoDenormals noDenormals;
    const auto ins = getTotalNumInputChannels();
    const auto outs = getTotalNumOutputChannels();
    const auto numSamples = buffer.getNumSamples();

    for (int channel = juce::jmin (ins, 2); channel < juce::jmin (outs, buffer.getNumChannels()); ++channel)
        buffer.clear (channel, 0, numSamples);

    // Nothing is sized before the first preparation; every accepted layout has two outputs.
    if (currentBlockSize <= 0 || buffer.getNumChannels() < 2 || numSamples <= 0)
        return;

    readHostPosition();
    updateParameters();

    const bool stereo = ins == 2 && outs == 2;

    // The oversampler and the scratch buffers hold the prepared block size; a longer host
    // block is processed in pieces of at most that size.
    for (int start = 0; start < numSamples; start += currentBlockSize)
    {
        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), 2, start,
                                        juce::jmin (currentBlockSize, numSamples - start));
        processChunk (chunk, stereo);
    }

    if (! stereo)
        for (int channel = 1; channel < buffer.getNumChannels(); ++channel)
            buffer.copyFrom (channel, 0, buffer, 0, 0, numSamples);
}

void WavelornAudioProcessor::readHostPosition()
{
    auto bpm = 120.0;
    hostPosition.resetToDefault();

    if (auto* host = getPlayHead())
    {
        if (const auto position = host->getPosition())
        {
            if (const auto signature = position->getTimeSignature())
            {
                hostPosition.timeSigNumerator = signature->numerator;
                hostPosition.timeSigDenominator = signature->denominator;
            }

            if (const auto loop = position->getLoopPoints())
            {
                hostPosition.ppqLoopStart = loop->ppqStart;
                hostPosition.ppqLoopEnd = loop->ppqEnd;
            }

            hostPosition.frameRate = position->getFrameRate().orFallback (hostPosition.frameRate);
            hostPosition.timeInSamples = position->getTimeInSamples().orFallback (0);
            hostPosition.timeInSeconds = position->getTimeInSeconds().orFallback (0.0);
            hostPosition.editOriginTime = position->getEditOriginTime().orFallback (0.0);
            hostPosition.ppqPosition = position->getPpqPosition().orFallback (0.0);
            hostPosition.ppqPositionOfLastBarStart = position->getPpqPositionOfLastBarStart().orFallback (0.0);
            hostPosition.isPlaying = position->getIsPlaying();
            hostPosition.isRecording = position->getIsRecording();
            hostPosition.isLooping = position->getIsLooping();

            // A tempo of 0, below 0 or not finite would stop a synced tape or divide by zero.
            bpm = position->getBpm().orFallback (120.0);
            if (! std::isfinite (bpm) || bpm <= 0.0)
                bpm = 120.0;

            hostPosition.bpm = bpm;

            if (hostPosition.ppqPosition == 0.0 && syncOn.load (std::memory_order_relaxed))
                engine.tempoBpm = tapeTempo (lastBlockBpm);
        }
    }

    lastBlockBpm = bpm;

    if (bpm != lastTempo)
    {
        engine.tempoBpm = tapeTempo (bpm);
        lastTempo = bpm;
        parametersChanged.store (true, std::memory_order_relaxed);
    }
}

void WavelornAudioProcessor::processChunk (juce::AudioBuffer<float>& chunk, bool stereo)
{
    const auto numSamples = chunk.getNumSamples();

    // Sized for the prepared block in prepareToPlay: no allocation here.
    dryBuffer.makeCopyOf (chunk, true);
    noiseBuffer.makeCopyOf (chunk, true);

    mixNoise (numSamples);

    for (int channel = 0; channel < 2; ++channel)
        chunk.addFrom (channel, 0, noiseBuffer, channel, 0, numSamples);

    juce::dsp::AudioBlock<float> block (chunk);
    auto engineBlock = stereo ? block : block.getSingleChannelBlock (0);
    processEngine (juce::dsp::ProcessContextReplacing<float> (engineBlock));

    mixDryAndWet (chunk, stereo);
}

void WavelornAudioProcessor::mixNoise (int numSamples)
{
    auto& player = getParameterAt (stereoModeIndex)->getValue() > 0.5f ? fullNoisePlayer : originalNoisePlayer;
    const auto gain = getParameterAt (noiseIndex)->getValue() * 0.25f;

    // A player without a recording adds no noise but keeps the input at the same level.
    player.mixNextFrames (noiseBuffer.getWritePointer (0), noiseBuffer.getWritePointer (1), numSamples,
                          gain, 0.5f, 0.5f);
}

void WavelornAudioProcessor::mixDryAndWet (juce::AudioBuffer<float>& chunk, bool stereo)
{
    const auto numSamples = chunk.getNumSamples();
    const auto latency = oversampler->getLatencyInSamples();
    const auto* dryL = dryBuffer.getReadPointer (0);
    const auto* dryR = dryBuffer.getReadPointer (1);
    auto* outL = chunk.getWritePointer (0);
    auto* outR = chunk.getWritePointer (1);

    // The dry lines are used only in HQ: switching HQ on prepares them afresh (empty), so
    // writing them without HQ would be wasted.
    const auto delayed = [this, latency] (verindal::QX_DelayLine& line, float sample)
    {
        const auto d = line.read (latency);
        line.write (sample);
        return d;
    };

    // The two smoothers a piece at a time; the equal-power gains are worked out again only
    // when the mix moved (it mostly rests), the same values without two trig calls a sample.
    constexpr int piece = 64;
    float mix[piece], power[piece], wetGains[piece], dryGains[piece], delayedL[piece], delayedR[piece];
    auto gainsFor = std::numeric_limits<float>::quiet_NaN();
    auto wetGain = 0.0f, dryGain = 0.0f;

    for (int start = 0; start < numSamples; start += piece)
    {
        const auto count = juce::jmin (piece, numSamples - start);
        mixSmooth.processBlock (mix, count);
        powerSmooth.processBlock (power, count);

        const float* dL = dryL + start;
        const float* dR = dryR + start;
        if (hqActive)
        {
            for (int k = 0; k < count; ++k)
            {
                delayedL[k] = delayed (dryDelayL, dryL[start + k]);
                if (stereo)
                    delayedR[k] = delayed (dryDelayR, dryR[start + k]);
            }
            dL = delayedL;
            dR = delayedR;
        }

        auto* oL = outL + start;
        auto* oR = outR + start;
        if (! stereo)
        {
            for (int k = 0; k < count; ++k)
            {
                const auto s = mix[k], p = power[k];
                const auto m = s * oL[k] + (1.0f - s) * dL[k];
                oL[k] = (1.0f - p) * dL[k] + p * m;
            }
            continue;
        }

        for (int k = 0; k < count; ++k)
        {
            // Equal power: at s = 0.5 both gains are cos(pi / 4).
            const auto s = mix[k];
            if (! (s == gainsFor))
            {
                const auto a = ((2.0f * s - 1.0f) + 1.0f) * juce::MathConstants<float>::pi * 0.25f;
                wetGain = std::sin (a);
                dryGain = std::cos (a);
                gainsFor = s;
            }
            wetGains[k] = wetGain;
            dryGains[k] = dryGain;
        }

        for (int k = 0; k < count; ++k)
        {
            const auto p = power[k];
            const auto mL = wetGains[k] * oL[k] + dryGains[k] * dL[k];
            const auto mR = wetGains[k] * oR[k] + dryGains[k] * dR[k];
            oL[k] = (1.0f - p) * dL[k] + p * mL;
            oR[k] = (1.0f - p) * dR[k] + p * mR;
        }
    }
}

void WavelornAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    for (int channel = getTotalNumInputChannels(); channel < juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels()); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
}

//==============================================================================
void WavelornAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement xml (presetRootTag);
    writePresetToXml (xml);
    copyXmlToBinary (xml, destData);
}

void WavelornAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    lastStateRestoreTime.store (millisecondClock(), std::memory_order_relaxed);

    // "VC2!", a little-endian length of at least 1, then that much UTF-8 XML text (at most
    // what the block holds). Anything else is ignored.
    if (data == nullptr || sizeInBytes < 9 || std::memcmp (data, "VC2!", 4) != 0)
        return;

    const auto* bytes = static_cast<const char*> (data);
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);

    if (length < 1)
        return;

    const auto textLength = (int) juce::jmin ((juce::uint32) (sizeInBytes - 8), length);

    // Bytes that are not UTF-8 cannot be well-formed XML.
    if (! juce::CharPointer_UTF8::isValidString (bytes + 8, textLength))
        return;

    if (const auto xml = verindal::safexml::parse (juce::String::fromUTF8 (bytes + 8, textLength)))
        loadPresetFromXml (*xml);
}

int WavelornAudioProcessor::getVersionNumber (int index)
{
    const auto components = juce::StringArray::fromTokens (JucePlugin_VersionString, ".", {});
    return components[index].getIntValue();
}

void WavelornAudioProcessor::writePresetToXml (juce::XmlElement& xml, bool forPresetFile)
{
    // One read: the name and the file written are one preset's.
    const auto preset = loadedPreset.get();

    xml.setAttribute ("presetName", preset.name);
    xml.setAttribute ("majorVersion", getVersionNumber (0));
    xml.setAttribute ("minorVersion", getVersionNumber (1));
    xml.setAttribute ("revisionVersion", getVersionNumber (2));

    for (auto* parameter : parameterPointers)
        if (parameter != getParameterAt (hqIndex))
            xml.setAttribute (attributeNameFor (*parameter), (double) parameter->getValue());

    // A preset file ends here: it carries no editor size, no HQ switch and no file of its own.
    if (forPresetFile)
        return;

    // States applied before the first preparation carry no editor size and no HQ switch.
    if (! stateAppliedBeforePrepare.load (std::memory_order_relaxed))
    {
        const auto editorSize = lastEditorSize.load();
        xml.setAttribute ("newCurrentWidth", editorSize.width);
        xml.setAttribute ("newCurrentHeight", editorSize.height);
        xml.setAttribute ("isHQ", (double) getParameterAt (hqIndex)->getValue());
    }

    // The reopened session's bar names the file that sounds and says whether the sound still
    // is that file's. A restored older state that named no file stays one, so the window can
    // still find its file by the name.
    if (preset.fileUnknown)
        return;

    xml.setAttribute (presetFileAttribute, preset.file);
    xml.setAttribute (presetModifiedAttribute, preset.modified ? 1 : 0);
}

void WavelornAudioProcessor::loadPresetFromXml (const juce::XmlElement& xml)
{
    stateAppliedBeforePrepare.store (preparePending.load (std::memory_order_relaxed), std::memory_order_relaxed);

    if (! xml.getTagName().equalsIgnoreCase (presetRootTag))
        return;

    const auto name = applyPresetElement (xml);

    // A state says which file sounded and whether it was changed since; an older state or a
    // bare preset element says neither.
    LoadedPreset::Value preset;
    preset.name = name;
    preset.fileUnknown = ! xml.hasAttribute (presetFileAttribute);

    if (! preset.fileUnknown)
    {
        preset.file = xml.getStringAttribute (presetFileAttribute);
        preset.modified = xml.getStringAttribute (presetModifiedAttribute).getIntValue() != 0;
    }

    loadedPreset.set (preset);
}

juce::String WavelornAudioProcessor::applyPresetElement (const juce::XmlElement& xml)
{
    loadedMajorVersion.store (xml.getStringAttribute ("majorVersion").getIntValue(), std::memory_order_relaxed);
    loadedMinorVersion.store (xml.getStringAttribute ("minorVersion").getIntValue(), std::memory_order_relaxed);
    loadedRevisionVersion.store (xml.getStringAttribute ("revisionVersion").getIntValue(), std::memory_order_relaxed);

    // The editor size and HQ belong to a host restore: only within 200 ms of one.
    const auto sinceRestore = (juce::uint32) (millisecondClock() - lastStateRestoreTime.load (std::memory_order_relaxed));

    if (sinceRestore <= 199)
    {
        // Saturating: a huge number must not wrap round to some other positive size. One
        // store, so no reader sees this width with another size's height.
        auto size = lastEditorSize.load();
        if (const auto width = verindal::readLeadingInt (xml.getStringAttribute ("newCurrentWidth")); width > 0)
            size.width = width;

        if (const auto height = verindal::readLeadingInt (xml.getStringAttribute ("newCurrentHeight")); height > 0)
            size.height = height;

        lastEditorSize.store (size);

        getParameterAt (hqIndex)->setValue (xml.hasAttribute ("isHQ") ? readNormalisedValue (xml.getStringAttribute ("isHQ"), 0.0f)
                                                                       : 0.0f);
    }

    for (auto* parameter : parameterPointers)
        if (appliesToParameter (*parameter))
            parameter->setValueNotifyingHost (presetValueFor (xml, *parameter));

    return xml.getStringAttribute ("presetName");
}

bool WavelornAudioProcessor::appliesToParameter (const QX_NewFloatParameter& parameter) const
{
    return ! parameter.locked.load (std::memory_order_relaxed) && &parameter != getParameterAt (hqIndex);
}

float WavelornAudioProcessor::presetValueFor (const juce::XmlElement& xml, const QX_NewFloatParameter& parameter)
{
    const auto name = attributeNameFor (parameter);
    return xml.hasAttribute (name) ? readNormalisedValue (xml.getStringAttribute (name), parameter.getDefaultValue())
                                   : parameter.getDefaultValue();
}

std::optional<bool> WavelornAudioProcessor::presetFileHoldsSound (const juce::String& fullPath) const
{
    const auto xml = readPresetFile (fullPath);

    if (xml == nullptr)
        return std::nullopt;

    // What loading the file would set against what sounds. A value read back from its text
    // differs from the float it was written from by rounding alone, well within a step of
    // the sixth decimal, the coarsest a hand-written file is likely to carry.
    constexpr auto textStep = 1.0e-6f;

    return std::all_of (parameterPointers.begin(), parameterPointers.end(), [&] (const QX_NewFloatParameter* parameter)
    {
        return ! appliesToParameter (*parameter)
            || std::abs (presetValueFor (*xml, *parameter) - parameter->getValue()) <= textStep;
    });
}

std::unique_ptr<juce::XmlElement> WavelornAudioProcessor::readPresetFile (const juce::String& fullPath) const
{
    if (! juce::File::isAbsolutePath (fullPath))
        return nullptr;

    presetFileReads.fetch_add (1, std::memory_order_relaxed);

    // Only a regular file of a sane size: a FIFO would block, a huge or deep file crash.
    auto xml = verindal::safexml::readFile (juce::File (fullPath));

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (presetRootTag))
        return nullptr;

    return xml;
}

bool WavelornAudioProcessor::loadPresetFile (const juce::String& fullPath)
{
    const auto xml = readPresetFile (fullPath);

    if (xml == nullptr)
        return false;

    stateAppliedBeforePrepare.store (preparePending.load (std::memory_order_relaxed), std::memory_order_relaxed);

    // The file's values, then its name, its path and "as it is" at once: a reader sees the
    // earlier preset or this one, never a mix of the two.
    LoadedPreset::Value preset;
    preset.name = applyPresetElement (*xml);
    preset.file = fullPath;
    loadedPreset.set (preset);
    return true;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new WavelornAudioProcessor();
}
