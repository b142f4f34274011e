#pragma once

#include <cstddef>
#include <utility>

#include <fftw3.h>

namespace verindal
{

/** Owned array from fftwf_malloc: aligned as FFTW's planner expects, so any two of these
    can stand in for each other in a plan's new-array execution. */
template <typename T>
class FFTWArray
{
public:
    FFTWArray() = default;
    ~FFTWArray() { fftwf_free (data); }

    FFTWArray (FFTWArray&& other) noexcept : data (other.data), count (other.count)
    {
        other.data = nullptr;
        other.count = 0;
    }
    FFTWArray& operator= (FFTWArray&& other) noexcept
    {
        std::swap (data, other.data);
        std::swap (count, other.count);
        return *this;
    }
    FFTWArray (const FFTWArray&) = delete;
    FFTWArray& operator= (const FFTWArray&) = delete;

    /** Frees the old array and allocates numElements zeroed ones. False if memory ran out. */
    bool allocate (size_t numElements);
    void release();
    void clear() noexcept;

    T* get() const noexcept { return data; }
    size_t size() const noexcept { return count; }
    T& operator[] (size_t i) const noexcept { return data[i]; }

private:
    T* data = nullptr;
    size_t count = 0;
};

/** Real FFT pair of one size on FFTW3f. Plans are made once, under one process-wide
    lock, since FFTW's planner is not thread-safe; executing them on our own aligned
    arrays is, and never allocates. Sizes up to 4096 are planned by measurement: the
    first plan of such a size in a process takes a fraction of a second, and every plan
    of one size in a process is the same (results can differ between processes in the
    last bits, as the fastest algorithm measured differs).

    Spectra are interleaved (re, im) floats of size / 2 + 1 bins. Neither transform
    scales: inverse (forward (x)) is x times size. inverse overwrites its input.
*/
class RealFFT
{
public:
    RealFFT() = default;
    ~RealFFT();
    RealFFT (const RealFFT&) = delete;
    RealFFT& operator= (const RealFFT&) = delete;

    /** Plans for an even size of at least 2. False if FFTW could not plan it. */
    bool prepare (size_t size);
    void release();

    size_t size() const noexcept { return fftSize; }
    size_t numBins() const noexcept { return fftSize / 2 + 1; }

    void forward (const float* input, float* spectrum) const noexcept;
    void inverse (float* spectrum, float* output) const noexcept;

private:
    size_t fftSize = 0;
    fftwf_plan forwardPlan = nullptr;
    fftwf_plan inversePlan = nullptr;
};

/** Spectra of a response cut into partitions of blockSize samples, each zero-padded to
    the FFT's size and scaled by 1 / size (the inverse transform's scale), one slot of
    `stride` floats per partition. False if memory ran out. */
bool makePartitionSpectra (const RealFFT& fft, const float* ir, size_t irLen, size_t blockSize, size_t stride,
                           FFTWArray<float>& spectra);

/** Whether partition p of a response cut into partitions of blockSize samples holds only
    zeros: its spectrum is zero, and its products add nothing to any sum. */
bool isSilentPartition (const float* ir, size_t irLen, size_t blockSize, size_t p) noexcept;

/** Floats per spectrum slot when several spectra share one array: numBins complex
    values, rounded up so that every slot starts on a 64-byte boundary. */
size_t spectrumStride (size_t numBins) noexcept;

/** acc += a * b over numBins interleaved complex values. */
void multiplyAdd (float* acc, const float* a, const float* b, size_t numBins) noexcept;

/** acc = a * b over numBins interleaved complex values. */
void multiply (float* acc, const float* a, const float* b, size_t numBins) noexcept;

/** acc += a[0] * b[0] + ... + a[count - 1] * b[count - 1], for count 1 to 4: the same
    sums, in the same order, as count calls of multiplyAdd, with acc read and written
    once instead of count times. */
void multiplyAddGroup (float* acc, const float* const* a, const float* const* b, size_t count, size_t numBins) noexcept;

} // namespace verindal
