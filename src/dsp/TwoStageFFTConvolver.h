#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace verindal
{

/** Zero-latency convolution with a long response, in two stages.

    The head stage runs inside every process call on the calling thread: short
    uniform partitions for the start of the response (so the output has no latency),
    and for long responses a few medium partitions whose work is spread evenly over
    the calls. The tail stage convolves the rest of the response in long partitions,
    one tail block of tailBlockSize samples at a time; for a very long response its far
    part goes in partitions four times as long, computed with every fourth tail block,
    which reads that part's spectra a quarter as often. Its work is handed to two
    virtual hooks: by default the start hook computes the block at once and the wait
    hook does nothing; a subclass can compute it on another thread, which then has
    one whole tail block of time before the result is due.

    If a hook leaves a tail block unfinished when its result is due (the thread never
    ran, or is late), process computes that block itself, so the output is always the
    same, bit for bit, as with the synchronous hooks. Tail blocks are computed with
    denormals flushed to zero on whichever thread, for the same reason.

    Zeros at the end of the response are left out (a response that ends within two tail
    blocks needs no tail stage, and never calls the hooks), and so are the products of
    partitions that hold only zeros: the output is the same.

    init plans and allocates everything; process never allocates, plans or locks.
*/
class TwoStageFFTConvolver
{
public:
    TwoStageFFTConvolver();
    virtual ~TwoStageFFTConvolver();

    /** Prepares for a response of irLen samples. Returns false (and leaves the
        convolver silent) when either block size is 0 or memory runs out. A null or
        empty response gives a convolver that writes zeros. Not to be called while
        process runs. */
    bool init (size_t headBlockSize, size_t tailBlockSize, const float* ir, size_t irLen);

    /** Makes the FFT plans that init needs for these block sizes, so that a later init
        finds them made. The first plan of a size in a process can take a fraction of a
        second (see RealFFT): a caller that must not wait that long on init (a convolver
        built while the audio thread waits for it) calls this ahead, on a thread that may. */
    static void planTransforms (size_t headBlockSize, size_t tailBlockSize);

    /** Clears the signal history; the response stays. Not to be called while process runs. */
    void reset();

    /** Writes len convolved samples into output, without latency. Any len (also 0) and
        any sequence of lengths; input and output must not overlap. */
    void process (const float* input, float* output, size_t len);

protected:
    /** Called by process after it has handed over the input of a new tail block. */
    virtual void startBackgroundProcessing();

    /** Called by process before it takes the result of the previous tail block. */
    virtual void waitForBackgroundProcessing();

    /** Computes the pending tail block (tailBlockSize samples). Safe to call from another
        thread between the two hooks; does nothing when no block is pending. */
    void doBackgroundProcessing();

    /** Makes a tail block in progress stop early and refuses new ones, so that a
        destructor can stop the thread that computes them promptly. process must not
        be called afterwards. */
    void cancelBackgroundProcessing();

    /** Called on the computing thread once it has taken a tail block, before the work. */
    virtual void backgroundBlockStarted() {}

private:
    struct Impl;

    /** Block sizes of the medium stages between a head and a tail of these sizes. */
    static std::vector<size_t> midBlockSizes (size_t headBlockSize, size_t tailBlockSize);

    std::unique_ptr<Impl> impl;

    TwoStageFFTConvolver (const TwoStageFFTConvolver&) = delete;
    TwoStageFFTConvolver& operator= (const TwoStageFFTConvolver&) = delete;
};

} // namespace verindal
