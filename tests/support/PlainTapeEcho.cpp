/*
 * A single-threaded tape-echo model. Parameters are set by string id as normalised values, and
 * processBlock maps them, runs the engine and mixes dry and wet. The engine runs at the host rate,
 * or at twice it through a 2x oversampler when HQ is on. Each sample passes through input
 * attenuation and convolution, two tape Tracks (colour, expansion, compression, feedback,
 * ducking), then chorus, a convolution reverb, the tone network and an output tanh. Smoothers,
 * glides and track state persist between blocks. prepare() must run before processBlock, and
 * seed() fixes the random sources.
 */
#include "support/PlainTapeEcho.h"

#include <cmath>
#include <numbers>

#include <juce_cryptography/juce_cryptography.h>

#include "dsp/QX_EasyComp.h"
#include "dsp/VectorMath.h"
#include "embedded/inputImpulseResponse.h"
#include "embedded/reverbImpulseResponse.h"

namespace wavelorn::testing
{
namespace
{
// The enum order matches ids and indexes value, so the two must change together. set() finds the
// index by scanning ids.
enum Id
{
    HQ, POWER, DPOWER, DLEVEL, EPOWER, EMODE, EREPMODE, EINT, ERATE, EVOL, SOSPOW, CHPOWER, CHRATE, CHLVL,
    REVAMT, REVLVL, BASS, TREBLE, TSPEED, STMODE, NOISE, DUCK, TGC, AGE, SYNC, IGAIN, OGAIN, MIX
};

constexpr const char* ids[28] = { "HQ", "POWER", "DPOWER", "DLEVEL", "EPOWER", "EMODE", "EREPMODE", "EINT", "ERATE",
                                  "EVOL", "SOSPOW", "CHPOWER", "CHRATE", "CHLVL", "REVAMT", "REVLVL", "BASS", "TREBLE",
                                  "TSPEED", "STMODE", "NOISE", "DUCK", "TGC", "AGE", "SYNC", "IGAIN", "OGAIN", "MIX" };

// The tape: playback heads behind the record point, and their tempo-synced multipliers.
constexpr float tapDistanceMm[4] = { 20.8f, 49.94f, 79.25f, 206.0f };
// In sync mode these replace the head distances: each head's time becomes this multiple of one
// beat, times the speed-step factor.
constexpr float tapSyncMultiplier[4] = { 0.25f, 0.6667f, 1.0f, 3.0f };
// Indexed by speedStepIndex (0 to 4), which comes from the repeat rate. Only the synced tap times
// use it.
constexpr float speedStepFactors[5] = { 4.0f, 2.0f, 1.0f, 0.5f, 0.25f };

// Tap levels in dB: rows head 1, head 2, head 3, S on S; columns the six echo modes.
constexpr float headLevelsDb[4][6] = {
    { -1.0f, -1.0f, -1.0f, -5.6f, -5.6f, -8.8f },
    { -1.1f, -1.1f, -1.1f, -4.4f, -6.1f, -9.0f },
    { -1.1f, -1.1f, -1.1f, -4.4f, -6.6f, -9.0f },
    { -1.2f, -1.2f, -1.2f, -4.0f, -4.5f, -8.7f },
};

// The engine's vector maths on one value (see the class comment).
double vectorTan (double x) { double y; verindal::vmath::tan (&x, &y, 1); return y; }
double vectorExp (double x) { double y; verindal::vmath::exp (&x, &y, 1); return y; }
double vectorPow (double x, double e) { double y; verindal::vmath::pow (&x, e, &y, 1); return y; }
float vectorTanh (float x) { float y; verindal::vmath::tanh (&x, &y, 1); return y; }
float vectorErf (float x) { float y; verindal::vmath::erf (&x, &y, 1); return y; }

// One-pole coefficient exp(−2π/(period·rate)). For example, period 0.01 s at 44100 Hz gives
// exp(−2π/441) ≈ 0.986.
float smoothingCoefficient (float period, double rate) { return std::exp (-6.2831855f / (period * (float) rate)); }

// The state is reset to 0, so after every prepare each smoothed value glides up from zero rather
// than starting at its target.
void prepareSmoother (verindal::QX_Smoother& smoother, float coef)
{
    smoother.coef = coef;
    smoother.oneMinusCoef = 1.0f - coef;
    smoother.state = 0.0f;
}

// One smoothing step from the current state toward target. The new state is also the returned
// value.
float next (verindal::QX_Smoother& s) { return s.state = s.state * s.coef + s.target * s.oneMinusCoef; }

// Envelope coefficient for a time in ms. For example, 200 ms at 48000 Hz gives exp(−1/9600).
double followerCoefficient (double ms, double rate) { return std::exp (-1.0 / (ms * rate * 0.001)); }

/** Rounds halves up: a fraction of 0.5 or more rounds up, negative values too. */
float roundHalfUp (float x)
{
    // For example, −2.5 floors to −3 with a fraction of 0.5, so it gives −2, while 2.4 gives 2.
    const auto down = std::floor (x);
    return x - down >= 0.5f ? down + 1.0f : down;
}

/** Rounds halves to even (the default rounding mode). */
int roundHalfEven (double x) { return (int) std::nearbyint (x); }
} // namespace

//==============================================================================
/** The trapezoidal state-variable filter in the three modes the playback colour uses. */
struct PlainTapeEcho::Filter
{
    int mode = 0; // 0 low-pass, 1 high-pass, 6 bell
    double rate = 44100.0, cutoff = 1000.0, q = 0.7071, gainDb = 0.0;
    // ic1 and ic2 are the two integrator states. a1 to a3 come from tune, and m0 to m2 weight the
    // input, band and low outputs for the mode.
    double ic1 = 0.0, ic2 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0, m0 = 0.0, m1 = 0.0, m2 = 0.0;

    void prepare (int newMode, double hz, double newQ, double newGainDb, double newRate)
    {
        mode = newMode;
        q = newQ;
        gainDb = newGainDb;
        rate = newRate;
        ic1 = ic2 = 0.0;
        // Below 44.1 kHz the cutoff is capped at 0.43 of the rate, which keeps π·cutoff/rate well
        // under π/2, where tan grows without bound.
        cutoff = rate < 44100.0 ? std::min (hz, 0.43 * rate) : hz;
        tune (std::tan (std::numbers::pi * cutoff / rate));
    }

    /** The engine's per-sample retune: limited, rounded to float, vector tangent. */
    void retune (double hz)
    {
        const auto limit = rate >= 44100.0 ? 19000.0 : 0.43 * rate;
        // Clamped to at least 1 Hz and at most 19 kHz (0.43 of the rate below 44.1 kHz), then
        // rounded through float. For example, 25 kHz at 48 kHz becomes 19 kHz.
        cutoff = (double) (float) std::max (1.0, std::min (limit, hz));
        tune (vectorTan (std::numbers::pi * cutoff / rate));
    }

    void tune (double g)
    {
        // A is the amplitude square root of the bell's gain, e.g. 3.33 dB gives A ≈ 1.21.
        const auto A = std::pow (10.0, gainDb / 40.0);
        auto k = 1.0 / q;
        switch (mode)
        {
            case 0: m0 = 0.0; m1 = 0.0; m2 = 1.0; break;
            case 1: m0 = 1.0; m1 = -k; m2 = -1.0; break;
            // For the bell, k is divided by A and the band output is added with k(A²−1). At the
            // centre the band output is x/k, so the gain there is A², which is gainDb.
            case 6: k = 1.0 / (q * A); m0 = 1.0; m1 = k * (A * A - 1.0); m2 = 0.0; break;
            default: jassertfalse;
        }
        // The usual trapezoidal SVF coefficients. They depend on g = tan(π·cutoff/rate) and on k.
        a1 = 1.0 / (1.0 + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }

    // Band and low outputs come from the stored integrator states, then each state advances to
    // twice its output minus itself.
    float step (double x)
    {
        // Adding and then subtracting a constant of about 0.1 rounds any value far smaller than it
        // to exactly zero, so tiny decaying states do not linger.
        const auto flush = [] (double v) { return (v + 0.10000000149011612) - 0.10000000149011612; };
        const auto d = x - ic2;
        auto band = a1 * ic1 + a2 * d;
        auto low = ic2 + a2 * ic1 + a3 * d;
        ic1 = 2.0 * band - ic1;
        ic2 = 2.0 * low - ic2;
        band = flush (band);
        low = flush (low);
        ic1 = flush (ic1);
        ic2 = flush (ic2);
        // The output is a per-mode mix: low-pass gives low, high-pass gives x − k·band − low, and
        // the bell gives x + k(A²−1)·band.
        return (float) (m0 * x + m1 * band + m2 * low);
    }
};

/** The playback colour of one track: dithered quantiser, three filters, erf saturator,
    DC blocker. */
struct PlainTapeEcho::ColourStage
{
    juce::Random dither;
    // Overwritten every sample from the tape speed in runTapeEcho.
    int quantiserLevels = 65536;
    float drive = 0.25f;
    double ageCutoff = 1000.0;
    Filter highPass, lowPass, bell;
    float blockerState = 0.0f, blockerG = 0.0f, blockerScale = 1.0f;

    void prepare (double rate)
    {
        const auto g = std::tan (std::numbers::pi * 15.9 / rate);
        blockerG = (float) g;
        blockerScale = (float) (1.0 / (1.0 + g));
        highPass.prepare (1, 15.9, 0.67, 0.0, rate);
        lowPass.prepare (0, 15900.0, 1.05, 0.0, rate);
        bell.prepare (6, 415.0, 0.24, 3.33, rate);
    }

    float process (float x)
    {
        // Two uniform draws are summed into triangular dither spanning 0 up to 4/N before
        // quantising.
        const auto u1 = dither.nextFloat();
        const auto u2 = dither.nextFloat();
        const auto N = (float) quantiserLevels;
        const auto ditherValue = 2.0f * (u1 + u2) / N;

        // Scales by h = N/2 − 1, rounds halves up, clamps to ±h and scales back. For example, N =
        // 256 gives h = 127, so 0.5 becomes 63.5, then 64, then 64/127.
        const auto h = N / 2.0f - 1.0f;
        const auto limit = roundHalfUp (h);
        const auto q = std::clamp (roundHalfUp ((x + ditherValue) * h), -limit, limit);
        x = q / h;

        x = highPass.step (x);
        x = lowPass.step (x);
        x = bell.step (x);

        // Dividing by erf(1) means an input equal to drive comes out as drive. Smaller drives
        // saturate sooner.
        static const auto erfOfOne = (float) std::erf (1.0);
        x = vectorErf (x / drive) * drive / erfOfOne;

        // DC blocker: a 15.9 Hz trapezoidal one-pole low-pass is subtracted from the signal.
        const auto v = (blockerG * x + blockerState) * blockerScale;
        const auto out = x - v;
        blockerState = 2.0f * v - blockerState;
        // A NaN output is replaced by silence, so it cannot reach the tape or the mix.
        return std::isnan (out) ? 0.0f : out;
    }
};

/** One tape track with what records on it and plays from it. */
struct PlainTapeEcho::Track
{
    // A ring buffer. writeIndex is the slot the next write fills.
    std::vector<float> tape;
    int writeIndex = 0;
    ColourStage colour;
    // companderGain is the one-pole gain shared by encode and decode. Each direction keeps its own
    // envelope state.
    double companderGain = 0.0, encoderState = 0.0, decoderState = 0.0;
    float feedbackState = 0.0f, feedback = 0.0f;
    verindal::QX_EasyComp ducker;

    /** Catmull-Rom read `delay` samples behind the slot about to be written. */
    float read (float delay) const
    {
        // The position wraps once by adding the length, and the four neighbours wrap by modulo.
        // For example, writeIndex 10 with delay 2.25 gives p 7.75, reading slots 6 to 9 with f
        // 0.75.
        const auto length = (int) tape.size();
        auto p = (float) writeIndex - delay;
        if (p < 0.0f)
            p += (float) length;
        const auto n = (int) p;
        const auto f = p - (float) n;
        const auto at = [&] (int i) { return tape[(size_t) (((i % length) + length) % length)]; };
        const auto s0 = at (n - 1), s1 = at (n), s2 = at (n + 1), s3 = at (n + 2);
        return s1 + 0.5f * f * ((s2 - s0) + f * ((2.0f * s0 - 5.0f * s1 + 4.0f * s2 - s3) + f * (3.0f * (s1 - s2) + s3 - s0)));
    }

    /** Expansion after the tape. */
    float decode (float y)
    {
        // The envelope is a trapezoidal one-pole follower of |y|, equal to G|y| + (1−G)·state. The
        // output is y times that envelope.
        const auto v = (std::abs ((double) y) - decoderState) * companderGain;
        const auto envelope = v + decoderState;
        decoderState = envelope + v;
        return (float) ((double) y * envelope);
    }

    /** Compression before the tape: e solves e (G |e| + b) = x. */
    float encode (float xFloat)
    {
        // The envelope decode would form here is G|e| + b, so solving e·(G|e| + b) = x makes
        // encode the inverse of decode when their states match. The first root is taken for e ≥ 0
        // and the second for e ≤ 0; if neither fits, e stays 0.
        const auto G = companderGain, s = encoderState, x = (double) xFloat;
        const auto b = (1.0 - G) * s;
        auto e = 0.0;
        const auto first = b * b + 4.0 * G * x;
        if (first >= 0.0 && (std::sqrt (first) - b) / (2.0 * G) >= 0.0)
            e = (std::sqrt (first) - b) / (2.0 * G);
        else if (const auto second = b * b - 4.0 * G * x; second >= 0.0 && (b - std::sqrt (second)) / (2.0 * G) <= 0.0)
            e = (b - std::sqrt (second)) / (2.0 * G);
        const auto v = (std::abs (e) - s) * G;
        // Same state update as decode (state + 2v), so the two envelopes move alike.
        encoderState = s + 2.0 * v;
        return (float) e;
    }

    void write (float e)
    {
        // Writes first and then advances, so read(delay) measures back from the slot the next
        // write will fill.
        tape[(size_t) writeIndex] = e;
        if (++writeIndex == (int) tape.size())
            writeIndex = 0;
    }

    /** The darkening low-pass of the repeats. */
    float feedbackLowPass (float out)
    {
        // Trapezoidal one-pole low-pass with a fixed g of 0.4. Its output feeds the next sample's
        // record as L.feedback or R.feedback.
        constexpr float g = 0.4f;
        const auto v = g * out + feedbackState;
        const auto y = (float) ((double) v / (1.0 + (double) g));
        feedbackState = 2.0f * y - feedbackState;
        return y;
    }
};

//==============================================================================
PlainTapeEcho::PlainTapeEcho (int channels)
    : inputChannels (channels),
      oversampler (std::make_unique<juce::dsp::Oversampling<float>> (2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, false)),
      left (std::make_unique<Track>()),
      right (std::make_unique<Track>())
{
    // Every parameter starts at 0 until set() changes it, so HQ, power and the switches start off.
    value.fill (0.0f);
}

PlainTapeEcho::~PlainTapeEcho() = default;

void PlainTapeEcho::set (const juce::String& id, float normalised)
{
    // Linear scan by id. An unknown id asserts and changes nothing.
    for (int i = 0; i < 28; ++i)
        if (id == ids[i])
        {
            value[(size_t) i] = normalised;
            // Only raises the flag. The mapping runs in updateParameters at the next prepare or
            // block.
            parametersChanged = true;
            return;
        }
    jassertfalse;
}

// Fixing all four seeds makes the drift noise, both tracks' dither and the chorus repeat from run
// to run.
void PlainTapeEcho::seed (juce::int64 drift, juce::int64 ditherL, juce::int64 ditherR, juce::int64 chorusSeed)
{
    driftRandom.setSeed (drift);
    left->colour.dither.setSeed (ditherL);
    right->colour.dither.setSeed (ditherR);
    chorus.setRandomSeed (chorusSeed);
}

bool PlainTapeEcho::responsesInPlace() const
{
    return inputConvolution.hasResponsesInPlace() && reverbConvolution.hasResponsesInPlace();
}

//==============================================================================
// Preparation

void PlainTapeEcho::prepare (double newHostRate, int newHostBlockSize)
{
    // The dry buffer and oversampler are sized to the host block, and the engine is prepared at
    // the host rate. updateParameters re-prepares the engine at twice the rate when HQ differs
    // from hqActive.
    hostRate = newHostRate;
    hostBlockSize = newHostBlockSize;
    dry.setSize (2, hostBlockSize);
    oversampler->initProcessing ((size_t) hostBlockSize);
    prepareEngine (hostRate, hostBlockSize);
    updateParameters();
    oversampler->reset();
}

void PlainTapeEcho::prepareEngine (double newRate, int blockSize)
{
    rate = newRate;
    // Every engine smoother uses a 10 ms smoothing period at the engine rate.
    const auto c = smoothingCoefficient (0.010000001f, rate);

    // 10 ms of dry delay line, e.g. 480 samples at 48 kHz. It absorbs the oversampler's latency in
    // mixDryAndWet.
    const auto dryLength = (size_t) (10.0 * rate * 0.001);
    dryLineL = { std::vector<float> (dryLength, 0.0f), 0 };
    dryLineR = { std::vector<float> (dryLength, 0.0f), 0 };

    // Delays are capped at 15 s, e.g. 720000 samples at 48 kHz. Each tape below is allocated that
    // long, and all of it is zeroed on every prepare.
    maxDelaySamples = std::floor (15000.0 * rate * 0.001);
    for (auto* buffer : { &directBuffer, &chorusBuffer, &reverbBuffer })
        buffer->setSize (2, blockSize);

    for (auto* track : { left.get(), right.get() })
    {
        track->tape.assign ((size_t) (15000.0 * rate * 0.001), 0.0f);
        track->writeIndex = 0;
        track->colour.prepare (rate);

        // companderGain is t/(1+t), the one-pole gain that encode and decode both use.
        const auto t = std::tan (std::numbers::pi / (rate * 1.3823007345199585));
        track->companderGain = t / (1.0 + t);
        track->encoderState = track->decoderState = 0.0;

        auto& ducker = track->ducker;
        ducker.detector.sampleRate = rate;
        ducker.detector.state = 0.0f;
        ducker.averageCoef = (float) followerCoefficient (200.0, rate);
        ducker.autoMakeup = false;
        ducker.makeupMode = 1;
        ducker.rmsDetector = false;
        ducker.attackMs = 6.0f;
        ducker.detector.attackCoef = (float) followerCoefficient (6.0, rate);
        ducker.releaseMs = 1500.0f;
        ducker.detector.releaseCoef = (float) followerCoefficient (1500.0, rate);
        ducker.ratio = 4.0f;
        ducker.knee = 3.0f;
        ducker.halfKnee = 1.5f;
    }

    // All of these restart from zero and glide to their targets after every prepare, including one
    // triggered by an HQ change.
    for (auto* s : { &motorSpeed, &intensity, &trimmer, &repeatRate, &driftScale, &headEnable[0], &headEnable[1],
                     &headEnable[2], &headEnable[3], &echoPower, &echoVolume, &chorusSend, &reverbAmount, &stereoMode,
                     &directLevel, &directPower, &reverbLevel, &headLevel[0], &headLevel[1], &headLevel[2], &headLevel[3] })
        prepareSmoother (*s, c);

    // tan(π/rate) is the g of a 1 Hz trapezoidal low-pass for the drift noise.
    const auto g = std::tan (std::numbers::pi / rate);
    driftG = (float) g;
    driftOneOverOnePlusG = (float) (1.0 / (1.0 + g));

    chorus.prepare (rate);

    const auto prepareConvolution = [&] (verindal::QX_Convolution& convolution, const char* data, size_t size)
    {
        convolution.prepareToPlay (rate, blockSize);
        convolution.normalise = true;
        convolution.setDecay (1.0);
        // The MD5 of the data serves as the response's name when it is loaded.
        convolution.loadImpulseResponse (data, size, juce::MD5 (data, size).toHexString());
    };
    prepareConvolution (inputConvolution, wavelorn::resources::inputImpulseResponse, wavelorn::resources::inputImpulseResponseSize());
    prepareConvolution (reverbConvolution, wavelorn::resources::reverbImpulseResponse, wavelorn::resources::reverbImpulseResponseSize());

    toneL.prepare (rate);
    toneR.prepare (rate);

    meterState = 0.0f;
    meterAttack = (float) followerCoefficient (8.0, rate);
    meterRelease = (float) followerCoefficient (150.0, rate);

    // Defaults until mapParameters sets drive and drift depth from AGE.
    left->colour.drive = right->colour.drive = 0.996004045009613f;
    driftScale.target = 1.0f;

    // powerSmooth and mixSmooth run per host sample in mixDryAndWet, so they use the host rate
    // even when HQ doubles the engine rate.
    prepareSmoother (powerSmooth, smoothingCoefficient (0.010000001f, hostRate));
    prepareSmoother (mixSmooth, smoothingCoefficient (0.030000001f, hostRate));
}

//==============================================================================
// Mapping

void PlainTapeEcho::updateParameters()
{
    // Switching HQ resets the oversampler and re-prepares the engine at double or single rate and
    // block. That clears the tapes, glides' targets stay, and all smoothers restart from zero.
    if (const bool hq = value[HQ] >= 0.5f; hq != hqActive)
    {
        hqActive = hq;
        oversampler->reset();
        prepareEngine (hq ? hostRate * 2.0 : hostRate, hq ? hostBlockSize * 2 : hostBlockSize);
    }

    if (parametersChanged)
        mapParameters();
    // Cleared whether or not mapping ran, so the next mapping waits for another set() or tempo
    // change.
    parametersChanged = false;
}

void PlainTapeEcho::mapParameters()
{
    const auto v = [this] (Id id) { return value[id]; };
    const auto on = [&] (Id id) { return v (id) >= 0.5f; };
    const auto zeroOne = [&] (Id id) { return on (id) ? 1.0f : 0.0f; };
    // Levels of −100 dB and below count as silence.
    const auto decibels = [] (float dB) { return dB > -100.0f ? std::pow (10.0f, dB / 20.0f) : 0.0f; };
    const auto real = [&] (Id id) { return -24.0f + 48.0f * v (id); }; // the gains' range: -24..24 dB

    inputGain = decibels (real (IGAIN));
    outputGain = decibels (real (OGAIN));
    // POWER needs strictly more than 0.5, while the on() switches accept 0.5 itself. So exactly
    // 0.5 sends the power smoother toward 0.
    powerSmooth.target = v (POWER) > 0.5f ? 1.0f : 0.0f;
    syncActive = on (SYNC);

    const auto age = (double) v (AGE);
    // AGE 0 gives 1000 Hz and AGE 1 gives 10000 Hz. This is the low-pass floor that runTapeEcho
    // raises with speed.
    left->colour.ageCutoff = right->colour.ageCutoff = (double) (float) (9000.0 * std::pow (age, 2.877143252214467) + 1000.0);
    // TSPEED 0 gives 0.1 and TSPEED 1 gives 1.0, clamped to 0.01 to 1.
    motorSpeed.target = std::clamp ((float) (0.8999999985098839 * std::pow ((double) v (TSPEED), 1.1699250044281222)
                                             + 0.10000000149011612),
                                    0.01f, 1.0f);
    // TGC 0 to 1 maps to a trimmer of 0 to 2. It multiplies the intensity in the feedback.
    trimmer.target = 2.0f * v (TGC);
    directPower.target = zeroOne (DPOWER);
    echoOn = on (EPOWER);
    echoPower.target = zeroOne (EPOWER);
    sosOn = on (SOSPOW);

    // Echo mode: which heads play, at which levels.
    const auto mode = roundHalfEven (5.0f * v (EMODE));
    // EMODE×5 rounds half to even, so 0.5 becomes 2.5, then 2. Modes 0 to 2 play heads 1, 2 or 3
    // alone; 3 plays heads 1 and 2, 4 plays 2 and 3, and 5 plays all three.
    const bool plays[3] = { mode == 0 || mode == 3 || mode == 5, mode == 1 || mode == 3 || mode == 4 || mode == 5,
                            mode == 2 || mode == 4 || mode == 5 };
    for (int head = 0; head < 3; ++head)
        headEnable[head].target = plays[head] ? 1.0f : 0.0f;
    headEnable[3].target = zeroOne (SOSPOW);
    const auto column = std::clamp (mode, 0, 5);
    // With both echo and S-on-S on, every tap drops by 3 dB.
    const auto adjust = echoOn && sosOn ? -3.0 : 0.0;
    for (int tap = 0; tap < 4; ++tap)
    {
        const auto dB = (double) headLevelsDb[tap][column] + adjust;
        // For example, −1 dB gives a target of about 0.891.
        headLevel[tap].target = dB > -100.0 ? (float) std::pow (10.0, dB / 20.0) : 0.0f;
    }

    const auto chorusOn = zeroOne (CHPOWER);
    chorusSend.target = chorusOn;
    chorus.chorusPowerSmooth[0].target = chorus.chorusPowerSmooth[1].target = chorusOn;
    stereoMode.target = zeroOne (STMODE);
    repeatOn = on (EREPMODE);
    directLevel.target = v (DLEVEL);
    repeatRate.target = v (ERATE);
    intensity.target = 1.4f * v (EINT);
    echoVolume.target = v (EVOL);

    // CHRATE 0 gives 0.33 and CHRATE 1 gives about 3.33.
    chorus.setRate ((float) (2.999999910593033 * std::pow ((double) v (CHRATE), 1.3340009232135484) + 0.33000001311302185));
    // The level is 0 at CHLVL 0 and about 1.0 at CHLVL 1.
    chorus.chorusLevelSmooth[0].target = chorus.chorusLevelSmooth[1].target
        = 2.645000457763672f * std::pow (1.3780717849731445f, v (CHLVL)) - 2.645000457763672f;
    reverbAmount.target = v (REVAMT);
    // The level is 0 at REVLVL 0 and about 1.0 at REVLVL 1.
    reverbLevel.target = 0.10166477411985397f * std::pow (10.836248397827148f, v (REVLVL)) - 0.10166477411985397f;

    // The tone pots: each split into its two halves, bass first, then treble.
    const auto bass = (double) v (BASS), treble = (double) v (TREBLE);
    for (auto* network : { &toneL, &toneR })
    {
        // Coefficients are computed after each half, so the first computation sees the new bass
        // with the treble values from before.
        network->bassUpper = (float) (100000.0 * (1.0 - bass));
        network->bassLower = (float) (100000.0 * bass);
        network->computeCoefficients();
        network->trebleUpper = (float) (100000.0 * (1.0 - treble));
        network->trebleLower = (float) (100000.0 * treble);
        network->computeCoefficients();
    }

    const auto twiceAge = 2.0f * v (AGE);
    // AGE 0 gives a drive of 0.0998, AGE 0.25 gives 0.499, and AGE 0.5 or more gives 0.998.
    left->colour.drive = right->colour.drive = twiceAge >= 0.1f ? 0.998f * std::min (twiceAge, 1.0f) : 0.0998000055551529f;
    // The drift depth falls from 1.5 at AGE 0 to 0.5 at AGE 1.
    driftScale.target = 1.5f - v (AGE);

    // Ducking releases over the longest playing head's time, as last computed.
    duckingOn = v (DUCK) > 0.001f;
    // The index of the highest head the mode plays (0 to 2), or −1 when the mode is outside 0 to
    // 5. The release then falls back to its 1 ms floor.
    const auto longest = mode == 2 || mode == 4 || mode == 5 ? 2 : (mode == 1 || mode == 3 ? 1 : (mode == 0 ? 0 : -1));
    const auto releaseMs = std::max (1.0f, longest >= 0 ? headTimeMs[(size_t) longest] : 0.0f);
    for (auto* track : { left.get(), right.get() })
    {
        // DUCK 0 to 1 maps to a threshold of 0 to −60 dB. The release time comes from headTimeMs
        // as runTapeEcho last wrote it.
        track->ducker.threshold = -60.0f * v (DUCK);
        track->ducker.releaseMs = releaseMs;
        track->ducker.detector.releaseCoef = (float) followerCoefficient ((double) releaseMs, track->ducker.detector.sampleRate);
    }

    mixSmooth.target = v (MIX);
}

//==============================================================================
// The host block

void PlainTapeEcho::processBlock (juce::AudioBuffer<float>& buffer, double bpm)
{
    const auto n = buffer.getNumSamples();
    // Tempos above 260 bpm are halved, e.g. 300 bpm gives 150.
    const auto tapeTempo = [] (double b) { return (float) (b > 260.0 ? b * 0.5 : b); };
    // With one input, channel 1 is cleared so no stale data reaches the dry copy or the engine.
    if (inputChannels == 1)
        buffer.clear (1, 0, n);

    // The tempo (a play head that reports no bar position).
    if (syncActive)
        tempoBpm = tapeTempo (lastBlockBpm);
    // With sync on, the tempo is first taken from the previous block's bpm. A changed bpm then
    // replaces it at once and forces a remap.
    lastBlockBpm = bpm;
    if (bpm != lastTempo)
    {
        tempoBpm = tapeTempo (bpm);
        lastTempo = bpm;
        parametersChanged = true;
    }

    updateParameters();

    // The noise path is not modelled, so NOISE must stay at 0.
    jassert (value[NOISE] == 0.0f);
    for (int ch = 0; ch < 2; ++ch)
        dry.copyFrom (ch, 0, buffer, ch, 0, n);

    // No noise: the noise buffer holds half the input, added to the input.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            buffer.setSample (ch, i, buffer.getSample (ch, i) + 0.5f * buffer.getSample (ch, i));

    juce::dsp::AudioBlock<float> block (buffer);
    // Mono processes only channel 0. The right channel is rebuilt from it in mixDryAndWet.
    processEngine (inputChannels == 2 ? block.getSubsetChannelBlock (0, 2) : block.getSingleChannelBlock (0));
    mixDryAndWet (buffer, n);
}


void PlainTapeEcho::mixDryAndWet (juce::AudioBuffer<float>& buffer, int n)
{
    // The dry lines are written on every sample, so turning HQ on finds them filled. Their output
    // replaces the dry signal only under HQ, where the wet path carries the oversampler's latency.
    const auto latency = oversampler->getLatencyInSamples();
    const auto delayed = [latency] (DryLine& line, float sample)
    {
        const auto size = (int) line.samples.size();
        // The read is interpolated between the slots one and two behind r. For example, writeIndex
        // 100 and latency 3.5 give r 96.5, which averages slots 95 and 96.
        auto r = (float) line.writeIndex - latency;
        if (r >= (float) size)
            r -= (float) size;
        if (r < 0.0f)
            r += (float) size;
        const auto i = (int) r;
        const auto wrap = [size] (int k) { return k < 0 ? k + size : (k >= size ? k - size : k); };
        const auto f = r - (float) i;
        const auto out = (1.0f - f) * line.samples[(size_t) wrap (i - 1)] + f * line.samples[(size_t) wrap (i)];
        const auto k = line.writeIndex % size;
        line.samples[(size_t) k] = sample;
        // writeIndex may equal size here. The modulo on the next call wraps it to 0 before
        // writing.
        line.writeIndex = k + 1;
        return out;
    };

    for (int i = 0; i < n; ++i)
    {
        auto dL = dry.getSample (0, i), dR = dry.getSample (1, i);
        const auto dLDelayed = delayed (dryLineL, dL);
        const auto dRDelayed = inputChannels == 2 ? delayed (dryLineR, dR) : 0.0f;
        if (hqActive)
        {
            dL = dLDelayed;
            dR = dRDelayed;
        }

        const auto s = next (mixSmooth), p = next (powerSmooth);
        if (inputChannels == 2)
        {
            // a equals s·π/2, an equal-power crossfade. s 0 gives all dry, s 1 all wet, and s 0.5
            // weights both by about 0.707.
            const auto a = ((2.0f * s - 1.0f) + 1.0f) * juce::MathConstants<float>::pi * 0.25f;
            const auto mL = std::sin (a) * buffer.getSample (0, i) + std::cos (a) * dL;
            const auto mR = std::sin (a) * buffer.getSample (1, i) + std::cos (a) * dR;
            // Power crossfades linearly from dry alone to the mix, smoothed at the host rate.
            buffer.setSample (0, i, (1.0f - p) * dL + p * mL);
            buffer.setSample (1, i, (1.0f - p) * dR + p * mR);
        }
        else
        {
            // Mono uses a linear crossfade instead of the equal-power one.
            const auto m = s * buffer.getSample (0, i) + (1.0f - s) * dL;
            buffer.setSample (0, i, (1.0f - p) * dL + p * m);
        }
    }

    if (inputChannels == 1)
        buffer.copyFrom (1, 0, buffer, 0, 0, n);
}

//==============================================================================
// The engine: prologue, tape echo, echo output

void PlainTapeEcho::processEngine (juce::dsp::AudioBlock<float> hostBlock)
{
    const juce::ScopedNoDenormals noDenormals;
    const auto channels = (int) hostBlock.getNumChannels();
    // Under HQ the block is upsampled, and work keeps only the host's channel count.
    auto work = hqActive ? oversampler->processSamplesUp (hostBlock).getSubsetChannelBlock (0, (size_t) channels) : hostBlock;
    const auto n = (int) work.getNumSamples();

    // 10^−1.2 ≈ 0.063, about −24 dB, applied before the input gain and the input convolution.
    static const auto inputAttenuation = std::pow (10.0f, -1.2f);
    work.multiplyBy (inputAttenuation);
    work.multiplyBy (inputGain);
    inputConvolution.process (work);

    // Both scratch buffers are sized to the engine block. chorusBuffer keeps the convolved input
    // from before runTapeEcho overwrites work with the echo.
    for (auto* scratch : { &reverbBuffer, &chorusBuffer })
    {
        scratch->setSize (channels, n, false, false, true);
        for (int ch = 0; ch < channels; ++ch)
            scratch->copyFrom (ch, 0, work.getChannelPointer ((size_t) ch), n);
    }

    auto* workL = work.getChannelPointer (0);
    // With one channel, both pointers name channel 0.
    auto* workR = work.getChannelPointer ((size_t) (channels - 1));
    runTapeEcho (workL, workR, n);
    runEchoOutput (workL, workR, channels, n);

    // Downsampling writes the result back into the host's block.
    if (hqActive)
        oversampler->processSamplesDown (hostBlock);
}

void PlainTapeEcho::runTapeEcho (float* workL, float* workR, int n)
{
    auto& L = *left;
    auto& R = *right;
    auto* directL = directBuffer.getWritePointer (0);
    auto* directR = directBuffer.getWritePointer (1);

    for (int i = 0; i < n; ++i)
    {
        // 1-4. Direct level, the input meter, the direct copy.
        const auto dl = next (directLevel);
        stereoModeMix = next (stereoMode);
        const auto inL = workL[i] * dl, inR = workR[i] * dl;

        // The meter follows the scaled sum of the two inputs with an 8 ms attack and a 150 ms
        // release. A NaN state is reset to zero before and after each update.
        const auto meter = (float) ((double) (inL + inR) * 17.438);
        if (std::isnan (meterState))
            meterState = 0.0f;
        if (meter > meterState)
            meterState = meterState * meterAttack + meter * (1.0f - meterAttack);
        else if (meter <= meterState)
            meterState = meterState * meterRelease + meter * (1.0f - meterRelease);
        if (std::isnan (meterState))
            meterState = 0.0f;
        inputLevel = meterState;

        directL[i] = inL;
        directR[i] = inR;

        // 5. Repeat rate and feedback.
        const auto repeat = next (repeatRate);
        const auto intensityNow = next (intensity), trimmerNow = next (trimmer);
        // Feedback is zero unless repeat mode is on. Otherwise it is intensity (up to 1.4) times
        // trimmer (up to 2).
        const auto fb = repeatOn ? intensityNow * trimmerNow : 0.0f;

        // 6-7. Drift: saturated noise through a saturating 1 Hz low-pass moves the rate.
        const auto x = (float) std::tanh ((double) (2.0f * driftRandom.nextFloat() - 1.0f));
        const auto driftV = driftG * x + driftState;
        const auto y0 = driftV * driftOneOverOnePlusG;
        const auto k = y0 != 0.0f ? std::tanh (y0) / y0 : 1.0f;
        const auto drift = driftV / (1.0f + driftG * k);
        driftState = 2.0f * drift - driftState;
        const auto depth = next (driftScale);
        // r = repeat·(1 + 2·depth·drift). For example, depth 1 and drift 0.1 give 1.2 times the
        // repeat rate.
        const auto r = repeat + 2.0f * depth * drift * repeat;

        // 8-10. Tape speed, speed step, motor.
        const auto sp = syncActive ? tempoBpm / 60.0f * 3.4631733894348145f
                                   : (float) (10.5 * vectorPow ((double) r, 1.669851314922144) + 4.5);
        // The repeat rate is spread over 0 to 4 and rounded half to even, e.g. 0.625 gives 2.5,
        // then 2.
        speedStepIndex = roundHalfEven (juce::NormalisableRange<float> (0.0f, 4.0f).convertFrom0to1 (repeat));
        const auto factor = speedStepFactors[speedStepIndex];
        const auto motor = next (motorSpeed);
        const auto eff = motor * sp;

        // 11. The playback colour follows the speed.
        const auto quantiserDb = (sp - 4.5f) * 0.9523809552192688f + 75.0f;
        // Speed 4.5 gives 75 dB, about 12.46 bits, so 4096 levels. Speed 15 gives 85 dB, 14 bits,
        // 16384 levels.
        const auto levels = 1 << roundHalfEven (quantiserDb / 6.02f);
        const auto ageCutoff = L.colour.ageCutoff;
        // The low-pass is ageCutoff·e^(eff/15), kept between ageCutoff and 15 kHz; ageCutoff 1000
        // at eff 15 gives about 2718 Hz. The high-pass is 600/(eff+1) within 20 to 600 Hz, e.g.
        // 100 Hz at eff 5.
        const auto lowCutoff = std::clamp (ageCutoff * vectorExp ((double) eff / 15.0), ageCutoff, 15000.0);
        const auto highCutoff = std::clamp (600.0 / ((double) eff + 1.0), 20.0, 600.0);
        for (auto* track : { &L, &R })
        {
            track->colour.quantiserLevels = levels;
            track->colour.lowPass.retune (lowCutoff);
            track->colour.highPass.retune (highCutoff);
        }

        // 12-15. Tap times, delays, glides and gains.
        float delay[4], gain[4];
        for (int tap = 0; tap < 4; ++tap)
        {
            // Unsynced, head 1's 20.8 mm at eff 10 takes about 81.9 ms. Synced, the speeds cancel
            // to beat × multiplier × factor / motor. At 120 bpm, head 3 with factor 1 and motor 1
            // gives 500 ms.
            const auto t = syncActive ? (60000.0f / tempoBpm / 1000.0f) * sp * 25.4f * tapSyncMultiplier[tap] * factor / (eff * 25.4f) * 1000.0f
                                      : tapDistanceMm[tap] / (eff * 25.4f) * 1000.0f;
            headTimeMs[(size_t) tap] = t;

            // The delay is floored to whole samples and kept between 1 and maxDelaySamples.
            auto d = std::floor ((double) t * rate * 0.001);
            d = d < 1.0 ? 1.0 : std::min (d, maxDelaySamples);

            auto& glide = glides[tap];
            // A growing delay glides over 2.02 s and a shrinking one over 1.07 s. Either way it is
            // one smoothing step per sample toward the new target.
            const auto seconds = (float) d > glide.target ? 2.02f : 1.07f;
            const auto coef = 1.0f - std::exp (1.0f / (seconds / -1.9661129713058472f * (float) rate));
            glide.target = (float) d;
            glide.current = glide.current + coef * ((float) d - glide.current);
            delay[tap] = glide.current;

            // Each tap's gain is its enable times half its mode level. Both are smoothed.
            gain[tap] = next (headEnable[tap]) * 0.5f * next (headLevel[tap]);
        }
        motorSpeedDisplay = syncActive ? motor * tempoBpm : eff;

        // 16-17. The heads' reads, mixed; the left track's S-on-S tap follows the stereo mode.
        const auto p = next (echoPower);
        // echoPower scales only heads 1 to 3. The S-on-S tap has its own enable and, on the left,
        // the stereo mode's scale.
        const auto mix = [&] (const Track& track, float sosScale)
        {
            return (track.read (delay[0]) * gain[0] + track.read (delay[1]) * gain[1] + track.read (delay[2]) * gain[2]) * p
                 + track.read (delay[3]) * gain[3] * sosScale;
        };
        const auto echoL = mix (L, stereoModeMix);
        const auto echoR = mix (R, 1.0f);

        // 18-19. Playback colour, expansion.
        auto outL = L.decode (L.colour.process (echoL));
        auto outR = R.decode (R.colour.process (echoR));

        // 20-22. Record: soft-limited input plus feedback, compressed, written.
        L.write (L.encode (2.0f * vectorTanh (0.5f * (L.feedback * fb + inL))));
        R.write (R.encode (2.0f * vectorTanh (0.5f * (R.feedback * fb + inR))));

        // 23. Feedback through the darkening low-pass.
        L.feedback = L.feedbackLowPass (outL);
        R.feedback = R.feedbackLowPass (outR);

        // 24. Ducking, keyed by the coloured input.
        if (duckingOn)
        {
            // workL[i] still holds the convolved input here, since the echo only overwrites it
            // below.
            outL = L.ducker.processSidechainSample (workL[i], outL);
            outR = R.ducker.processSidechainSample (workR[i], outR);
        }

        // 25. Echo volume.
        const auto volume = (float) ((double) next (echoVolume) * (double) 1.53f);
        workL[i] = outL * volume;
        workR[i] = outR * volume;
    }
}

void PlainTapeEcho::runEchoOutput (float* workL, float* workR, int channels, int n)
{
    // 1. Chorus: its wet output only.
    chorus.process (juce::dsp::AudioBlock<float> (chorusBuffer));

    const auto* chorusL = chorusBuffer.getReadPointer (0);
    // channels − 1 points the right side at channel 0 for a mono block.
    const auto* chorusR = chorusBuffer.getReadPointer (channels - 1);
    auto* reverbL = reverbBuffer.getWritePointer (0);
    auto* reverbR = reverbBuffer.getWritePointer (channels - 1);
    const auto* directL = directBuffer.getReadPointer (0);
    const auto* directR = directBuffer.getReadPointer (1);

    // 2. Reverb send: the echo, plus either a little of the direct signal or the chorus.
    for (int i = 0; i < n; ++i)
    {
        const auto cs = next (chorusSend);
        // With the chorus send at 0 the reverb gets 0.26 of the direct signal. At 1 it gets the
        // chorus instead; the echo is always included.
        reverbL[i] = directL[i] * 0.26f * (1.0f - cs) + chorusL[i] * cs + workL[i];
        reverbR[i] = directR[i] * 0.26f * (1.0f - cs) + chorusR[i] * cs + workR[i];
    }

    // 3. Reverb.
    reverbConvolution.process (juce::dsp::AudioBlock<float> (reverbBuffer));

    // 4. "Full" and "Original" mixes, tone, direct signal.
    const auto st = stereoModeMix;
    for (int i = 0; i < n; ++i)
    {
        const auto dp = next (directPower);
        const auto k = next (reverbLevel) * next (reverbAmount);
        const auto eL = workL[i], eR = workR[i], cL = chorusL[i], cR = chorusR[i];
        const auto rvL = k * reverbL[i], rvR = k * reverbR[i];
        // stereoModeMix is the last value from runTapeEcho and holds for the whole block. At st 1
        // each side sums its echo, chorus and reverb. At st 0, the left takes reverb and chorus
        // plus 1.6% of the right echo and chorus, and the right takes echo and chorus plus 1.6% of
        // the left reverb and chorus.
        const auto mixL = st * (eL + cL + rvL) + (1.0f - st) * (rvL + cL + 0.016f * (eR + cR));
        const auto mixR = st * (rvR + eR + cR) + (1.0f - st) * (eR + cR + 0.016f * (rvL + cL));
        const auto yL = toneL.processSample (mixL);
        const auto yR = toneR.processSample (mixR);
        // The direct signal is added after the tone network, so the tone controls do not shape it.
        workL[i] = yL + directL[i] * dp;
        workR[i] = yR + directR[i] * dp;
    }

    // 5. Output saturation and gain.
    static const auto outputDrive = std::pow (10.0f, 1.15f);
    // Each sample goes through tanh(x·10^1.15, about 14.1) and then the output gain. Mono stops
    // after the first pass, since both pointers name the same channel.
    for (auto* channel : { workL, workR })
    {
        for (int i = 0; i < n; ++i)
            channel[i] = vectorTanh (channel[i] * outputDrive) * outputGain;
        if (channels == 1)
            break;
    }
}

} // namespace wavelorn::testing
