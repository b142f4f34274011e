/*
 * Implements the line's setup and its interpolated read; write and writeBlock advance writeIndex,
 * which read takes as the slot the next sample goes to.
 */
#include "engine/QX_DelayLine.h"

#include <algorithm>

namespace verindal
{
void QX_DelayLine::prepare (double newSampleRate, int lengthInSamples)
{
    sampleRate = newSampleRate;
    // A negative length gives an empty line, which read and write then ignore.
    size = std::max (0, lengthInSamples);

    // Storage only grows: a shorter length keeps the larger vector, and clear zeroes all of it.
    if ((int) samples.size() < size)
        samples.resize ((size_t) size);

    clear();
}

void QX_DelayLine::reserve (int capacityInSamples)
{
    if ((int) samples.size() < capacityInSamples)
        samples.resize ((size_t) capacityInSamples);
}

void QX_DelayLine::clear() noexcept
{
    std::fill (samples.begin(), samples.end(), 0.0f);
    writeIndex = 0;
    writeIndexFloat = 0.0f;
}

float QX_DelayLine::read (float delaySamples) const noexcept
{
    if (size <= 0)
        return 0.0f;

    // Two samples around the read point must stay inside the line.
    const auto delay = std::clamp (delaySamples, 0.0f, (float) std::max (0, size - 2));

    auto r = (float) writeIndex - delay;
    if (r >= (float) size) r -= (float) size;
    if (r < 0.0f)          r += (float) size;

    const auto i = (int) r;
    const auto f = r - (float) i;

    // a and b bracket r - 1: with writeIndex 5 and delay 1.5, r is 3.5, so a is 2, b is 3 and f is
    // 0.5, an even blend of slots 2 and 3.
    auto a = i - 1;
    auto b = i;
    // When i is 0, a wraps from -1 to size - 1.
    if (a < 0)     a += size;
    if (a >= size) a -= size;
    if (b < 0)     b += size;
    if (b >= size) b -= size;

    return (1.0f - f) * samples[(size_t) a] + f * samples[(size_t) b];
}
} // namespace verindal
