/*
 * Implements uniformly partitioned overlap-save convolution. init splits the response into
 * blockSize partitions and stores their spectra. run cuts any input into chunks that end at block
 * boundaries. Each chunk's block so far is transformed, multiplied by the first partition and
 * added to the precomputed sum of the older partitions. When a block completes, the history ring
 * advances and that sum is rebuilt for the next block.
 */
#include "dsp/FFTConvolver.h"

#include <algorithm>
#include <cstring>

namespace verindal
{

bool FFTConvolver::init (size_t newBlockSize, const float* ir, size_t irLen)
{
    // Clearing everything first means a zero-sized or failed init leaves numPartitions at 0, so
    // run writes silence.
    blockSize = numBins = stride = numPartitions = 0;
    newest = fill = 0;
    firstPartitionSounds = false;
    soundingOlder.clear();
    fft.release();
    for (auto* array : { &partitions, &history, &older, &segment, &accumulator, &timeOutput })
        array->release();

    if (newBlockSize == 0)
        return false;

    blockSize = newBlockSize;
    // A missing response keeps blockSize but no partitions, so process writes zeros and
    // processAdding leaves output unchanged.
    if (ir == nullptr || irLen == 0)
        return true;

    const auto fftSize = 2 * newBlockSize;
    const auto bins = fftSize / 2 + 1;
    const auto slot = spectrumStride (bins);
    // Rounds up: with irLen 1000 and block 256 there are 4 partitions, the last one holding 232
    // samples.
    const auto count = (irLen + newBlockSize - 1) / newBlockSize;

    if (! fft.prepare (fftSize) || ! makePartitionSpectra (fft, ir, irLen, newBlockSize, slot, partitions)
        || ! history.allocate (slot * count) || ! older.allocate (slot) || ! segment.allocate (fftSize)
        || ! accumulator.allocate (slot) || ! timeOutput.allocate (fftSize))
    {
        // Calling itself with size 0 frees whatever was already allocated.
        init (0, nullptr, 0);
        return false;
    }

    numBins = bins;
    stride = slot;
    numPartitions = count;

    // Silent partitions (a response's pre-delay, gaps) are left out of the sums.
    firstPartitionSounds = ! isSilentPartition (ir, irLen, newBlockSize, 0);
    for (size_t p = 1; p < count; ++p)
        if (! isSilentPartition (ir, irLen, newBlockSize, p))
            soundingOlder.push_back (p);
    return true;
}

void FFTConvolver::reset() noexcept
{
    history.clear();
    older.clear();
    segment.clear();
    newest = fill = 0;
}

void FFTConvolver::process (const float* input, float* output, size_t len) noexcept
{
    run (input, output, len, false);
}

void FFTConvolver::processAdding (const float* input, float* output, size_t len) noexcept
{
    run (input, output, len, true);
}

void FFTConvolver::run (const float* input, float* output, size_t len, bool adding) noexcept
{
    if (numPartitions == 0)
    {
        if (! adding)
            std::fill (output, output + len, 0.0f);
        return;
    }

    while (len > 0)
    {
        // Ends each chunk at the block boundary: with blockSize 64, fill 60 and len 10, chunks of
        // 4 then 6 samples.
        const auto n = std::min (len, blockSize - fill);
        processChunk (input, output, n, adding);
        input += n;
        output += n;
        len -= n;
    }
}

void FFTConvolver::processChunk (const float* input, float* output, size_t len, bool adding) noexcept
{
    // Overlap-save over [last block | current block so far]: output sample i of the
    // current block only sees input up to i, so the unknown rest may stay zero.
    std::memcpy (segment.get() + blockSize + fill, input, len * sizeof (float));

    // The current block's slot is overwritten at every chunk, so it holds the full block's
    // spectrum once fill reaches blockSize.
    auto* current = history.get() + newest * stride;
    fft.forward (segment.get(), current);

    // Spectra are complex bins, hence 2 x numBins floats.
    std::memcpy (accumulator.get(), older.get(), 2 * numBins * sizeof (float));
    if (firstPartitionSounds)
        multiplyAdd (accumulator.get(), current, partitions.get(), numBins);
    fft.inverse (accumulator.get(), timeOutput.get());

    // Only the second half of the inverse is valid overlap-save output; the samples from fill
    // onwards belong to this chunk.
    const auto* result = timeOutput.get() + blockSize + fill;
    if (adding)
        for (size_t i = 0; i < len; ++i)
            output[i] += result[i];
    else
        std::memcpy (output, result, len * sizeof (float));

    fill += len;
    if (fill < blockSize)
        return;

    // The block is complete and its spectrum final: move on, and sum the partitions
    // that the next block sees from the past, once for the whole block.
    fill = 0;
    // The completed block becomes the first half of the next segment.
    std::memcpy (segment.get(), segment.get() + blockSize, blockSize * sizeof (float));
    std::fill (segment.get() + blockSize, segment.get() + 2 * blockSize, 0.0f);

    newest = (newest + 1) % numPartitions;
    std::fill (older.get(), older.get() + 2 * numBins, 0.0f);
    for (size_t j = 0; j < soundingOlder.size(); j += 4)
    {
        const float* spectra[4];
        const float* responses[4];
        const auto count = std::min<size_t> (4, soundingOlder.size() - j);
        for (size_t i = 0; i < count; ++i)
        {
            const auto p = soundingOlder[j + i];
            // Partition p pairs with the spectrum p blocks back: with 4 partitions and newest now
            // 1, p = 1 reads slot 0, the block just completed.
            spectra[i] = history.get() + ((newest + numPartitions - p) % numPartitions) * stride;
            responses[i] = partitions.get() + p * stride;
        }
        multiplyAddGroup (older.get(), spectra, responses, count, numBins);
    }
}

} // namespace verindal
