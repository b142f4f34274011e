/*
 * Single-precision real FFTs on FFTW, with helpers for partitioned convolution. FFTWArray owns
 * FFTW-allocated buffers. RealFFT makes and destroys its pair of plans under one process-wide
 * mutex, and runs them on the caller's arrays through new-array execution. makePartitionSpectra
 * cuts a response into blocks and stores their pre-scaled spectra at a fixed stride. The complex
 * multiply routines run the spectral products, and on first use each picks a portable or an
 * AVX2/FMA build for the whole process. A RealFFT must be prepared before forward, inverse or
 * makePartitionSpectra use it.
 */
#include "dsp/RealFFT.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace verindal
{

namespace
{
    // Created on first call and shared by every RealFFT's prepare and release.
    std::mutex& plannerMutex()
    {
        static std::mutex mutex;
        return mutex;
    }

    // The sizes the audio thread transforms every block or every few blocks run a good
    // deal faster on measured plans. A measured plan is searched for once per size and
    // process, in well under a second at these sizes; FFTW keeps it as wisdom, so every
    // later plan of that size in the process is the same plan.
    constexpr size_t largestMeasuredSize = 4096;
} // namespace

template <typename T>
bool FFTWArray<T>::allocate (size_t numElements)
{
    // Releasing first means a failed or zero-sized allocation leaves the array empty: null data,
    // count 0.
    release();
    if (numElements == 0)
        return true;

    data = static_cast<T*> (fftwf_malloc (numElements * sizeof (T)));
    if (data == nullptr)
        return false;

    // count is set only once the allocation has succeeded, so clear covers exactly the allocated
    // elements.
    count = numElements;
    clear();
    return true;
}

template <typename T>
void FFTWArray<T>::release()
{
    fftwf_free (data);
    data = nullptr;
    count = 0;
}

template <typename T>
void FFTWArray<T>::clear() noexcept
{
    // An empty array has nothing to clear.
    if (data != nullptr)
        std::memset (data, 0, count * sizeof (T));
}

// The member definitions exist only in this file, so FFTWArray<float> is the one instantiation
// usable elsewhere.
template class FFTWArray<float>;

//==============================================================================
RealFFT::~RealFFT()
{
    release();
}

bool RealFFT::prepare (size_t size)
{
    // Old plans go first, so a rejected size leaves size() at 0. Size 6 is planned; sizes 5 and 0
    // return false.
    release();
    if (size < 2 || size % 2 != 0)
        return false;

    // Planned on arrays of the same alignment as every array we execute on.
    FFTWArray<float> timeData, spectrum;
    // Scratch arrays just for planning, since FFTW_MEASURE writes over its arrays while it times
    // candidates. For size 8 the spectrum is 5 bins, or 10 floats. Both arrays are freed when
    // prepare returns.
    if (! timeData.allocate (size) || ! spectrum.allocate (2 * (size / 2 + 1)))
        return false;

    const auto n = static_cast<int> (size);
    auto* complexData = reinterpret_cast<fftwf_complex*> (spectrum.get());

    {
        const std::lock_guard<std::mutex> lock (plannerMutex());
        // Size 4096 is measured, while 8192 is planned by estimate, which is fast but less tuned.
        const unsigned flags = size <= largestMeasuredSize ? FFTW_MEASURE : FFTW_ESTIMATE;
        forwardPlan = fftwf_plan_dft_r2c_1d (n, timeData.get(), complexData, flags);
        inversePlan = fftwf_plan_dft_c2r_1d (n, complexData, timeData.get(), flags);
    }

    // If either plan fails, both are destroyed, so a RealFFT never holds just one plan.
    if (forwardPlan == nullptr || inversePlan == nullptr)
    {
        release();
        return false;
    }

    // Set last, so a nonzero size() means both plans exist.
    fftSize = size;
    return true;
}

void RealFFT::release()
{
    // The lock is taken only when there is a plan to destroy, so releasing an empty RealFFT never
    // waits on the planner.
    if (forwardPlan != nullptr || inversePlan != nullptr)
    {
        const std::lock_guard<std::mutex> lock (plannerMutex());
        if (forwardPlan != nullptr)
            fftwf_destroy_plan (forwardPlan);
        if (inversePlan != nullptr)
            fftwf_destroy_plan (inversePlan);
    }
    forwardPlan = nullptr;
    inversePlan = nullptr;
    fftSize = 0;
}

void RealFFT::forward (const float* input, float* spectrum) const noexcept
{
    // r2c leaves its input alone, so the const_cast never leads to a write.
    fftwf_execute_dft_r2c (forwardPlan, const_cast<float*> (input), reinterpret_cast<fftwf_complex*> (spectrum));
}

void RealFFT::inverse (float* spectrum, float* output) const noexcept
{
    fftwf_execute_dft_c2r (inversePlan, reinterpret_cast<fftwf_complex*> (spectrum), output);
}

//==============================================================================
bool makePartitionSpectra (const RealFFT& fft, const float* ir, size_t irLen, size_t blockSize, size_t stride,
                           FFTWArray<float>& spectra)
{
    // Rounded up: irLen 1000 with blockSize 256 gives 4 partitions. irLen 0 gives none, and
    // spectra ends up empty. blockSize must not exceed fft.size(), and stride must hold 2 *
    // numBins floats.
    const auto numPartitions = (irLen + blockSize - 1) / blockSize;
    FFTWArray<float> segment;
    if (! spectra.allocate (stride * numPartitions) || ! segment.allocate (fft.size()))
        return false;

    // The 1 / size is folded in here, so an inverse of the summed products needs no further
    // scaling.
    const auto scale = 1.0f / static_cast<float> (fft.size());
    for (size_t p = 0; p < numPartitions; ++p)
    {
        const auto start = p * blockSize;
        // Only the last partition is short: 1000 - 768 leaves 232 samples.
        const auto n = std::min (blockSize, irLen - start);
        // Cleared for every partition, so a short last one is zero-padded rather than holding the
        // previous partition's tail.
        segment.clear();
        for (size_t i = 0; i < n; ++i)
            segment[i] = ir[start + i] * scale;
        fft.forward (segment.get(), spectra.get() + p * stride);
    }
    return true;
}

bool isSilentPartition (const float* ir, size_t irLen, size_t blockSize, size_t p) noexcept
{
    // A p past the end makes start and end both irLen, an empty range, which all_of reports as
    // silent.
    const auto start = std::min (irLen, p * blockSize);
    const auto end = std::min (irLen, start + blockSize);
    return std::all_of (ir + start, ir + end, [] (float x) { return x == 0.0f; });
}

size_t spectrumStride (size_t numBins) noexcept
{
    // 64-byte lines hold 16 floats. numBins 129 is 258 floats, which rounds up to 272.
    constexpr size_t floatsPerLine = 64 / sizeof (float);
    const auto floats = 2 * numBins;
    return (floats + floatsPerLine - 1) / floatsPerLine * floatsPerLine;
}

namespace
{
    // The spectral products are the bulk of the work: a build for AVX2/FMA machines as
    // well, picked once per process, so every thread of a machine gives the same results.
    // (Chosen by hand rather than by ifunc, which sanitizer runtimes cannot start with.)
    template <bool accumulate>
    __attribute__ ((always_inline)) inline void complexProducts (float* __restrict acc, const float* __restrict a, const float* __restrict b, size_t numBins) noexcept
    {
        for (size_t k = 0; k < numBins; ++k)
        {
            // (ar + i ai)(br + i bi) = (ar br - ai bi) + i (ar bi + ai br).
            const auto ar = a[2 * k], ai = a[2 * k + 1];
            const auto br = b[2 * k], bi = b[2 * k + 1];
            if constexpr (accumulate)
            {
                acc[2 * k] += ar * br - ai * bi;
                acc[2 * k + 1] += ar * bi + ai * br;
            }
            else
            {
                acc[2 * k] = ar * br - ai * bi;
                acc[2 * k + 1] = ar * bi + ai * br;
            }
        }
    }

    using ProductFunction = void (*) (float*, const float*, const float*, size_t) noexcept;
    using GroupFunction = void (*) (float*, const float* const*, const float* const*, size_t, size_t) noexcept;

    // Each bin's sum runs over the group in order, term by term as complexProducts has it.
    template <size_t count>
    __attribute__ ((always_inline)) inline void groupProducts (float* __restrict acc, const float* const* a, const float* const* b, size_t numBins) noexcept
    {
        // Copying the pointers into restrict locals tells the compiler that no group array aliases
        // acc, so the bin loop can stay in registers.
        const float* __restrict as[count];
        const float* __restrict bs[count];
        for (size_t i = 0; i < count; ++i)
        {
            as[i] = a[i];
            bs[i] = b[i];
        }

        for (size_t k = 0; k < numBins; ++k)
        {
            // Each bin's sum is kept in locals, so acc is read and written once per bin whatever
            // the count.
            auto re = acc[2 * k], im = acc[2 * k + 1];
            for (size_t i = 0; i < count; ++i)
            {
                const auto ar = as[i][2 * k], ai = as[i][2 * k + 1];
                const auto br = bs[i][2 * k], bi = bs[i][2 * k + 1];
                re += ar * br - ai * bi;
                im += ar * bi + ai * br;
            }
            acc[2 * k] = re;
            acc[2 * k + 1] = im;
        }
    }

    // Inlined into each build, so the sums are compiled for that build's instructions.
    __attribute__ ((always_inline)) inline void groupProducts (float* acc, const float* const* a, const float* const* b, size_t count, size_t numBins) noexcept
    {
        // Any count outside 1 to 4, 0 included, leaves acc unchanged.
        switch (count)
        {
            case 1: groupProducts<1> (acc, a, b, numBins); break;
            case 2: groupProducts<2> (acc, a, b, numBins); break;
            case 3: groupProducts<3> (acc, a, b, numBins); break;
            case 4: groupProducts<4> (acc, a, b, numBins); break;
            default: break;
        }
    }

    void portableGroup (float* acc, const float* const* a, const float* const* b, size_t count, size_t numBins) noexcept
    {
        groupProducts (acc, a, b, count, numBins);
    }

    template <bool accumulate>
    void portableProducts (float* acc, const float* a, const float* b, size_t numBins) noexcept
    {
        complexProducts<accumulate> (acc, a, b, numBins);
    }

   #if defined(__x86_64__) && defined(__GNUC__)
    // The same template body, compiled for AVX2 and FMA. Fused multiply-adds can change the last
    // bits, which is why one build is chosen for the whole process.
    template <bool accumulate>
    __attribute__ ((target ("avx2,fma"))) void avx2Products (float* acc, const float* a, const float* b, size_t numBins) noexcept
    {
        complexProducts<accumulate> (acc, a, b, numBins);
    }

    __attribute__ ((target ("avx2,fma"))) void avx2Group (float* acc, const float* const* a, const float* const* b, size_t count, size_t numBins) noexcept
    {
        groupProducts (acc, a, b, count, numBins);
    }

    bool hasAvx2() noexcept
    {
        // Fills in the CPU feature data that __builtin_cpu_supports reads.
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    }

    template <bool accumulate>
    ProductFunction chooseProducts() noexcept
    {
        // Both features are required; a CPU with AVX2 but no FMA gets the portable build.
        return hasAvx2() ? avx2Products<accumulate> : portableProducts<accumulate>;
    }

    GroupFunction chooseGroup() noexcept
    {
        return hasAvx2() ? avx2Group : portableGroup;
    }
   #else
    // On other targets or compilers there is only the portable build.
    template <bool accumulate>
    ProductFunction chooseProducts() noexcept
    {
        return portableProducts<accumulate>;
    }

    GroupFunction chooseGroup() noexcept
    {
        return portableGroup;
    }
   #endif
} // namespace

void multiplyAdd (float* acc, const float* a, const float* b, size_t numBins) noexcept
{
    // A function-local static: the build is chosen once, on first call, with thread-safe
    // initialisation, and every later call uses it.
    static const auto function = chooseProducts<true>();
    function (acc, a, b, numBins);
}

void multiply (float* acc, const float* a, const float* b, size_t numBins) noexcept
{
    static const auto function = chooseProducts<false>();
    function (acc, a, b, numBins);
}

void multiplyAddGroup (float* acc, const float* const* a, const float* const* b, size_t count, size_t numBins) noexcept
{
    // Chosen once per process in the same way, independent of the choice for multiply and
    // multiplyAdd.
    static const auto function = chooseGroup();
    function (acc, a, b, count, numBins);
}

} // namespace verindal
