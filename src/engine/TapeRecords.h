#pragma once
#include <vector>

#include "dsp/QX_OnePole.h"

namespace verindal
{
/** One tape track: a circular buffer that the record head writes and the playback
    heads read behind it. */
struct QX_TapeLine
{
    double sampleRate = 44100.0;
    int length = 0;
    int writeIndex = 0;
    std::vector<float> buffer;
};

/** A tap delay (in samples) that moves towards its target exponentially, faster when
    it shrinks than when it grows: speed changes are heard as pitch bends, as on tape. */
struct QX_DelayGlide
{
    double sampleRate = 44100.0;
    float target = 0.0f;
    float current = 0.0f;
    float coef = 0.0f;
    float riseSeconds = 2.02f;
    float fallSeconds = 1.07f;
    float logResidual = -1.9661129713058472f; // ln (0.14): 86 % of a step in riseSeconds / fallSeconds
};

/** The noise-reduction compander of the tape path: the encoder compresses before the
    tape, the decoder expands after it, each around a slow one-pole envelope. */
struct QX_Compander
{
    double sampleRate = 44100.0;
    QX_OnePole encoder, decoder;
};
} // namespace verindal
