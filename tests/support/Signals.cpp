/*
 * Builds sine test signals and measures what a one-sample-in, one-sample-out processor does to
 * them. probeResponse drives the processor with an unbroken sine and skips a settling span. Over
 * the rest it accumulates the normal equations of a sine, cosine and constant least-squares fit,
 * then solves them by Cramer's rule. probeGainDb and phaseDelaySamples turn that complex result
 * into a level in dB or a delay in samples. rms and peak share clampRange, so bounds past the data
 * read only what exists.
 */
#include "support/Signals.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace wavelorn::test
{

std::vector<float> makeSine (double frequencyHz, double sampleRate, int numSamples, float amplitude)
{
    // A negative count becomes 0, giving an empty vector instead of a huge size_t conversion.
    std::vector<float> out ((std::size_t) std::max (0, numSamples));
    // Radians per sample: 12000 Hz at 48000 Hz gives pi / 2.
    const double w = 2.0 * std::numbers::pi * frequencyHz / sampleRate;
    for (std::size_t n = 0; n < out.size(); ++n)
        out[n] = amplitude * (float) std::sin (w * (double) n);
    return out;
}

std::complex<double> probeResponse (const SampleProcessor& process, double frequencyHz, double sampleRate,
                                    double amplitude, double settleSeconds, double measureSeconds)
{
    const double w = 2.0 * std::numbers::pi * frequencyHz / sampleRate;
    // With the defaults at 48000 Hz this is 24000 settling samples and 9600 measured ones; the
    // floor of 16 keeps the fit from running on too few points.
    const auto settle = (long) std::ceil (settleSeconds * sampleRate);
    const auto measure = std::max (16L, (long) std::ceil (measureSeconds * sampleRate));

    // Least-squares fit of y = a sin + b cos + c over the measured span: exact for any
    // length (no whole number of periods needed) and blind to a DC offset.
    double m[3][3] {}, v[3] {};
    // One phase runs across both spans, so the processor sees no jump in its input when measuring
    // begins.
    for (long n = 0; n < settle + measure; ++n)
    {
        const double phase = w * (double) n;
        const auto x = (float) (amplitude * std::sin (phase));
        const auto y = (double) process (x);
        // Settling samples still pass through the processor so its state builds up, but they stay
        // out of the sums.
        if (n < settle)
            continue;
        const double basis[3] { std::sin (phase), std::cos (phase), 1.0 };
        for (int i = 0; i < 3; ++i)
        {
            // v accumulates basis times output and m accumulates basis times basis, so m times (a,
            // b, c) equals v.
            v[i] += basis[i] * y;
            for (int j = 0; j < 3; ++j)
                m[i][j] += basis[i] * basis[j];
        }
    }

    // Solve the 3 x 3 normal equations by Cramer's rule.
    const auto det = [] (const double (&a)[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0])
               + a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    // Cramer's rule: v replaces one column of m, and the ratio of determinants is that
    // coefficient.
    const auto solveFor = [&] (int column) {
        double replaced[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                replaced[i][j] = j == column ? v[i] : m[i][j];
        return det (replaced) / det (m);
    };
    // Column 2, the constant, is never solved for, which is how an output offset is left out of
    // the response.
    const double sinPart = solveFor (0), cosPart = solveFor (1);

    // y = R sin (phase + theta) with R cos theta = sinPart and R sin theta = cosPart.
    return std::complex<double> (sinPart, cosPart) / amplitude;
}

double probeGainDb (const SampleProcessor& process, double frequencyHz, double sampleRate,
                    double amplitude, double settleSeconds, double measureSeconds)
{
    return toDb (std::abs (probeResponse (process, frequencyHz, sampleRate, amplitude, settleSeconds, measureSeconds)));
}

double toDb (double gain)
{
    // Zero or negative gain skips log10 and returns the floor value.
    return gain > 0.0 ? 20.0 * std::log10 (gain) : -400.0;
}

namespace
{
    // end is cut to the size and begin to end, so b <= e always holds; size 10 with begin 12 and
    // end max gives {10, 10}, an empty range.
    std::pair<std::size_t, std::size_t> clampRange (const std::vector<float>& s, std::size_t begin, std::size_t end)
    {
        end = std::min (end, s.size());
        return { std::min (begin, end), end };
    }
} // namespace

double rms (const std::vector<float>& samples, std::size_t begin, std::size_t end)
{
    const auto [b, e] = clampRange (samples, begin, end);
    // An empty range returns 0 rather than dividing by zero.
    if (b == e)
        return 0.0;
    double sum = 0.0;
    for (auto i = b; i < e; ++i)
        sum += (double) samples[i] * (double) samples[i];
    return std::sqrt (sum / (double) (e - b));
}

double peak (const std::vector<float>& samples, std::size_t begin, std::size_t end)
{
    const auto [b, e] = clampRange (samples, begin, end);
    // Starting at 0 makes an empty range return 0, and abs lets negative swings count.
    double result = 0.0;
    for (auto i = b; i < e; ++i)
        result = std::max (result, (double) std::abs (samples[i]));
    return result;
}

bool allFinite (const std::vector<float>& samples)
{
    return std::all_of (samples.begin(), samples.end(), [] (float s) { return std::isfinite (s); });
}

std::vector<float> render (const SampleProcessor& process, const std::vector<float>& input)
{
    std::vector<float> out (input.size());
    std::transform (input.begin(), input.end(), out.begin(), [&] (float x) { return process (x); });
    return out;
}

double phaseDelaySamples (std::complex<double> response, double frequencyHz, double sampleRate)
{
    // arg lies in (-pi, pi], so a delay past half a period wraps; a response of -i at pi / 2 per
    // sample gives 1 sample.
    return -std::arg (response) / (2.0 * std::numbers::pi * frequencyHz / sampleRate);
}

} // namespace wavelorn::test
