#pragma once
#include <array>
#include <memory>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "dsp/QX_BBDChorus.h"
#include "dsp/QX_Convolution.h"
#include "dsp/QX_Smoother.h"
#include "dsp/QX_ToneNetwork.h"

namespace wavelorn::testing
{

/**
    The plug-in's signal path written out plainly, one sample at a time, as a yardstick
    for the processor: parameter values in, host blocks through, the same output expected.

    It keeps its own mapping of the parameters, its own preparation and its own tape
    echo, playback colour, compander and output stage. It borrows only the blocks that
    have strong tests of their own: the convolution stages, the BBD chorus, the tone
    networks, the duckers (their processing, not their set-up) and JUCE's oversampler.

    Transcendental functions are the scalar library's, except where the engine has
    chosen otherwise on purpose: the per-sample retuning, the tape-speed curve, the
    record limiter, the saturator's erf and the output stage use glibc's vector maths,
    and the drift's input tanh is taken in double and rounded once. The reference calls
    the same routines on one value at a time, which give what any lane gives.

    The noise loop is left out: Noise Level must be 0 (the input then counts 1.5 times).
*/
class PlainTapeEcho
{
public:
    explicit PlainTapeEcho (int inputChannels);
    ~PlainTapeEcho();

    /** A parameter's normalised value, by its ID, as the host sets it. */
    void set (const juce::String& id, float normalised);

    /** The first preparation as a host makes it (rate and block size of the host). */
    void prepare (double hostRate, int hostBlockSize);

    /** Restarts every random generator: the drift, the two quantisers' dithers, the chorus. */
    void seed (juce::int64 drift, juce::int64 ditherL, juce::int64 ditherR, juce::int64 chorus);

    bool responsesInPlace() const;

    /** One host block in place (channel 0, or channels 0 and 1), at the host's tempo. */
    void processBlock (juce::AudioBuffer<float>& buffer, double bpm);

    // What the engine shows after its last sample.
    std::array<float, 4> headTimeMs {};
    int speedStepIndex = -1;
    float motorSpeedDisplay = 0.0f;
    float inputLevel = 0.0f;

private:
    struct Filter;
    struct ColourStage;
    struct Track;

    void prepareEngine (double rate, int blockSize);
    void updateParameters();
    void mapParameters();
    void processEngine (juce::dsp::AudioBlock<float> hostBlock);
    void runTapeEcho (float* workL, float* workR, int n);
    void runEchoOutput (float* workL, float* workR, int channels, int n);
    void mixDryAndWet (juce::AudioBuffer<float>& buffer, int n);

    const int inputChannels;
    std::array<float, 28> value {};
    bool parametersChanged = true;

    // The host frame.
    double hostRate = 44100.0;
    int hostBlockSize = 0;
    bool hqActive = false;
    double lastBlockBpm = 120.0, lastTempo = 0.0;
    float tempoBpm = 120.0f;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    juce::AudioBuffer<float> dry;
    struct DryLine
    {
        std::vector<float> samples;
        int writeIndex = 0;
    } dryLineL, dryLineR;
    verindal::QX_Smoother powerSmooth, mixSmooth;

    // The engine at its own rate.
    double rate = 44100.0;
    double maxDelaySamples = 0.0;
    float inputGain = 1.0f, outputGain = 1.0f;
    bool syncActive = false, repeatOn = false, echoOn = false, sosOn = false, duckingOn = false;
    std::unique_ptr<Track> left, right;
    verindal::QX_Smoother directLevel, stereoMode, repeatRate, intensity, trimmer, driftScale, motorSpeed,
        echoPower, echoVolume, chorusSend, reverbAmount, reverbLevel, directPower;
    verindal::QX_Smoother headEnable[4], headLevel[4];
    struct Glide
    {
        float target = 0.0f, current = 0.0f;
    } glides[4];
    juce::Random driftRandom;
    float driftState = 0.0f, driftG = 0.0f, driftOneOverOnePlusG = 1.0f;
    float meterState = 0.0f, meterAttack = 0.0f, meterRelease = 0.0f;
    float stereoModeMix = 0.0f;
    juce::AudioBuffer<float> directBuffer, chorusBuffer, reverbBuffer;
    verindal::QX_BBDChorus chorus;
    verindal::QX_Convolution inputConvolution, reverbConvolution;
    verindal::QX_ToneNetwork toneL, toneR;
};

} // namespace wavelorn::testing
