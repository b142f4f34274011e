#include "dsp/QX_BBDChorus.h"

#include "dsp/StereoSVF.h"
#include "dsp/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace verindal
{

QX_BBDChorus::QX_BBDChorus() = default;

void QX_BBDChorus::prepare (double sampleRate)
{
    for (int c = 0; c < 2; ++c)
    {
        lines[c].prepare (sampleRate);
        lines[c].updateClock();

        lfos[c].prepare (sampleRate);

        chorusPowerSmooth[c].setPeriod (0.01f, sampleRate);
        chorusPowerSmooth[c].reset();
        chorusLevelSmooth[c].setPeriod (0.01f, sampleRate);
        chorusLevelSmooth[c].reset();
    }
}

void QX_BBDChorus::setRate (float rateHz) noexcept
{
    rate = rateHz;
    for (auto& lfo : lfos)
        lfo.setRate (rateHz);
}

void QX_BBDChorus::setRandomSeed (juce::int64 seed) noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        lines[c].setRandomSeed (seed + 2 * c);
        lfos[c].setRandomSeed (seed + 2 * c + 1);
    }
}

void QX_BBDChorus::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numChannels = std::min<size_t> (block.getNumChannels(), 2);
    const auto numSamples = block.getNumSamples();
    if (numChannels == 0 || numSamples == 0)
        return;

    float* left = block.getChannelPointer (0);
    float* right = numChannels > 1 ? block.getChannelPointer (1) : nullptr;

    for (size_t start = 0; start < numSamples; start += (size_t) chunkSize)
    {
        const auto n = (int) std::min<size_t> ((size_t) chunkSize, numSamples - start);
        planChunk ((int) numChannels, n);

        if (right != nullptr)
            runChunk<2> (left + start, right + start, n);
        else
            runChunk<1> (left + start, nullptr, n);
    }
}

void QX_BBDChorus::planChunk (int numChannels, int numSamples) noexcept
{
    // The LFOs, and from them the delays as setDelay takes them: the cutoffs and the
    // delay smoothers' targets. Channels whose LFO gave the same values and whose lines
    // work out delays alike share the work (the usual case: the LFOs run in step).
    QX_BBD::Sweep sweeps[2];
    if (numChannels == 2)
        QX_QuadratureOsc::advanceOnTable (lfos[0], lfos[1], QX_QuadratureOsc::triangle, plan.lfo[0], plan.lfo[1], numSamples);
    else
        lfos[0].advanceOnTable (QX_QuadratureOsc::triangle, plan.lfo[0], numSamples);

    for (int c = 0; c < numChannels; ++c)
        sweeps[c] = lines[c].getSweep();

    const bool rightRepeatsLeft = numChannels == 2 && sweeps[0] == sweeps[1]
                                  && std::memcmp (plan.lfo[0], plan.lfo[1], sizeof (float) * (size_t) numSamples) == 0;

    for (int c = 0; c < (rightRepeatsLeft ? 1 : numChannels); ++c)
    {
        const auto sweep = sweeps[c]; // a copy: the plan's stores could otherwise alias it
        const auto& range = delayRange;
        for (int i = 0; i < numSamples; ++i)
        {
            const float v = plan.lfo[c][i];
            const float p = std::clamp ((v + 1.0f) * 0.5f, 0.0f, 1.0f);
            const float delayMs = std::max (QX_BBD::minDelayMs, range.convertFrom0to1 (p));

            plan.cutoff[c][i] = sweep.sectionCutoffForDelay (delayMs);
            plan.delayTarget[c][i] = sweep.delaySamplesForDelay (delayMs);
        }
    }

    const int r = rightRepeatsLeft ? 0 : 1;
    const double* const cutoffs[2] = { plan.cutoff[0], plan.cutoff[r] };

    // The smoothers, both channels in one loop: each is a chain from one sample to the
    // next, and the chains of the channels overlap.
    {
        QX_Smoother delaySmoothers[2], levelSmoothers[2], powerSmoothers[2];
        for (int c = 0; c < numChannels; ++c)
        {
            delaySmoothers[c] = lines[c].delaySmoother;
            levelSmoothers[c] = chorusLevelSmooth[c];
            powerSmoothers[c] = chorusPowerSmooth[c];
        }

        const auto smoothChannel = [&] (int c, int i) noexcept
        {
            delaySmoothers[c].target = plan.delayTarget[c == 0 ? 0 : r][i];
            plan.delaySamples[c][i] = delaySmoothers[c].process();
            const float level = levelSmoothers[c].process();
            const float power = powerSmoothers[c].process();
            plan.gain[c][i] = power * level;
        };

        if (numChannels == 2)
            for (int i = 0; i < numSamples; ++i)
            {
                smoothChannel (0, i);
                smoothChannel (1, i);
            }
        else
            for (int i = 0; i < numSamples; ++i)
                smoothChannel (0, i);

        for (int c = 0; c < numChannels; ++c)
        {
            lines[c].delaySmoother = delaySmoothers[c];
            chorusLevelSmooth[c] = levelSmoothers[c];
            chorusPowerSmooth[c] = powerSmoothers[c];
        }
    }

    for (int c = 0; c < numChannels; ++c)
        lines[c].nextDither (lines[c].getQuantiser(), plan.dither[c], numSamples);

    planTunings (numChannels, numSamples, cutoffs);
}

// How the tuning planner works, per line and sample, from the sample's section cutoff:
//
//   cutoff                              tuning the line runs with          costs
//   ----------------------------------  ---------------------------------  -----------------
//   equal to the one the line holds     the one it holds                   nothing
//   (right line) equal to the left's    the left line's for this sample    nothing
//   anything else                       a new one in plan.tunings          a tangent (vector)
//
// A sample where either line's tuning changed starts a new entry of plan.pairs (both
// lines' coefficients side by side, as the two-lane sections load them); later samples
// point at it. When the right line runs with the left's tuning at every sample of the
// chunk (tuningShared), no pairs are filled in and the sections read the one tuning.
// The lines end the chunk tuned as their last sample ran.
void QX_BBDChorus::planTunings (int numChannels, int numSamples, const double* const cutoffs[2]) noexcept
{
    // Which tuning each line runs with at each sample. As in setDelay, a cutoff equal to
    // the one the sections hold keeps their tuning (the sweep resting on the limit costs
    // no tangent); as in setDelayInStepWith, the right line takes the left line's tuning
    // when its cutoff is the left line's for the sample. Only the rest needs a tangent.
    const Tuning* current[2] {};
    double heldCutoff[2] {};
    for (int c = 0; c < numChannels; ++c)
    {
        const auto& line = lines[c];
        auto& start = plan.tunings[c];
        start.cutoff = line.filters[0].cutoff;
        start.tangent = line.getSectionTangent();
        for (size_t k = 0; k < 4; ++k)
        {
            start.a[k][0] = line.filters[k].a1;
            start.a[k][1] = line.filters[k].a2;
            start.a[k][2] = line.filters[k].a3;
        }
        current[c] = &start;
        // A line whose sections are not low-passes is retuned on its first sample.
        heldCutoff[c] = line.filters[0].mode == QX_SVF::lowPass ? start.cutoff
                                                                 : std::numeric_limits<double>::quiet_NaN();
    }

    const bool rightCanFollow = numChannels == 2 && lines[0].sampleRate == lines[1].sampleRate;
    const int r = numChannels == 2 ? 1 : 0; // a mono chunk pairs the left line with itself
    Tuning* const firstNew = plan.tunings + 2;
    int numNew = 0, numPairs = 0;
    bool shared = true;

    for (int i = 0; i < numSamples; ++i)
    {
        bool changed = i == 0;
        for (int c = 0; c < numChannels; ++c)
        {
            const double cutoff = cutoffs[c][i];
            const Tuning* tuning = current[c];
            if (c == 1 && rightCanFollow && cutoff == cutoffs[0][i])
                tuning = current[0];
            else if (cutoff != heldCutoff[c])
            {
                firstNew[numNew].cutoff = cutoff;
                plan.tangentArguments[numNew] = lines[c].tangentArgument (cutoff);
                tuning = &firstNew[numNew++];
            }

            changed = changed || tuning != current[c];
            current[c] = tuning;
            heldCutoff[c] = cutoff;
        }

        if (changed)
        {
            plan.pairedTunings[numPairs][0] = current[0];
            plan.pairedTunings[numPairs][1] = current[r];
            ++numPairs;
        }
        plan.tuning[i] = &plan.pairs[numPairs - 1];
        plan.sharedTuning[i] = current[0];
        shared = shared && current[r] == current[0];
    }
    plan.tuningShared = shared;

    vmath::tan (plan.tangentArguments, plan.tangents, numNew);

    // computeCoefficientsWithTangent's low-pass coefficients, two sections at a time
    // (the divisions are most of the work).
    const auto one = DoublePair::both (1.0);
    const DoublePair inverseQs[2] { DoublePair::of (1.0 / QX_BBD::sectionQs[0], 1.0 / QX_BBD::sectionQs[1]),
                                    DoublePair::of (1.0 / QX_BBD::sectionQs[2], 1.0 / QX_BBD::sectionQs[3]) };
    for (int j = 0; j < numNew; ++j)
    {
        auto& tuning = firstNew[j];
        tuning.tangent = plan.tangents[j];
        const auto g = DoublePair::both (tuning.tangent);
        for (size_t p = 0; p < 2; ++p)
        {
            const auto a1 = one / (one + g * (g + inverseQs[p]));
            const auto a2 = g * a1;
            const auto a3 = g * a2;
            tuning.a[2 * p][0] = a1.left();
            tuning.a[2 * p][1] = a2.left();
            tuning.a[2 * p][2] = a3.left();
            tuning.a[2 * p + 1][0] = a1.right();
            tuning.a[2 * p + 1][1] = a2.right();
            tuning.a[2 * p + 1][2] = a3.right();
        }
    }

    for (int j = 0; j < (shared ? 0 : numPairs); ++j)
    {
        const auto& left = *plan.pairedTunings[j][0];
        const auto& right = *plan.pairedTunings[j][1];
        auto& pair = plan.pairs[j];
        for (size_t k = 0; k < 4; ++k)
            for (size_t m = 0; m < 3; ++m)
            {
                pair.a[k][m][0] = left.a[k][m];
                pair.a[k][m][1] = right.a[k][m];
            }
    }

    // The lines end the chunk tuned as their last sample ran.
    for (int c = 0; c < numChannels; ++c)
    {
        const auto* last = current[c];
        if (last != &plan.tunings[c])
            lines[c].tuneSections (last->cutoff, last->tangent);
    }
}

/** The four filter sections of both lines over a chunk, the lines in the two lanes of one
    register (a mono chunk runs the left line in both lanes and keeps only the left), from
    the chunk's input into plan.filtered, with the lines' DC blockers riding along on the
    last section's outputs into plan.blocked.

    The sections run skewed, section k on sample t - k, so that the four steps of one
    iteration do not wait for each other and the core overlaps them: run one sample
    through all four in a row and each waits for the one before. Every section still
    takes its samples in order, so the results are the same. Alone, a DC blocker is a
    chain of four operations per sample; here the core overlaps it with the sections.

    Non-finite values are rare, so the fast run leaves out the sections' per-sample reset
    of a loop that turned non-finite: it adds up their states, which turn and stay
    non-finite wherever a reset was due, and looks at the total once at its end; only
    then does the chunk run again, the careful way, from the lines' states. The DC
    blockers always run so, their own sums looked at in `store`. */
template <int numChannels>
class QX_BBDChorus::SkewedSections
{
public:
    /** Filters a chunk: first the fast way, where the sections allow it, then again the
        careful way when the fast run came by a non-finite value; hands the states back. */
    static void filter (QX_BBDChorus& chorus, const float* left, const float* right, int numSamples) noexcept
    {
        {
            SkewedSections fast (chorus, numSamples);
            if (fast.mixLowPass() && fast.run<false> (left, right))
                return fast.store();
        }

        SkewedSections careful (chorus, numSamples);
        careful.run<true> (left, right);
        careful.store();
    }

private:
    static constexpr bool stereo = numChannels == 2;
    static constexpr int r = stereo ? 1 : 0;

    /** Section k's a1..a3 for both lanes. */
    struct Coefficients
    {
        DoublePair a1, a2, a3;
    };

    /** Loads the lines' sections and DC blockers; nothing goes back to the lines before
        `store`. */
    SkewedSections (QX_BBDChorus& chorusToRun, int chunkLength) noexcept
        : chorus (chorusToRun), plan (chorusToRun.plan), numSamples (chunkLength)
    {
        for (size_t k = 0; k < sections.size(); ++k)
            sections[k].load (chorus.lines[0].filters[k], chorus.lines[r].filters[k]);

        for (int c = 0; c < numChannels; ++c)
        {
            const auto& blocker = chorus.lines[c].dcBlocker;
            dcG[c] = blocker.g;
            dcInvOnePlusG[c] = blocker.invOnePlusG;
            dcState[c] = blocker.state;
        }
    }

    /** Whether every section mixes only its low-pass output, as the fast run needs. */
    bool mixLowPass() const noexcept
    {
        return std::all_of (sections.begin(), sections.end(), [] (const auto& s) { return s.mixesLowPass(); });
    }

    /** Runs the chunk, with the coefficients from the one tuning both lines share (when
        they do at every sample) or from each sample's pair. Returns whether the
        sections' total stayed finite (always so for a careful run). */
    template <bool careful>
    bool run (const float* left, const float* right) noexcept
    {
        return plan.tuningShared ? runWith<careful, true> (left, right) : runWith<careful, false> (left, right);
    }

    template <bool careful, bool sharedTuning>
    bool runWith (const float* left, const float* right) noexcept
    {
        // Unchecked from when all four sections have a sample until the first one reaches
        // the last sample.
        int t = 0;
        for (; t < std::min (3, numSamples - 1); ++t)
            iteration<careful, sharedTuning, true> (left, right, t);
        for (; t < numSamples - 1; ++t)
            iteration<careful, sharedTuning, false> (left, right, t);
        for (; t < numSamples + 3; ++t)
            iteration<careful, sharedTuning, true> (left, right, t);

        return StereoSVFSection::isFinite (total);
    }

    /** Hands the sections' and the DC blockers' states back to the lines. A DC blocker
        whose states did not stay finite runs the chunk again, sample by sample with its
        reset, from the state it started with. */
    void store() noexcept
    {
        for (size_t k = 0; k < sections.size(); ++k)
            sections[k].store (chorus.lines[0].filters[k], stereo ? &chorus.lines[1].filters[k] : nullptr);

        for (int c = 0; c < numChannels; ++c)
        {
            auto& blocker = chorus.lines[c].dcBlocker;
            if (std::isfinite (dcSum[c]))
            {
                blocker.state = dcState[c];
                continue;
            }

            for (int i = 0; i < numSamples; ++i)
                plan.blocked[c][i] = blocker.process (plan.filtered[c][i]);
        }
    }

    /** One step of each section that has a sample at time t: section k on sample t - k.
        The edge iterations (checked) leave out the sections outside the chunk and keep
        the last sample's band and low outputs. */
    template <bool careful, bool sharedTuning, bool checked>
    void iteration (const float* left, const float* right, int t) noexcept
    {
        const auto inChunk = [this] (int i) noexcept { return ! checked || (i >= 0 && i < numSamples); };
        DoublePair sums[4] {};

        if (inChunk (t - 3))
        {
            const auto y = section<careful, sharedTuning, checked> (3, t - 3, waiting[2], sums[3]);
            blockDC (0, t - 3, (float) y.left());
            if constexpr (stereo)
                blockDC (1, t - 3, (float) y.right());
        }
        if (inChunk (t - 2))
            waiting[2] = section<careful, sharedTuning, checked> (2, t - 2, waiting[1], sums[2]);
        if (inChunk (t - 1))
            waiting[1] = section<careful, sharedTuning, checked> (1, t - 1, waiting[0], sums[1]);
        if (inChunk (t))
        {
            const auto x = DoublePair::of (left[t], stereo ? right[t] : left[t]);
            waiting[0] = section<careful, sharedTuning, checked> (0, t, x, sums[0]);
        }

        total = total + ((sums[0] + sums[1]) + (sums[2] + sums[3]));
    }

    /** Section k on sample i. Only the last sample's band and low outputs are kept. */
    template <bool careful, bool sharedTuning, bool checked>
    DoublePair section (size_t k, int i, DoublePair x, DoublePair& stateSum) noexcept
    {
        if (checked && i == numSamples - 1)
            return step<careful, sharedTuning, true> (k, i, x, stateSum);
        return step<careful, sharedTuning, false> (k, i, x, stateSum);
    }

    template <bool careful, bool sharedTuning, bool keepLast>
    DoublePair step (size_t k, int i, DoublePair x, DoublePair& stateSum) noexcept
    {
        const auto a = coefficients<sharedTuning> (k, i);
        if constexpr (careful)
            return sections[k].template process<keepLast> (x, a.a1, a.a2, a.a3);
        else
            return sections[k].template processWatched<keepLast> (x, a.a1, a.a2, a.a3, stateSum);
    }

    /** Section k's coefficients for sample i: from the one tuning both lines share, or
        from the sample's pair. */
    template <bool sharedTuning>
    Coefficients coefficients (size_t k, int i) const noexcept
    {
        if constexpr (sharedTuning)
        {
            const auto& a = plan.sharedTuning[i]->a[k];
            return { DoublePair::both (a[0]), DoublePair::both (a[1]), DoublePair::both (a[2]) };
        }
        else
        {
            const auto& a = plan.tuning[i]->a[k];
            return { DoublePair::load (a[0]), DoublePair::load (a[1]), DoublePair::load (a[2]) };
        }
    }

    /** Line c's DC blocker on the last section's output for sample i. */
    void blockDC (int c, int i, float x) noexcept
    {
        plan.filtered[c][i] = x;
        plan.blocked[c][i] = DCBlocker::step (x, dcG[c], dcInvOnePlusG[c], dcState[c]);
        dcSum[c] += dcState[c];
    }

    QX_BBDChorus& chorus;
    Plan& plan;
    const int numSamples;
    std::array<StereoSVFSection, 4> sections;
    DoublePair waiting[3] {}; // outputs of sections 1..3 waiting for the next one
    DoublePair total = DoublePair::both (0.0);
    float dcG[2] {}, dcInvOnePlusG[2] {}, dcState[2] {}, dcSum[2] {};
};

namespace
{
    /** One line's memory and quantiser, held locally for a chunk so that nothing of it
        is reloaded after each write to the memory.
    */
    struct MemoryRunner
    {
        explicit MemoryRunner (QX_BBD& line)
            : memory (line.buffer.data()), length (line.bufferLength), writeIndex (line.writeIndex),
              quantiser (line.getQuantiser())
        {
        }

        /** processSample after the DC blocker. */
        float process (float x, float delaySamples, float dither) noexcept
        {
            const float y = quantiser.apply (QX_BBD::readDelayed (memory, length, writeIndex, delaySamples), dither);

            memory[writeIndex] = QX_BBD::storable (x);
            if (++writeIndex >= length)
                writeIndex = 0;

            return y;
        }

        float* memory;
        int length;
        int writeIndex;
        QX_BBD::Quantiser quantiser;
    };
} // namespace

template <int numChannels>
void QX_BBDChorus::runChunk (float* left, float* right, int numSamples) noexcept
{
    float* const out[2] = { left, right };

    SkewedSections<numChannels>::filter (*this, left, right, numSamples);

    for (int c = 0; c < numChannels; ++c)
        runMemory (lines[c], plan.blocked[c], out[c], c, numSamples);
}

void QX_BBDChorus::runMemory (QX_BBD& line, const float* in, float* audio, int c, int numSamples) noexcept
{
    const float* delaySamples = plan.delaySamples[c];
    const float* dither = plan.dither[c];
    const float* gain = plan.gain[c];
    const auto quantiser = line.getQuantiser();
    const float distortion = line.distortion;
    float* memory = line.buffer.data();
    const int length = line.bufferLength;
    const int start = line.writeIndex;

    // When every read of the chunk lies behind the write position at least one sample
    // and nowhere near where the chunk's later samples write, the writes can all go
    // first and each read still finds what it found between the writes. Then the reads
    // and the quantiser run as loops without any chain from sample to sample (the
    // quantiser's vectorised), instead of one long chain per sample.
    int numSafe = 0;
    const auto farthest = (float) (length - numSamples - 3);
    for (int i = 0; i < numSamples; ++i)
        numSafe += (delaySamples[i] >= 1.0f) & (delaySamples[i] < farthest); // false for NaN; no branch, so it vectorises

    if (numSafe != numSamples)
    {
        MemoryRunner runner (line);
        for (int i = 0; i < numSamples; ++i)
            audio[i] = gain[i] * QX_BBD::distort (runner.process (in[i], delaySamples[i], dither[i]), distortion);
        line.writeIndex = runner.writeIndex;
        return;
    }

    // The writes in the (at most two) runs that do not wrap.
    for (int i = 0, w = start; i < numSamples;)
    {
        const int run = std::min (numSamples - i, length - w);
        for (int j = 0; j < run; ++j)
            memory[w + j] = QX_BBD::storable (in[i + j]);
        i += run;
        w = 0;
    }
    line.writeIndex = (int) (((juce::int64) start + numSamples) % length);

    // readDelayed's arithmetic. With the delay at least one sample and short of the
    // memory's length, its index lands in 0 .. length - 1 and only the one before it
    // can wrap (to the end), so its wrap loops become one select.
    float* read = plan.read;
    const auto lengthAsFloat = (float) length;
    for (int i = 0, w = start; i < numSamples; ++i)
    {
        float pos = (float) w - delaySamples[i];
        pos = (int) pos < 0 ? pos + lengthAsFloat : pos;
        const int index = (int) pos;
        const float frac = pos - (float) index;
        const int before = index == 0 ? length - 1 : index - 1;
        read[i] = memory[before] * (1.0f - frac) + memory[index] * frac;
        w = w + 1 == length ? 0 : w + 1;
    }

    int i = 0;
    // Quantiser::apply, QX_BBD::distort and the gain, four samples at a time with the
    // same operations lane by lane.
    const auto h = _mm_set1_ps (quantiser.h);
    const auto low = _mm_set1_ps (-quantiser.maxStep), high = _mm_set1_ps (quantiser.maxStep);
    const auto keep = _mm_set1_ps (1.0f - quantiser.mix), mix = _mm_set1_ps (quantiser.mix);
    const auto eighth = _mm_set1_ps (distortion / 8.0f), sixteenth = _mm_set1_ps (distortion / 16.0f);
    const auto select = [] (__m128 mask, __m128 a, __m128 b) { return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b)); };

    for (; i + 4 <= numSamples; i += 4)
    {
        const auto y = _mm_loadu_ps (read + i);
        auto q = roundHalfUp (_mm_mul_ps (_mm_add_ps (_mm_loadu_ps (dither + i), y), h));

        // std::clamp (q, low, high): low where q < low, else high where high < q, else q.
        q = select (_mm_cmplt_ps (q, low), low, select (_mm_cmplt_ps (high, q), high, q));

        const auto out = _mm_add_ps (_mm_mul_ps (keep, y), _mm_div_ps (_mm_mul_ps (mix, q), h));
        const auto distorted = _mm_sub_ps (_mm_sub_ps (out, _mm_mul_ps (_mm_mul_ps (eighth, out), out)),
                                           _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (sixteenth, out), out), out));
        _mm_storeu_ps (audio + i, _mm_mul_ps (_mm_loadu_ps (gain + i), distorted));
    }
    for (; i < numSamples; ++i)
        audio[i] = gain[i] * QX_BBD::distort (quantiser.apply (read[i], dither[i]), distortion);
}

} // namespace verindal
