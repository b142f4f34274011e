#pragma once
#include <cstddef>
#include <vector>

namespace verindal
{
/**
    The dry path's short delay line. In HQ the wet signal comes back from the oversampler
    late by a fractional number of host samples; reading the dry signal through this line
    keeps dry and wet in step when they are mixed.

    A read interpolates between the two samples around writeIndex - delay - 1, so the
    output trails the input by delay + 1 samples: the sample written in this step is not
    yet in the line when it is read.
*/
class QX_DelayLine
{
public:
    /** Sets the rate and length and clears the line. Storage is reallocated only when it
        is too small, so a line reserved for the largest length can be prepared again on
        the audio thread without allocating.
    */
    void prepare (double newSampleRate, int lengthInSamples);

    /** Makes room for at least this many samples (call off the audio thread). */
    void reserve (int capacityInSamples);

    /** The sample written delaySamples + 1 steps ago, linearly interpolated. The delay is
        limited to what the line holds; an empty line reads 0.
    */
    float read (float delaySamples) const noexcept;

    /** Writes the next undelayed sample. An empty line ignores it. */
    void write (float sample) noexcept
    {
        if (size <= 0)
            return;

        const auto k = wrappedWriteIndex();
        samples[static_cast<std::size_t> (k)] = sample;
        writeIndex = k + 1;
        writeIndexFloat = (float) writeIndex;
    }

    /** write for n samples in a row, a run of copies at a time. */
    void writeBlock (const float* x, int n) noexcept
    {
        if (size <= 0)
            return;

        for (int i = 0; i < n;)
        {
            const auto k = wrappedWriteIndex();
            const auto run = n - i < size - k ? n - i : size - k;
            for (int j = 0; j < run; ++j)
                samples[static_cast<std::size_t> (k + j)] = x[i + j];
            writeIndex = k + run;
            i += run;
        }
        writeIndexFloat = (float) writeIndex;
    }

    /** Zeroes the samples and moves the write position to 0. */
    void clear() noexcept;

    double sampleRate = 44100.0;
    int size = 0;
    int writeIndex = 0;
    float writeIndexFloat = 0.0f;

private:
    /** Where the next sample goes. The index runs up to size, so a compare spares the
        division in nearly every call. */
    int wrappedWriteIndex() const noexcept
    {
        return writeIndex >= 0 && writeIndex < size ? writeIndex : writeIndex % size;
    }

    std::vector<float> samples;
};
} // namespace verindal
