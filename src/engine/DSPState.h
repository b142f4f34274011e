#pragma once
#include <array>
#include <atomic>
#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/QX_BBDChorus.h"
#include "dsp/QX_Convolution.h"
#include "dsp/QX_EasyComp.h"
#include "dsp/QX_SaturationStage.h"
#include "dsp/QX_Smoother.h"
#include "dsp/QX_ToneNetwork.h"
#include "engine/TapeRecords.h"

/**
    Everything the tape-echo engine keeps from sample to sample, in one record that
    preparation sets up for an engine rate (the host rate, doubled in HQ).

    The display values (meter, head times, speed step, motor speed, echo mode) are
    written by the audio thread and read by the window and the parameter texts without
    a lock, so they are relaxed atomics.
*/
struct WavelornDSPState
{
    WavelornDSPState();

    struct MaxDelay
    {
        double sampleRate = 44100.0;
        double maximumTimeMs = 15000.0;
        double samples = 661500.0;
    };

    /** A one-pole low-pass with a tanh-shaped state, for the slow random tape drift. */
    struct DriftFilter
    {
        double sampleRate = 44100.0;
        float state = 0.0f;
        float g = 0.0f;
        float oneOverOnePlusG = 1.0f;
    };

    /** The one-pole low-pass that darkens each repeat in the feedback path. */
    struct FeedbackFilter
    {
        float state = 0.0f;
        float g = 0.4f;
    };

    /** Attack/release follower of the input sum: the level meter. */
    struct InputFollower
    {
        double sampleRate = 44100.0;
        float attackCoef = 0.0f;
        float releaseCoef = 0.0f;
        float state = 0.0f;
    };

    MaxDelay maxDelay;
    juce::AudioBuffer<float> reverbBuffer, chorusBuffer, directBuffer;
    juce::NormalisableRange<float> speedStepRange { 0.0f, 4.0f };
    std::atomic<int> speedStepIndex { -1 };
    juce::String noteDivisionNames[4][5];
    verindal::QX_TapeLine tapeLineL, tapeLineR;
    float feedbackL = 0.0f, feedbackR = 0.0f;
    bool syncActive = false, repeatOn = false, echoOn = false, sosOn = false;
    float stereoModeMix = 0.0f;
    std::atomic<float> motorSpeedDisplay { 0.0f };
    std::atomic<int> echoMode { -1 };
    std::array<std::atomic<float>, 4> headTimeMs {};

    verindal::QX_Smoother motorSpeedSmooth, intensitySmooth, trimmerSmooth, repeatRateSmooth,
        driftScaleSmooth, headEnableSmooth[4], echoPowerSmooth, echoVolumeSmooth, chorusSendSmooth,
        reverbAmountSmooth, stereoModeSmooth, directLevelSmooth, directPowerSmooth, reverbLevelSmooth;

    verindal::QX_DelayGlide headGlides[4];
    verindal::QX_Smoother headLevelSmooth[4];
    verindal::QX_SaturationStage saturationL, saturationR;
    float tempoBpm = 120.0f;
    juce::Random driftRandom;
    DriftFilter driftFilter;
    verindal::QX_Compander companderL, companderR;
    verindal::QX_BBDChorus chorus;
    FeedbackFilter feedbackFilterL, feedbackFilterR;
    verindal::QX_Convolution reverbConvolution, inputConvolution;
    verindal::QX_ToneNetwork toneNetworkL, toneNetworkR;
    InputFollower inputFollower;
    std::atomic<float> inputLevel { 0.0f };
    verindal::QX_EasyComp duckerL, duckerR;

    // At the host rate (also in HQ): Power and Mix of the final mix around the engine.
    verindal::QX_Smoother powerSmooth, mixSmooth;

    // Glide coefficients depend only on the direction and the engine rate: computed once
    // per preparation with the same single-precision arithmetic as per sample.
    float glideRiseCoef = 0.0f, glideFallCoef = 0.0f;
};
