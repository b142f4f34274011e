// Writes the two impulse responses the convolution stages load:
//
//   impulse_response_generator <output.wav> input    the input colouring (37,680 frames)
//   impulse_response_generator <output.wav> reverb   the reverb (219,160 frames)
//
// Both are PCM 24-bit stereo 44.1 kHz WAV files with a plain 44-byte header. Everything is
// computed from fixed seeds with our own random generator and filters, so every build
// writes the same bytes (the engine names each response by the MD5 of those bytes).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Wav24.h"

namespace
{
constexpr double sampleRate = 44100.0;
constexpr double pi = 3.14159265358979323846;
constexpr std::size_t inputFrames = 37680;
constexpr std::size_t reverbFrames = 219160;

using Channel = std::vector<double>;

/** splitmix64: tiny, portable and fully specified, unlike the standard distributions. */
class Random
{
public:
    explicit Random (std::uint64_t seed) : state (seed) {}

    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

    /** Uniform in (0, 1). */
    double uniform() { return (static_cast<double> (next() >> 11) + 0.5) / 9007199254740992.0; }

    /** Standard normal (Box-Muller, one value per call). */
    double gaussian()
    {
        const double u1 = uniform(), u2 = uniform();
        return std::sqrt (-2.0 * std::log (u1)) * std::cos (2.0 * pi * u2);
    }

private:
    std::uint64_t state;
};

/** A transposed direct form II biquad with the RBJ cookbook designs we need. */
struct Biquad
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;

    double process (double x)
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

    void processInPlace (Channel& samples)
    {
        for (auto& s : samples)
            s = process (s);
    }

    static Biquad make (double b0, double b1, double b2, double a0, double a1, double a2)
    {
        Biquad q;
        q.b0 = b0 / a0; q.b1 = b1 / a0; q.b2 = b2 / a0; q.a1 = a1 / a0; q.a2 = a2 / a0;
        return q;
    }

    static Biquad lowPass (double hz, double q)
    {
        const double w = 2.0 * pi * hz / sampleRate, c = std::cos (w), alpha = std::sin (w) / (2.0 * q);
        return make ((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
    }

    static Biquad highPass (double hz, double q)
    {
        const double w = 2.0 * pi * hz / sampleRate, c = std::cos (w), alpha = std::sin (w) / (2.0 * q);
        return make ((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
    }

    static Biquad shelf (bool low, double hz, double gainDb)
    {
        const double a = std::pow (10.0, gainDb / 40.0), w = 2.0 * pi * hz / sampleRate;
        const double c = std::cos (w), alpha = std::sin (w) / 2.0 * std::sqrt (2.0); // slope 1
        const double k = 2.0 * std::sqrt (a) * alpha, s = low ? 1.0 : -1.0;
        return make (a * ((a + 1) - s * (a - 1) * c + k),
                     s * 2 * a * ((a - 1) - s * (a + 1) * c),
                     a * ((a + 1) - s * (a - 1) * c - k),
                     (a + 1) + s * (a - 1) * c + k,
                     -s * 2 * ((a - 1) + s * (a + 1) * c),
                     (a + 1) + s * (a - 1) * c - k);
    }

    static Biquad peak (double hz, double q, double gainDb)
    {
        const double a = std::pow (10.0, gainDb / 40.0), w = 2.0 * pi * hz / sampleRate;
        const double c = std::cos (w), alpha = std::sin (w) / (2.0 * q);
        return make (1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a);
    }
};

double energy (const Channel& samples)
{
    double e = 0;
    for (auto s : samples)
        e += s * s;
    return e;
}

//==============================================================================
/** The input colouring: a unit impulse through a slight low shelf, a soft presence dip
    and a gentle top roll-off, a little different per channel like two real input stages.
    Its energy stays below that of a unit impulse, so the engine never scales it. */
std::array<Channel, 2> makeInputResponse()
{
    std::array<Channel, 2> out;
    const std::array<double, 2> shelfHz { 110.0, 118.0 }, shelfDb { 1.6, 1.4 };
    const std::array<double, 2> rollOffHz { 16500.0, 15800.0 };

    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        Channel h (inputFrames, 0.0);
        h[0] = 1.0;

        auto lowShelf = Biquad::shelf (true, shelfHz[ch], shelfDb[ch]);
        auto presence = Biquad::peak (3200.0, 0.7, -0.5);
        auto topShelf = Biquad::shelf (false, 9000.0, -1.0);
        auto rollOff = Biquad::lowPass (rollOffHz[ch], 0.6);
        for (auto* f : { &lowShelf, &presence, &topShelf, &rollOff })
            f->processInPlace (h);

        out[ch] = std::move (h);
    }

    // Headroom for the 24-bit file and energy at most that of a unit impulse.
    double peakLevel = 0, maxEnergy = 0;
    for (auto& h : out)
    {
        for (auto s : h)
            peakLevel = std::max (peakLevel, std::abs (s));
        maxEnergy = std::max (maxEnergy, energy (h));
    }
    const double scale = std::min ({ 1.0, 0.98 / peakLevel, 0.999 / std::sqrt (maxEnergy) });
    for (auto& h : out)
        for (auto& s : h)
            s *= scale;

    return out;
}

//==============================================================================
/** The reverb: a plate-like tail with a touch of spring.

    A short pre-delay, a sparse set of early reflections, then dense Gaussian noise that
    builds up over a few tens of milliseconds and decays in three bands at their own rates
    (the highs die first, so the tail darkens as it fades). Each channel has its own noise
    and reflections, which keeps the two sides decorrelated and the image wide. A faint
    dispersive echo train, like a spring's round trips, gives the tail some life. */
std::array<Channel, 2> makeReverbResponse()
{
    constexpr double preDelaySeconds = 0.012;
    constexpr double buildUpSeconds = 0.030;
    constexpr double rt60Low = 2.6, rt60Mid = 2.3, rt60High = 1.1;
    constexpr double ln1000 = 6.907755278982137; // 60 dB in nepers

    std::array<Channel, 2> out;
    const std::array<std::uint64_t, 2> seeds { 0x5eedf00d1234abcdull, 0x0ddba11c0ffee123ull };
    const std::array<double, 2> springPeriodSeconds { 0.0347, 0.0391 };
    const auto preDelay = static_cast<std::size_t> (preDelaySeconds * sampleRate);

    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        Random random (seeds[ch]);
        Channel h (reverbFrames, 0.0);

        // Dense tail: three independent noise bands, each decaying at its own rate.
        auto low1 = Biquad::lowPass (350.0, 0.7071), low2 = Biquad::lowPass (350.0, 0.7071);
        auto midLow = Biquad::highPass (350.0, 0.7071), midHigh = Biquad::lowPass (3500.0, 0.7071);
        auto high1 = Biquad::highPass (3500.0, 0.7071), high2 = Biquad::highPass (3500.0, 0.7071);
        for (std::size_t n = preDelay; n < reverbFrames; ++n)
        {
            const double t = static_cast<double> (n - preDelay) / sampleRate;
            const double low = low2.process (low1.process (random.gaussian()));
            const double mid = midHigh.process (midLow.process (random.gaussian()));
            const double high = high2.process (high1.process (random.gaussian()));
            const double buildUp = 1.0 - std::exp (-t / buildUpSeconds);
            h[n] = buildUp * (0.75 * low * std::exp (-ln1000 * t / rt60Low)
                              + 1.0 * mid * std::exp (-ln1000 * t / rt60Mid)
                              + 0.8 * high * std::exp (-ln1000 * t / rt60High));
        }

        // Early reflections: sparse taps with random signs over the first 80 ms.
        constexpr int reflectionCount = 16;
        for (int i = 0; i < reflectionCount; ++i)
        {
            const double t = 0.004 + 0.076 * random.uniform();
            const double level = 2.2 * std::exp (-t / 0.045) * (0.5 + 0.5 * random.uniform());
            const double sign = random.uniform() < 0.5 ? -1.0 : 1.0;
            const auto at = preDelay + static_cast<std::size_t> (t * sampleRate);
            // A little smear, as a reflection off a real surface is never a single sample.
            h[at - 1] += 0.25 * sign * level;
            h[at] += 0.5 * sign * level;
            h[at + 1] += 0.25 * sign * level;
        }

        // Spring round trips: clicks every period, smeared into chirps by a chain of
        // all-passes and decaying with the mid band.
        {
            Channel train (reverbFrames, 0.0);
            const double period = springPeriodSeconds[ch] * sampleRate;
            for (int k = 1;; ++k)
            {
                const auto at = preDelay + static_cast<std::size_t> (k * period);
                if (at >= reverbFrames)
                    break;
                const double t = k * springPeriodSeconds[ch];
                train[at] = 0.9 * std::exp (-ln1000 * t / (0.8 * rt60Mid));
            }
            constexpr double allPassCoefficient = -0.62;
            std::vector<double> state (80, 0.0);
            for (auto& x : train)
            {
                double v = x;
                for (auto& z : state)
                {
                    // First-order all-pass: y = c x + z; z' = x - c y.
                    const double y = allPassCoefficient * v + z;
                    z = v - allPassCoefficient * y;
                    v = y;
                }
                x = v;
            }
            auto springBand = Biquad::peak (1800.0, 0.8, 4.0);
            springBand.processInPlace (train);
            for (std::size_t n = 0; n < reverbFrames; ++n)
                h[n] += train[n];
        }

        // Take off the rumble and the fizz, as a plate's damping and the pickups do.
        auto rumble = Biquad::highPass (90.0, 0.7071);
        auto fizz = Biquad::lowPass (11000.0, 0.7071);
        rumble.processInPlace (h);
        fizz.processInPlace (h);

        // End without a click.
        const std::size_t fadeLength = static_cast<std::size_t> (0.05 * sampleRate);
        for (std::size_t i = 0; i < fadeLength; ++i)
            h[reverbFrames - 1 - i] *= static_cast<double> (i) / static_cast<double> (fadeLength);

        out[ch] = std::move (h);
    }

    // Peak at -6 dBFS: the engine normalises the energy anyway.
    double peakLevel = 0;
    for (auto& h : out)
        for (auto s : h)
            peakLevel = std::max (peakLevel, std::abs (s));
    for (auto& h : out)
        for (auto& s : h)
            s *= 0.5 / peakLevel;

    return out;
}

} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s <output.wav> input|reverb\n", argv[0]);
        return 2;
    }

    const std::string kind = argv[2];
    std::array<Channel, 2> channels;
    if (kind == "input")
        channels = makeInputResponse();
    else if (kind == "reverb")
        channels = makeReverbResponse();
    else
    {
        std::fprintf (stderr, "unknown response '%s'\n", kind.c_str());
        return 2;
    }

    const auto bytes = wavelorn::resources::encodeWav24Stereo (channels[0], channels[1], (std::uint32_t) sampleRate);
    if (! wavelorn::resources::writeFile (argv[1], bytes))
        return 1;
    return 0;
}
