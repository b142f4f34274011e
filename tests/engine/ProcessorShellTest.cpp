/*
 * Checks what a freshly built WavelornAudioProcessor reports to a host: its name, a single unnamed
 * program, no MIDI in or out, a zero tail, an editor, and one stereo bus on each side. A second
 * test pins the members the constructor sets, including a 2x oversampler and every parameter
 * sitting at its default. The third feeds isBusesLayoutSupported a table of layouts built by
 * makeLayout: it accepts a mono or stereo main input with a stereo main output, with extra buses
 * allowed only when disabled. Each test builds its own processor.
 */
#include <gtest/gtest.h>

#include "engine/WavelornAudioProcessor.h"

using Layout = juce::AudioProcessor::BusesLayout;

namespace
{
// Copies the channel sets into the input and output bus lists in the order given. An empty list
// leaves that side with no buses at all, which the "no output bus" case relies on.
Layout makeLayout (std::initializer_list<juce::AudioChannelSet> inputs,
                   std::initializer_list<juce::AudioChannelSet> outputs)
{
    Layout layout;
    layout.inputBuses.addArray (inputs);
    layout.outputBuses.addArray (outputs);
    return layout;
}
} // namespace

TEST (ProcessorShell, ANewInstanceDescribesItselfToTheHost)
{
    WavelornAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Wavelorn");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.hasEditor());

    EXPECT_EQ (processor.getBusCount (true), 1);
    EXPECT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    // The default layout is stereo in, even though the layout test also accepts a mono input.
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);
}

TEST (ProcessorShell, ConstructionLeavesTheStartValues)
{
    WavelornAudioProcessor processor;

    EXPECT_EQ (processor.newCurrentWidth, 1245);
    EXPECT_EQ (processor.newCurrentHeight, 441);
    // Three entries taken from different rows and columns, so a shifted row or column in the name
    // table shows up.
    EXPECT_EQ (processor.noteDivisionNames[3][0], "2/1d");
    EXPECT_EQ (processor.noteDivisionNames[0][4], "1/64");
    EXPECT_EQ (processor.noteDivisionNames[1][2], "1/4T");
    EXPECT_EQ (processor.hostPosition.bpm, 120.0);
    EXPECT_EQ (processor.hostPosition.timeSigNumerator, 4);
    EXPECT_EQ (processor.hostPosition.timeSigDenominator, 4);
    EXPECT_EQ (processor.lastBlockBpm, 120.0);
    EXPECT_EQ (processor.currentPresetIndex, 0.0f);
    EXPECT_TRUE (processor.preparePending);
    EXPECT_FALSE (processor.stateAppliedBeforePrepare);
    EXPECT_FALSE (processor.hqActive);
    EXPECT_TRUE (processor.parametersChanged.load());
    // ASSERT rather than EXPECT, so a null oversampler ends the test before the next line
    // dereferences it.
    ASSERT_NE (processor.oversampler, nullptr);
    EXPECT_EQ (processor.oversampler->getOversamplingFactor(), 2u);

    // Compares each parameter's value with its own default. Streaming paramID names the parameter
    // that failed.
    for (auto* parameter : processor.parameterPointers)
        EXPECT_FLOAT_EQ (parameter->getValue(), parameter->getDefaultValue()) << parameter->paramID;
}

TEST (ProcessorShell, BusLayoutsNeedStereoOutAndMonoOrStereoIn)
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto disabled = juce::AudioChannelSet::disabled();
    const auto three = juce::AudioChannelSet::createLCR();

    // what labels a failing case in the message; accepted is the answer the processor must give.
    struct Case { const char* what; Layout layout; bool accepted; };
    const Case cases[] = {
        { "mono in, stereo out",            makeLayout ({ mono }, { stereo }),                  true },
        { "stereo in, stereo out",          makeLayout ({ stereo }, { stereo }),                true },
        { "empty second buses",             makeLayout ({ stereo, disabled }, { stereo, disabled }), true },
        { "mono out",                       makeLayout ({ mono }, { mono }),                    false },
        { "stereo in, mono out",            makeLayout ({ stereo }, { mono }),                  false },
        { "three-channel input",            makeLayout ({ three }, { stereo }),                 false },
        { "no input channels",              makeLayout ({ disabled }, { stereo }),              false },
        { "channels on a second input",     makeLayout ({ stereo, mono }, { stereo }),          false },
        { "channels on a second output",    makeLayout ({ stereo }, { stereo, stereo }),        false },
        { "no output bus",                  makeLayout ({ stereo }, {}),                        false },
    };

    // One processor answers every case, because each layout is passed in as a question and is not
    // applied.
    WavelornAudioProcessor processor;

    for (const auto& c : cases)
        EXPECT_EQ (processor.isBusesLayoutSupported (c.layout), c.accepted) << c.what;
}
