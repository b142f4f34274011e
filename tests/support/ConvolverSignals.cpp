/*
 * Builds inputs for the convolver tests: seeded decaying noise, a seeded split of a total length
 * into call sizes that include empty calls, and a renderer that feeds a signal through a
 * TwoStageFFTConvolver call by call. The same seeds give the same signals and splits on every run.
 */
#include "support/ConvolverSignals.h"

#include "dsp/TwoStageFFTConvolver.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace wavelorn::test
{

std::vector<float> decayingNoise (std::size_t length, unsigned seed, float decay)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> v (length);
    for (std::size_t i = 0; i < length; ++i)
        v[i] = noise (rng) * std::exp (-decay * static_cast<float> (i) / static_cast<float> (length));
    return v;
}

std::vector<std::size_t> randomCallLengths (std::size_t total, std::size_t maxLength, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_int_distribution<std::size_t> random (0, maxLength);
    std::vector<std::size_t> lengths;
    for (std::size_t done = 0; done < total;)
    {
        // A first draw that is a multiple of 9 makes an empty call; otherwise a second draw sets
        // the length. Each length is clipped to what remains, so the lengths sum to exactly total.
        const auto n = std::min (random (rng) % 9 == 0 ? 0 : random (rng), total - done);
        lengths.push_back (n);
        done += n;
    }
    return lengths;
}

std::vector<float> renderInCalls (verindal::TwoStageFFTConvolver& convolver, const std::vector<float>& x,
                                  const std::vector<std::size_t>& lengths)
{
    // The output starts at -1, so any sample the convolver never writes stands out.
    std::vector<float> y (x.size(), -1.0f);
    float unusedOutput = 0.0f;
    std::size_t position = 0;
    for (const auto n : lengths)
    {
        // Empty calls still pass real pointers, as a host would.
        if (n == 0)
            convolver.process (x.data(), &unusedOutput, 0);
        else
            convolver.process (x.data() + position, y.data() + position, n);
        position += n;
    }
    return y;
}

} // namespace wavelorn::test
