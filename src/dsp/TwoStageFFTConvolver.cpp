#include "dsp/TwoStageFFTConvolver.h"

#include "dsp/FFTConvolver.h"
#include "dsp/RealFFT.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace verindal
{

namespace
{
    //==========================================================================
    /** Response part of a stage of uniform partitions of `blockSize` that starts
        2 x blockSize into the response. Output block k of such a stage is
        IFFT (sum over p of X[k - 2 - p] x G[p]), where X[j] is the spectrum of input
        blocks j - 1 and j: it needs nothing newer than the block completed one block
        earlier, so its work can take a whole block of time.
    */
    struct DelayedStage
    {
        size_t blockSize = 0, numBins = 0, stride = 0, numPartitions = 0;
        RealFFT fft;
        FFTWArray<float> partitions;
        std::vector<unsigned char> silent; // per partition: all zeros, so its product is left out

        bool init (size_t newBlockSize, const float* ir, size_t irLen)
        {
            blockSize = newBlockSize;
            const auto fftSize = 2 * blockSize;
            numBins = fftSize / 2 + 1;
            stride = spectrumStride (numBins);
            numPartitions = (irLen + blockSize - 1) / blockSize;

            silent.resize (numPartitions);
            for (size_t p = 0; p < numPartitions; ++p)
                silent[p] = isSilentPartition (ir, irLen, blockSize, p) ? 1 : 0;

            return fft.prepare (fftSize) && makePartitionSpectra (fft, ir, irLen, blockSize, stride, partitions);
        }

        void release()
        {
            fft.release();
            partitions.release();
            silent.clear();
            blockSize = numBins = stride = numPartitions = 0;
        }

        /** Work steps of one output block: the input transform, one per partition, the inverse. */
        size_t numSteps() const noexcept { return numPartitions + 2; }
    };

    /** Signal state of a delayed stage. Input blocks rotate through three buffers: the
        block being filled, and the two that the block in progress reads. A block's work
        writes only `segment`, `accumulator`, `timeOutput`, the history slot after `newest`
        and the output that is not playing; the indices move only when its result is taken.
    */
    struct StageState
    {
        FFTWArray<float> blocks, history, segment, accumulator, timeOutput, outputs;
        size_t prevBlock = 0, currentBlock = 1, fillBlock = 2;
        size_t newest = 0, playing = 0, fill = 0, stepsDone = 0;
        bool blockInProgress = false;
        bool dueInTailBlock = false; // tail levels: the tail block in flight computes this stage's block

        bool allocate (const DelayedStage& stage)
        {
            const auto b = stage.blockSize;
            return blocks.allocate (3 * b) && history.allocate (stage.stride * stage.numPartitions)
                && segment.allocate (2 * b) && accumulator.allocate (stage.stride)
                && timeOutput.allocate (2 * b) && outputs.allocate (2 * b);
        }

        void clear() noexcept
        {
            for (auto* array : { &blocks, &history, &segment, &accumulator, &timeOutput, &outputs })
                array->clear();
            prevBlock = 0;
            currentBlock = 1;
            fillBlock = 2;
            newest = playing = fill = stepsDone = 0;
            blockInProgress = dueInTailBlock = false;
        }

        float* block (size_t index) const noexcept { return blocks.get() + index * (blocks.size() / 3); }
        float* output (size_t index) const noexcept { return outputs.get() + index * (outputs.size() / 2); }
    };

    /** One work step of the block in progress; all of them, in order, give its output. */
    void runStep (const DelayedStage& stage, StageState& state, size_t step) noexcept
    {
        const auto b = stage.blockSize;
        const auto numParts = stage.numPartitions;
        const auto slotNew = (state.newest + 1) % numParts;

        if (step == 0)
        {
            std::memcpy (state.segment.get(), state.block (state.prevBlock), b * sizeof (float));
            std::memcpy (state.segment.get() + b, state.block (state.currentBlock), b * sizeof (float));
            stage.fft.forward (state.segment.get(), state.history.get() + slotNew * stage.stride);
        }
        else if (step <= numParts)
        {
            const auto p = step - 1;
            const auto* spectrum = state.history.get() + ((slotNew + numParts - p) % numParts) * stage.stride;
            const auto* partition = stage.partitions.get() + p * stage.stride;
            if (p == 0 && stage.silent[0])
                std::fill (state.accumulator.get(), state.accumulator.get() + 2 * stage.numBins, 0.0f);
            else if (p == 0)
                multiply (state.accumulator.get(), spectrum, partition, stage.numBins);
            else if (! stage.silent[p])
                multiplyAdd (state.accumulator.get(), spectrum, partition, stage.numBins);
        }
        else
        {
            stage.fft.inverse (state.accumulator.get(), state.timeOutput.get());
            std::memcpy (state.output (1 - state.playing), state.timeOutput.get() + b, b * sizeof (float));
        }
    }

    /** Work steps first..end - 1 of the block in progress, the partitions four at a time. */
    void runSteps (const DelayedStage& stage, StageState& state, size_t first, size_t end) noexcept
    {
        const auto numParts = stage.numPartitions;
        const auto slotNew = (state.newest + 1) % numParts;

        for (auto step = first; step < end;)
        {
            if (step == 0 || step == 1 || step > numParts)
            {
                runStep (stage, state, step++);
                continue;
            }

            const float* spectra[4];
            const float* responses[4];
            const auto count = std::min<size_t> ({ 4, end - step, numParts + 1 - step });
            size_t sounding = 0;
            for (size_t i = 0; i < count; ++i)
            {
                const auto p = step + i - 1;
                if (stage.silent[p])
                    continue;
                spectra[sounding] = state.history.get() + ((slotNew + numParts - p) % numParts) * stage.stride;
                responses[sounding++] = stage.partitions.get() + p * stage.stride;
            }
            if (sounding > 0)
                multiplyAddGroup (state.accumulator.get(), spectra, responses, sounding, stage.numBins);
            step += count;
        }
    }

    /** Takes the finished block's result and hands over the block just completed. */
    void rotate (const DelayedStage& stage, StageState& state) noexcept
    {
        if (state.blockInProgress)
        {
            state.playing = 1 - state.playing;
            state.newest = (state.newest + 1) % stage.numPartitions;
        }
        const auto completed = state.fillBlock;
        state.fillBlock = state.prevBlock;
        state.prevBlock = state.currentBlock;
        state.currentBlock = completed;
        state.fill = 0;
        state.stepsDone = 0;
        state.blockInProgress = true;
    }

    /** Writes a chunk of input into the block being filled and adds the playing output. */
    void exchange (StageState& state, const float* input, float* output, size_t len) noexcept
    {
        std::memcpy (state.block (state.fillBlock) + state.fill, input, len * sizeof (float));
        const auto* played = state.output (state.playing) + state.fill;
        for (size_t i = 0; i < len; ++i)
            output[i] += played[i];
        state.fill += len;

        // A tail level's output was written on the tail's thread, and its lines come from
        // that core's cache: ask for the next call's share now, so that it travels while
        // the audio runs on.
        const auto blockSize = state.outputs.size() / 2;
        const auto ahead = std::min (len, blockSize - state.fill);
        for (size_t i = 0; i < ahead; i += 16)
            __builtin_prefetch (played + len + i);
    }

    //==========================================================================
    // The tail block in flight, in one atomic word: generation, replica, phase.
    //
    // How a tail block is handed over between process (the audio thread) and the thread
    // that computes it (doBackgroundProcessing):
    //
    //   phase      set by                        meaning                        next
    //   ---------  ----------------------------  -----------------------------  ----------------------
    //   pending    process, with a new block     ready, nobody on it yet        running, or abandoned
    //   running    the thread, taking the block  the thread computes it         done, or abandoned
    //   done       the thread, at its end        result in the replica          (next block: pending)
    //   abandoned  process, when the result is   process computes it itself:    (next block: pending)
    //              due and it is not done        in place if pending; if
    //                                            running, on the other replica
    //                                            (takeOverTailBlock), while the
    //                                            late thread sees the changed
    //                                            word and leaves
    //
    // Every change is a compare-and-swap of the whole word, so the thread and process never
    // both take a block; the generation keeps a late thread from taking a later block's word
    // for its own. Either way the result is the same, bit for bit.
    enum class Phase : uint64_t { done = 0, pending = 1, running = 2, abandoned = 3 };

    constexpr uint64_t makeJob (uint64_t generation, size_t replica, Phase phase) noexcept
    {
        return (generation << 3) | (static_cast<uint64_t> (replica) << 2) | static_cast<uint64_t> (phase);
    }
    constexpr Phase phaseOf (uint64_t job) noexcept { return static_cast<Phase> (job & 3u); }
    constexpr size_t replicaOf (uint64_t job) noexcept { return static_cast<size_t> ((job >> 2) & 1u); }
    constexpr uint64_t withPhase (uint64_t job, Phase phase) noexcept { return (job & ~uint64_t (3)) | static_cast<uint64_t> (phase); }

    size_t ceilDiv (size_t a, size_t b) noexcept { return (a + b - 1) / b; }

    // Tail levels: the tail stage of tailBlockSize from 2 tail blocks into the response,
    // and for long responses a far level of farScale x that size from 2 far blocks in.
    // Each tail block reads every partition of its level; these spectra take as many
    // bytes as the response has samples, and are cold by the time the next block comes.
    // A far level reads its part of the response once per farScale tail blocks, for the
    // price of one longer FFT pair then: worth it once that part is long (on a 27 tail
    // block response the two ways cost about the same; on 54 the far level saves).
    constexpr size_t maxTailLevels = 2;
    constexpr size_t farScale = 4;
    constexpr size_t minFarLevelTailBlocks = 32;
} // namespace

//==============================================================================
struct TwoStageFFTConvolver::Impl
{
    struct MidStage
    {
        DelayedStage stage;
        StageState state;
    };

    bool ready = false;
    size_t headBlockSize = 0, headPosition = 0;
    FFTConvolver head;
    std::vector<std::unique_ptr<MidStage>> mids;

    struct TailLevel
    {
        DelayedStage stage;
        // Two copies of the level's signal state: if the thread computing a tail block is
        // late, process takes over on the other copy and never touches what that thread uses.
        StageState states[2];
    };

    bool hasTail = false;
    TailLevel tailLevels[maxTailLevels];
    size_t numTailLevels = 0;
    size_t activeTail = 0;
    uint64_t tailGeneration = 0;

    std::atomic<uint64_t> tailJob { 0 };
    std::atomic<bool> tailStateBusy[2] { false, false };
    std::atomic<int> computing { 0 };
    std::atomic<bool> cancelled { false };

    void clearLayout()
    {
        ready = hasTail = false;
        headBlockSize = headPosition = 0;
        head.init (1, nullptr, 0);
        mids.clear();
        for (auto& level : tailLevels)
        {
            level.stage.release();
            for (auto& state : level.states)
                state = {};
        }
        numTailLevels = 0;
        activeTail = 0;
    }

    /** Ends any tail work before the layout changes: no block pending, none computing. */
    void quiesce() noexcept
    {
        for (;;)
        {
            auto job = tailJob.load (std::memory_order_acquire);
            if (phaseOf (job) == Phase::pending
                && ! tailJob.compare_exchange_strong (job, withPhase (job, Phase::done), std::memory_order_acq_rel))
                continue;
            if (phaseOf (tailJob.load (std::memory_order_acquire)) != Phase::running
                && computing.load() == 0)
                return;
            std::this_thread::yield();
        }
    }

    StageState& tailState (size_t replica) noexcept { return tailLevels[0].states[replica]; }

    /** Computes the tail block of one replica: every level's block that is due in it.
        `keepGoing` is asked before every step; false ends the work early. */
    template <typename KeepGoing>
    bool runTailBlock (size_t replica, KeepGoing&& keepGoing) noexcept
    {
        // Tail blocks flush denormals whichever thread computes them: the same results from
        // that thread as from a caller that flushes them, and no slow denormal arithmetic.
        const juce::ScopedNoDenormals noDenormals;
        for (size_t l = 0; l < numTailLevels; ++l)
        {
            auto& level = tailLevels[l];
            auto& state = level.states[replica];
            if (! state.dueInTailBlock)
                continue;
            for (size_t step = 0; step < level.stage.numSteps(); step += 4)
            {
                if (! keepGoing())
                    return false;
                runSteps (level.stage, state, step, std::min (step + 4, level.stage.numSteps()));
            }
        }
        return true;
    }

    void runTailBlock (size_t replica) noexcept
    {
        runTailBlock (replica, [] { return true; });
    }

    /** Hands over the tail block just completed: every level whose block is complete
        rotates and has its block computed with this tail block. */
    void startTailBlock() noexcept
    {
        for (size_t l = 0; l < numTailLevels; ++l)
        {
            auto& level = tailLevels[l];
            auto& state = level.states[activeTail];
            state.dueInTailBlock = state.fill == level.stage.blockSize;
            if (state.dueInTailBlock)
                rotate (level.stage, state);
        }
    }

    /** Makes sure the tail block in flight is finished, computing it here if needed. */
    void finishTailBlock() noexcept
    {
        if (! tailState (activeTail).blockInProgress)
            return;

        for (;;)
        {
            auto job = tailJob.load (std::memory_order_acquire);
            const auto phase = phaseOf (job);

            if (phase == Phase::pending)
            {
                // Nobody took it: compute it in place, nobody else will touch it.
                if (tailJob.compare_exchange_strong (job, withPhase (job, Phase::abandoned), std::memory_order_acq_rel))
                {
                    runTailBlock (activeTail);
                    return;
                }
            }
            else if (phase == Phase::running)
            {
                if (tailJob.compare_exchange_strong (job, withPhase (job, Phase::abandoned), std::memory_order_acq_rel))
                {
                    takeOverTailBlock();
                    return;
                }
            }
            else
            {
                return;
            }
        }
    }

    /** The computing thread is late inside a tail block: copy what that block reads to
        the other state and compute it there. The late thread keeps its state until it
        notices and leaves. */
    void takeOverTailBlock() noexcept
    {
        const auto spare = 1 - activeTail;
        // Only busy if a second thread computes tail blocks of this convolver.
        while (tailStateBusy[spare].load (std::memory_order_acquire))
            std::this_thread::yield();

        for (size_t l = 0; l < numTailLevels; ++l)
        {
            const auto& stage = tailLevels[l].stage;
            const auto& from = tailLevels[l].states[activeTail];
            auto& to = tailLevels[l].states[spare];

            std::memcpy (to.blocks.get(), from.blocks.get(), from.blocks.size() * sizeof (float));

            // A late level's block writes its history slot after `newest` and the output
            // that is not playing; everything else is final.
            const auto slotNew = from.dueInTailBlock ? (from.newest + 1) % stage.numPartitions : stage.numPartitions;
            const auto slotFloats = stage.stride;
            std::memcpy (to.history.get(), from.history.get(), std::min (slotNew, stage.numPartitions) * slotFloats * sizeof (float));
            if (slotNew + 1 < stage.numPartitions)
            {
                const auto after = (slotNew + 1) * slotFloats;
                std::memcpy (to.history.get() + after, from.history.get() + after, (from.history.size() - after) * sizeof (float));
            }
            std::memcpy (to.output (from.playing), from.output (from.playing), stage.blockSize * sizeof (float));
            if (! from.dueInTailBlock)
                std::memcpy (to.output (1 - from.playing), from.output (1 - from.playing), stage.blockSize * sizeof (float));

            to.prevBlock = from.prevBlock;
            to.currentBlock = from.currentBlock;
            to.fillBlock = from.fillBlock;
            to.newest = from.newest;
            to.playing = from.playing;
            to.fill = from.fill;
            to.stepsDone = 0;
            to.blockInProgress = from.blockInProgress;
            to.dueInTailBlock = from.dueInTailBlock;
        }

        runTailBlock (spare);
        activeTail = spare;
    }
};

//==============================================================================
TwoStageFFTConvolver::TwoStageFFTConvolver() : impl (std::make_unique<Impl>()) {}

TwoStageFFTConvolver::~TwoStageFFTConvolver()
{
    impl->cancelled.store (true);
    while (impl->computing.load() != 0)
        std::this_thread::yield();
}

std::vector<size_t> TwoStageFFTConvolver::midBlockSizes (size_t headBlockSize, size_t tailBlockSize)
{
    // Medium stages of 4 x the previous block size, each starting 2 blocks into the
    // response, bridge the head and the tail, which starts 2 tail blocks in. Their size
    // is capped so that no single FFT on the calling thread dwarfs an ordinary call.
    const auto maxMidBlockSize = std::max<size_t> (1024, 4 * headBlockSize);
    std::vector<size_t> sizes;
    for (auto size = 4 * headBlockSize; size < tailBlockSize && size <= maxMidBlockSize; size *= 4)
        sizes.push_back (size);
    return sizes;
}

void TwoStageFFTConvolver::planTransforms (size_t headBlockSize, size_t tailBlockSize)
{
    if (headBlockSize == 0 || tailBlockSize == 0)
        return;

    // Every stage transforms two of its blocks at once. A plan outlives this RealFFT as
    // FFTW's wisdom, which makes every later plan of its size at once.
    auto blockSizes = midBlockSizes (headBlockSize, tailBlockSize);
    blockSizes.insert (blockSizes.end(), { headBlockSize, tailBlockSize, farScale * tailBlockSize });
    for (const auto blockSize : blockSizes)
    {
        RealFFT fft;
        fft.prepare (2 * blockSize);
    }
}

bool TwoStageFFTConvolver::init (size_t headBlockSize, size_t tailBlockSize, const float* ir, size_t irLen)
{
    auto& d = *impl;
    d.quiesce();
    d.clearLayout();

    if (headBlockSize == 0 || tailBlockSize == 0)
        return false;

    d.headBlockSize = headBlockSize;

    // Silence at the end of a response adds nothing to any output sample: convolve only up
    // to its last non-zero sample, so no stage (and no tail block) only multiplies zeros.
    while (ir != nullptr && irLen > 0 && ir[irLen - 1] == 0.0f)
        --irLen;

    if (ir == nullptr || irLen == 0)
        return true;

    const auto midSizes = midBlockSizes (headBlockSize, tailBlockSize);
    const auto tailStart = 2 * tailBlockSize;
    const auto headEnd = std::min (irLen, midSizes.empty() ? tailStart : 2 * midSizes.front());

    auto fail = [&d]
    {
        d.clearLayout();
        return false;
    };

    if (! d.head.init (headBlockSize, ir, headEnd))
        return fail();

    for (size_t i = 0; i < midSizes.size(); ++i)
    {
        const auto start = 2 * midSizes[i];
        const auto end = std::min (irLen, i + 1 < midSizes.size() ? 2 * midSizes[i + 1] : tailStart);
        if (start >= end)
            break;

        auto mid = std::make_unique<Impl::MidStage>();
        if (! mid->stage.init (midSizes[i], ir + start, end - start) || ! mid->state.allocate (mid->stage))
            return fail();
        d.mids.push_back (std::move (mid));
    }

    if (irLen > tailStart)
    {
        const auto farBlockSize = farScale * tailBlockSize;
        const auto farStart = 2 * farBlockSize;
        const bool withFarLevel = irLen >= minFarLevelTailBlocks * tailBlockSize;
        const size_t levelStarts[] = { tailStart, farStart };
        const size_t levelEnds[] = { withFarLevel ? farStart : irLen, irLen };
        const size_t levelBlockSizes[] = { tailBlockSize, farBlockSize };

        d.numTailLevels = withFarLevel ? 2 : 1;
        for (size_t l = 0; l < d.numTailLevels; ++l)
        {
            auto& level = d.tailLevels[l];
            if (! level.stage.init (levelBlockSizes[l], ir + levelStarts[l], levelEnds[l] - levelStarts[l])
                || ! level.states[0].allocate (level.stage) || ! level.states[1].allocate (level.stage))
                return fail();
        }
        d.hasTail = true;
    }

    d.ready = true;
    return true;
}

void TwoStageFFTConvolver::reset()
{
    auto& d = *impl;
    if (d.hasTail && d.tailState (d.activeTail).blockInProgress)
    {
        waitForBackgroundProcessing();
        d.finishTailBlock();
    }

    d.head.reset();
    d.headPosition = 0;
    for (auto& mid : d.mids)
        mid->state.clear();
    for (size_t l = 0; l < d.numTailLevels; ++l)
        d.tailLevels[l].states[d.activeTail].clear();
}

void TwoStageFFTConvolver::process (const float* input, float* output, size_t len)
{
    auto& d = *impl;
    if (! d.ready)
    {
        std::fill (output, output + len, 0.0f);
        return;
    }

    while (len > 0)
    {
        // Chunks end on every stage's block boundary, so each boundary is handled alone.
        auto n = std::min (len, d.headBlockSize - d.headPosition);
        for (auto& mid : d.mids)
            n = std::min (n, mid->stage.blockSize - mid->state.fill);
        if (d.hasTail)
            n = std::min (n, d.tailLevels[0].stage.blockSize - d.tailState (d.activeTail).fill);

        d.head.process (input, output, n);
        d.headPosition = (d.headPosition + n) % d.headBlockSize;

        // Medium stages spread their block's work evenly over the next block's calls.
        for (auto& mid : d.mids)
        {
            const auto& stage = mid->stage;
            auto& state = mid->state;
            exchange (state, input, output, n);

            if (state.blockInProgress)
            {
                const auto due = ceilDiv (stage.numSteps() * state.fill, stage.blockSize);
                if (state.stepsDone < due)
                {
                    runSteps (stage, state, state.stepsDone, due);
                    state.stepsDone = due;
                }
            }
            if (state.fill == stage.blockSize)
                rotate (stage, state);
        }

        if (d.hasTail)
        {
            for (size_t l = 0; l < d.numTailLevels; ++l)
                exchange (d.tailLevels[l].states[d.activeTail], input, output, n);

            if (d.tailState (d.activeTail).fill == d.tailLevels[0].stage.blockSize)
            {
                waitForBackgroundProcessing();
                d.finishTailBlock();

                d.startTailBlock();
                ++d.tailGeneration;
                d.tailJob.store (makeJob (d.tailGeneration, d.activeTail, Phase::pending), std::memory_order_release);
                startBackgroundProcessing();
            }
        }

        input += n;
        output += n;
        len -= n;
    }
}

void TwoStageFFTConvolver::startBackgroundProcessing()
{
    doBackgroundProcessing();
}

void TwoStageFFTConvolver::waitForBackgroundProcessing() {}

void TwoStageFFTConvolver::doBackgroundProcessing()
{
    auto& d = *impl;

    // Counted before the cancel check, so the destructor's wait cannot miss this call.
    d.computing.fetch_add (1);
    struct Leave
    {
        std::atomic<int>& count;
        ~Leave() { count.fetch_sub (1); }
    } leave { d.computing };

    if (d.cancelled.load())
        return;

    auto job = d.tailJob.load (std::memory_order_acquire);
    if (phaseOf (job) != Phase::pending)
        return;

    const auto running = withPhase (job, Phase::running);
    if (! d.tailJob.compare_exchange_strong (job, running, std::memory_order_acq_rel))
        return;

    const auto replica = replicaOf (job);
    d.tailStateBusy[replica].store (true, std::memory_order_relaxed);

    backgroundBlockStarted();

    // A late block that process took over, or a cancel, ends the work early.
    const bool complete = d.runTailBlock (replica, [&d, running]
    {
        return ! d.cancelled.load (std::memory_order_relaxed) && d.tailJob.load (std::memory_order_relaxed) == running;
    });

    if (complete)
    {
        auto expected = running;
        d.tailJob.compare_exchange_strong (expected, withPhase (running, Phase::done), std::memory_order_acq_rel);
    }
    d.tailStateBusy[replica].store (false, std::memory_order_release);
}

void TwoStageFFTConvolver::cancelBackgroundProcessing()
{
    impl->cancelled.store (true);
}

} // namespace verindal
