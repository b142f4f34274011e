#include "dsp/RealFFT.h"

#include <cstring>
#include <mutex>

namespace verindal
{

namespace
{
    std::mutex& plannerMutex()
    {
        static std::mutex mutex;
        return mutex;
    }
} // namespace

template <typename T>
bool FFTWArray<T>::allocate (size_t numElements)
{
    release();
    if (numElements == 0)
        return true;

    data = static_cast<T*> (fftwf_malloc (numElements * sizeof (T)));
    if (data == nullptr)
        return false;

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
    if (data != nullptr)
        std::memset (data, 0, count * sizeof (T));
}

template class FFTWArray<float>;

//==============================================================================
RealFFT::~RealFFT()
{
    release();
}

bool RealFFT::prepare (size_t size)
{
    release();
    if (size < 2 || size % 2 != 0)
        return false;

    // Planned on arrays of the same alignment as every array we execute on.
    FFTWArray<float> timeData, spectrum;
    if (! timeData.allocate (size) || ! spectrum.allocate (2 * (size / 2 + 1)))
        return false;

    const auto n = static_cast<int> (size);
    auto* complexData = reinterpret_cast<fftwf_complex*> (spectrum.get());

    {
        const std::lock_guard<std::mutex> lock (plannerMutex());
        forwardPlan = fftwf_plan_dft_r2c_1d (n, timeData.get(), complexData, FFTW_ESTIMATE);
        inversePlan = fftwf_plan_dft_c2r_1d (n, complexData, timeData.get(), FFTW_ESTIMATE);
    }

    if (forwardPlan == nullptr || inversePlan == nullptr)
    {
        release();
        return false;
    }

    fftSize = size;
    return true;
}

void RealFFT::release()
{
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
size_t spectrumStride (size_t numBins) noexcept
{
    constexpr size_t floatsPerLine = 64 / sizeof (float);
    const auto floats = 2 * numBins;
    return (floats + floatsPerLine - 1) / floatsPerLine * floatsPerLine;
}

void multiplyAdd (float* __restrict acc, const float* __restrict a, const float* __restrict b, size_t numBins) noexcept
{
    for (size_t k = 0; k < numBins; ++k)
    {
        const auto ar = a[2 * k], ai = a[2 * k + 1];
        const auto br = b[2 * k], bi = b[2 * k + 1];
        acc[2 * k] += ar * br - ai * bi;
        acc[2 * k + 1] += ar * bi + ai * br;
    }
}

void multiply (float* __restrict acc, const float* __restrict a, const float* __restrict b, size_t numBins) noexcept
{
    for (size_t k = 0; k < numBins; ++k)
    {
        const auto ar = a[2 * k], ai = a[2 * k + 1];
        const auto br = b[2 * k], bi = b[2 * k + 1];
        acc[2 * k] = ar * br - ai * bi;
        acc[2 * k + 1] = ar * bi + ai * br;
    }
}

} // namespace verindal
