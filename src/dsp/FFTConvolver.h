#pragma once

#include "dsp/RealFFT.h"

#include <cstddef>
#include <vector>

namespace verindal
{

/** Zero-latency uniformly partitioned convolution (overlap-save, FFT size 2 x block).

    Each process call transforms the block received so far (zero-padded) and combines it
    with the first partition; the older partitions are summed once per block, when the
    block is complete. The output therefore needs no latency, at the cost of one FFT pair
    per call (per block boundary crossed). Good for short responses and for the first
    part of a long one.
*/
class FFTConvolver
{
public:
    FFTConvolver() = default;

    /** Plans and allocates for the response; false if blockSize is 0 or memory ran out.
        A null or empty response gives a convolver that writes zeros. */
    bool init (size_t blockSize, const float* ir, size_t irLen);

    /** Clears the signal history; the response stays. */
    void reset() noexcept;

    /** Writes len convolved samples into output. Any len, any sequence of lengths;
        input and output must not overlap. Never allocates. */
    void process (const float* input, float* output, size_t len) noexcept;

    /** Like process, but adds the convolved samples to output. */
    void processAdding (const float* input, float* output, size_t len) noexcept;

private:
    void run (const float* input, float* output, size_t len, bool adding) noexcept;
    void processChunk (const float* input, float* output, size_t len, bool adding) noexcept;

    RealFFT fft;
    size_t blockSize = 0, numBins = 0, stride = 0, numPartitions = 0;
    FFTWArray<float> partitions;   // response spectra, scaled by 1 / fft size
    FFTWArray<float> history;      // input spectra, newest at `newest`, ring of numPartitions
    FFTWArray<float> older;        // sum of the older partitions for the current block
    FFTWArray<float> segment;      // last block, then the current block so far, zero-padded
    FFTWArray<float> accumulator;
    FFTWArray<float> timeOutput;
    size_t newest = 0, fill = 0;
    bool firstPartitionSounds = false;
    std::vector<size_t> soundingOlder; // partitions after the first that are not all zeros
};

} // namespace verindal
