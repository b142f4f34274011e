// Makes one of the two embedded tape-noise loops: a stereo 24-bit 44.1 kHz WAV of tape hiss
// with a little motor rumble and a slow level wobble.
//
//   wavelorn_tape_noise_generator <output.wav> original|full
//
// "original" is nearly mono (both tracks share most of their hiss, as from a worn full-track
// head); "full" has independent channels. Everything is seeded, so every build writes the
// same bytes. The loop is seamless: each filter runs over the loop twice and only the second
// pass is kept, so its state at the start equals its state at the end.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <numbers>
#include <string>
#include <vector>

#include "Wav24.h"

namespace
{
constexpr int sampleRate = 44100;
constexpr int loopSeconds = 24;
constexpr int numFrames = sampleRate * loopSeconds;

constexpr double hissLevelDb = -52.0;    // RMS of the hiss before the wobble
constexpr double rumbleLevelDb = -64.0;  // RMS of the rumble
constexpr double wobbleDepthDb = 0.8;    // RMS swing of the hiss level
constexpr double sharedHissShare = 0.96; // power of the hiss both tracks share in "original"

using Signal = std::vector<double>;

/** splitmix64: small, fast and the same everywhere, unlike the standard distributions. */
class Random
{
public:
    explicit Random (std::uint64_t seed) : state (seed) {}

    double nextUniform() // in (0, 1)
    {
        return ((double) (next() >> 11) + 0.5) * (1.0 / 9007199254740992.0);
    }

    double nextGaussian() // Box-Muller; one value per call keeps it simple
    {
        const double u1 = nextUniform(), u2 = nextUniform();
        return std::sqrt (-2.0 * std::log (u1)) * std::cos (2.0 * std::numbers::pi * u2);
    }

private:
    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

    std::uint64_t state;
};

/** A direct-form-I biquad with the usual cookbook designs. */
struct Biquad
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    static Biquad make (double b0, double b1, double b2, double a0, double a1, double a2)
    {
        Biquad f;
        f.b0 = b0 / a0; f.b1 = b1 / a0; f.b2 = b2 / a0; f.a1 = a1 / a0; f.a2 = a2 / a0;
        return f;
    }

    static Biquad lowPass (double hz, double q)
    {
        const double w = 2.0 * std::numbers::pi * hz / sampleRate, c = std::cos (w), alpha = std::sin (w) / (2.0 * q);
        return make ((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
    }

    static Biquad highPass (double hz, double q)
    {
        const double w = 2.0 * std::numbers::pi * hz / sampleRate, c = std::cos (w), alpha = std::sin (w) / (2.0 * q);
        return make ((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
    }

    static Biquad peak (double hz, double q, double gainDb)
    {
        const double a = std::pow (10.0, gainDb / 40.0);
        const double w = 2.0 * std::numbers::pi * hz / sampleRate, c = std::cos (w), alpha = std::sin (w) / (2.0 * q);
        return make (1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a);
    }

    double process (double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1; x1 = x; y2 = y1; y1 = y;
        return y;
    }
};

/** Filters a loop as if it repeated forever: a first pass settles the state, the second is kept.
    The slowest filter here decays within a second, far shorter than the loop. */
void filterLoop (Signal& signal, Biquad filter)
{
    for (const double x : signal)
        filter.process (x);

    for (double& x : signal)
        x = filter.process (x);
}

void normaliseRms (Signal& signal, double targetRms)
{
    double sum = 0;
    for (const double x : signal)
        sum += x * x;

    const double scale = targetRms / std::sqrt (sum / (double) signal.size());
    for (double& x : signal)
        x *= scale;
}

Signal whiteNoise (std::uint64_t seed)
{
    Random random (seed);
    Signal signal ((size_t) numFrames);
    for (double& x : signal)
        x = random.nextGaussian();
    return signal;
}

/** Tape hiss: broadband, a little presence around 6 kHz, rolled off at both ends. Unit RMS. */
Signal hiss (std::uint64_t seed)
{
    Signal s = whiteNoise (seed);
    filterLoop (s, Biquad::highPass (120.0, 0.707));
    filterLoop (s, Biquad::peak (6000.0, 0.7, 3.0));
    filterLoop (s, Biquad::lowPass (15000.0, 0.707));
    normaliseRms (s, 1.0);
    return s;
}

/** Motor and transport rumble: band-limited to roughly 15..50 Hz. Unit RMS. */
Signal rumble (std::uint64_t seed)
{
    Signal s = whiteNoise (seed);
    filterLoop (s, Biquad::lowPass (50.0, 0.707));
    filterLoop (s, Biquad::lowPass (50.0, 0.707));
    filterLoop (s, Biquad::highPass (15.0, 0.707));
    normaliseRms (s, 1.0);
    return s;
}

/** Slow random level wobble of the hiss (below about 1 Hz), as a gain around 1. */
Signal wobble (std::uint64_t seed)
{
    Signal s = whiteNoise (seed);
    filterLoop (s, Biquad::lowPass (0.8, 0.707));
    filterLoop (s, Biquad::lowPass (0.8, 0.707));
    normaliseRms (s, 1.0);
    for (double& x : s)
        x = std::pow (10.0, wobbleDepthDb * x / 20.0);
    return s;
}

} // namespace

int main (int argc, char** argv)
{
    if (argc != 3 || (std::strcmp (argv[2], "original") != 0 && std::strcmp (argv[2], "full") != 0))
    {
        std::cerr << "usage: " << argv[0] << " <output.wav> original|full\n";
        return 2;
    }

    const bool nearlyMono = std::strcmp (argv[2], "original") == 0;
    const std::uint64_t seedBase = nearlyMono ? 0x7a9e0001ULL : 0x7a9e1001ULL;

    const double hissGain = std::pow (10.0, hissLevelDb / 20.0);
    const double rumbleGain = std::pow (10.0, rumbleLevelDb / 20.0);

    // The tape's wobble moves both tracks together.
    const Signal levelWobble = wobble (seedBase + 1);
    const Signal hissL = hiss (seedBase + 2), hissR = hiss (seedBase + 3);
    const Signal rumbleL = rumble (seedBase + 4);
    const Signal rumbleR = nearlyMono ? rumbleL : rumble (seedBase + 5);

    Signal left ((size_t) numFrames), right ((size_t) numFrames);

    if (nearlyMono)
    {
        const Signal shared = hiss (seedBase + 6);
        const double sharedGain = std::sqrt (sharedHissShare), ownGain = std::sqrt (1.0 - sharedHissShare);

        for (size_t n = 0; n < (size_t) numFrames; ++n)
        {
            left[n] = hissGain * levelWobble[n] * (sharedGain * shared[n] + ownGain * hissL[n]) + rumbleGain * rumbleL[n];
            right[n] = hissGain * levelWobble[n] * (sharedGain * shared[n] + ownGain * hissR[n]) + rumbleGain * rumbleR[n];
        }
    }
    else
    {
        for (size_t n = 0; n < (size_t) numFrames; ++n)
        {
            left[n] = hissGain * levelWobble[n] * hissL[n] + rumbleGain * rumbleL[n];
            right[n] = hissGain * levelWobble[n] * hissR[n] + rumbleGain * rumbleR[n];
        }
    }

    const auto bytes = wavelorn::resources::encodeWav24Stereo (left, right, (std::uint32_t) sampleRate);
    return wavelorn::resources::writeFile (argv[1], bytes) ? 0 : 1;
}
