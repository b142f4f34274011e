#include "dsp/TwoStageFFTConvolver.h"

#include <vector>

namespace verindal
{

// Direct-form placeholder with the final interface; the partitioned stages replace it.
struct TwoStageFFTConvolver::Impl
{
    std::vector<float> response;
    std::vector<float> history;
    size_t writePos = 0;
};

TwoStageFFTConvolver::TwoStageFFTConvolver() : impl (std::make_unique<Impl>()) {}
TwoStageFFTConvolver::~TwoStageFFTConvolver() = default;

bool TwoStageFFTConvolver::init (size_t headBlockSize, size_t tailBlockSize, const float* ir, size_t irLen)
{
    impl->response.clear();
    impl->history.clear();
    impl->writePos = 0;

    if (headBlockSize == 0 || tailBlockSize == 0)
        return false;

    if (ir != nullptr && irLen > 0)
    {
        impl->response.assign (ir, ir + irLen);
        impl->history.assign (irLen, 0.0f);
    }
    return true;
}

void TwoStageFFTConvolver::reset()
{
    std::fill (impl->history.begin(), impl->history.end(), 0.0f);
    impl->writePos = 0;
}

void TwoStageFFTConvolver::process (const float* input, float* output, size_t len)
{
    const auto n = impl->response.size();
    for (size_t i = 0; i < len; ++i)
    {
        if (n == 0)
        {
            output[i] = 0.0f;
            continue;
        }
        impl->history[impl->writePos] = input[i];
        float sum = 0.0f;
        size_t pos = impl->writePos;
        for (size_t k = 0; k < n; ++k)
        {
            sum += impl->response[k] * impl->history[pos];
            pos = pos == 0 ? n - 1 : pos - 1;
        }
        output[i] = sum;
        impl->writePos = impl->writePos + 1 == n ? 0 : impl->writePos + 1;
    }
}

void TwoStageFFTConvolver::startBackgroundProcessing() { doBackgroundProcessing(); }
void TwoStageFFTConvolver::waitForBackgroundProcessing() {}
void TwoStageFFTConvolver::doBackgroundProcessing() {}
void TwoStageFFTConvolver::cancelBackgroundProcessing() {}

} // namespace verindal
