#pragma once

#include <cstddef>
#include <vector>

namespace verindal
{
class TwoStageFFTConvolver;
}

// Signals and call patterns shared by the convolver tests.
namespace wavelorn::test
{

/** Uniform noise in [-1, 1] under an exponential decay exp (-decay x i / length);
    decay 0 gives plain noise. */
std::vector<float> decayingNoise (std::size_t length, unsigned seed, float decay);

/** Call lengths from 0 to maxLength (about one in nine empty) adding up to total. */
std::vector<std::size_t> randomCallLengths (std::size_t total, std::size_t maxLength, unsigned seed);

/** Runs x through the convolver in calls of the given lengths; separate output array. */
std::vector<float> renderInCalls (verindal::TwoStageFFTConvolver& convolver, const std::vector<float>& x,
                                  const std::vector<std::size_t>& lengths);

} // namespace wavelorn::test
