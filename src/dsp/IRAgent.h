#pragma once

#include <atomic>
#include <memory>

#include <juce_core/juce_core.h>

#include "dsp/ChangeNotifier.h"
#include "dsp/FloatBuffer.h"

namespace juce
{
class AudioFormatReader;
}

namespace verindal
{
class QX_Convolution;
class QX_Convolver;

/** One convolution path of an engine: an input channel convolved into an output channel.

    The path keeps its own copy of the response file and the convolver the engine's
    preparation thread built from it. Its output gain ramps linearly by 0.005 per sample
    (200 samples for a whole fade) whenever a convolver is taken out or put in, so a swap
    never clicks; a faded-out path outputs silence until a new convolver fades in.

    Only the audio thread writes the gain and its step. Other threads ask for a fade
    through an atomic request that the audio thread takes at the start of its next block,
    so a request can never be lost to the audio thread's own bookkeeping. */
class IRAgent : public ChangeNotifier
{
public:
    static constexpr float fadeStep = 0.005f;
    static constexpr float silentGain = 0.0001f;
    static constexpr float fullGain = 0.9999f;

    IRAgent (QX_Convolution* owner, size_t inputIndex, size_t outputIndex);
    ~IRAgent() override;

    /** Takes a copy of a response file and selects one of its channels. A changed name or
        channel restarts the owner's preparation; bytes that are no usable response
        (unreadable, no frames, more than two channels, no such channel) change nothing. */
    void loadFromMemory (const void* data, size_t size, size_t channel, const juce::String& name);

    /** Fades out (waiting up to about 100 ms for the audio thread to run it), drops the
        convolver and forgets the source. */
    void unload();

    /** Swaps in a convolver (taking ownership) built from buffer, and starts its fade-in
        with the first block it runs. The old convolver is deleted outside the swap lock. */
    void setConvolver (const FloatBuffer::Ptr& buffer, QX_Convolver* convolver);

    /** Remembers the previous path's copy of its response file: loading the same bytes
        again then shares that copy instead of making another. */
    void takeOverBytesOf (const IRAgent& previous);

    /** setConvolver, except that the old convolver is handed back instead of deleted, so a
        caller can delete it outside a lock of its own (stopping its thread takes a moment). */
    std::unique_ptr<QX_Convolver> exchangeConvolver (const FloatBuffer::Ptr& buffer, QX_Convolver* convolver);

    /** Audio thread: convolves numSamples from input into output (different arrays). */
    void process (const float* input, float* output, size_t numSamples);

    /** Asks the audio thread to start a fade: down for a negative direction, up otherwise. */
    void requestFade (int direction) noexcept;

    float getGain() const noexcept { return gain.load (std::memory_order_relaxed); }
    bool hasName() const noexcept { return named.load (std::memory_order_relaxed); }

    /** True once a convolver built from a response is in place (not an empty one). */
    bool hasResponse() const noexcept { return responseInPlace.load (std::memory_order_relaxed); }

    size_t getInputIndex() const noexcept { return inputIndex; }
    size_t getOutputIndex() const noexcept { return outputIndex; }
    juce::String getName() const;
    FloatBuffer::Ptr getBuffer() const;

    /** A reader for response-file bytes (WAV or another basic format), or null. The bytes
        must outlive the reader. */
    static std::unique_ptr<juce::AudioFormatReader> createReader (const void* data, size_t size);

    /** Whether a reader holds a response the engine can use: frames, a sample rate, and one
        or two channels. */
    static bool isUsableResponse (const juce::AudioFormatReader& reader);

protected:
    /** Runs the convolver over one block; a seam for tests to put a copy-through in. */
    virtual void convolve (QX_Convolver& convolver, const float* input, float* output, size_t numSamples);

private:
    friend class IRCalculation;

    /** unload without the fade: drops the convolver and forgets the source. */
    void release();

    /** A response file's bytes. Never changed once made, so a copy of the pointer, taken
        under the lock, is enough to read them. */
    using SharedBytes = std::shared_ptr<const juce::MemoryBlock>;

    QX_Convolution* const owner;
    const size_t inputIndex, outputIndex;

    mutable juce::CriticalSection stateLock; // guards the source and buffer below
    size_t channel = 0;
    juce::String name;
    SharedBytes data;
    SharedBytes previousData; // see takeOverBytesOf
    bool loadedFromMemory = false;
    FloatBuffer::Ptr buffer;

    juce::CriticalSection convolverLock; // held by the audio thread for a block, and for swaps
    std::unique_ptr<QX_Convolver> convolver;

    std::atomic<float> gain { 0.0f };     // written by the audio thread only
    std::atomic<float> gainStep { 0.0f }; // written by the audio thread only
    std::atomic<int> fadeRequest { 0 };   // posted by any thread, taken by the audio thread
    std::atomic<bool> named { false };
    std::atomic<bool> responseInPlace { false };

    JUCE_DECLARE_NON_COPYABLE (IRAgent)
};
} // namespace verindal
