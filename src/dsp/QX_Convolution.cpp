/*
 * Runs zero-latency convolution of one or two channels through four paths (IRAgent) held in a list
 * guarded by settingsLock. Each preparation swaps in a new list, and the old paths are handed to
 * the worker thread (IRCalculation), which drops them on its next pass. Preparation and decay
 * changes raise a numbered request under calculationLock, and the worker takes that number and the
 * released paths through takeCalculationRequest. On the audio thread, process runs only the two
 * straight paths and then scales every channel by the normalisation gain.
 */
#include "dsp/QX_Convolution.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include "dsp/IRCalculation.h"
#include "dsp/TwoStageFFTConvolver.h"

#include <tuple>

namespace verindal
{
QX_Convolution::QX_Convolution()
{
    // Makes four empty paths so that getAgents has a full list before the first preparation; the
    // returned, empty, old list is dropped.
    createAgents();
}

QX_Convolution::~QX_Convolution()
{
    // The worker goes first: its pass holds copies of the paths and reports to this
    // engine. Waited for outside the lock, which it takes to publish (and then finds it
    // is stopping).
    std::unique_ptr<IRCalculation> worker;
    {
        const juce::ScopedLock sl (calculationLock);
        worker.swap (calculation);
    }
    worker.reset();

    scratch.setSize (0, 0);
    raiseChanged();

    // The paths are dropped only after the worker is gone, and outside settingsLock, since
    // dropping a path stops its convolver's thread.
    std::vector<std::shared_ptr<IRAgent>> released;
    {
        const juce::ScopedLock sl (settingsLock);
        released.swap (agents);
    }
    released.clear();
    releasedAgents.clear();
}

std::vector<std::shared_ptr<IRAgent>> QX_Convolution::createAgents()
{
    std::vector<std::shared_ptr<IRAgent>> fresh;
    // The index is input * 2 + output, so indices 0 and 3 are the straight pairs that process and
    // loadImpulseResponse use.
    for (size_t input = 0; input < 2; ++input)
        for (size_t output = 0; output < 2; ++output)
            fresh.push_back (std::make_shared<IRAgent> (this, input, output));

    {
        const juce::ScopedLock sl (settingsLock);
        agents.swap (fresh);
    }
    // After the swap this holds the previous list; on the first call it is empty.
    return fresh; // now the old ones
}

bool QX_Convolution::hasResponsesInPlace() const
{
    const auto paths = getAgents();
    // The size check covers a list already emptied by the destructor.
    return paths.size() == 4 && paths[0]->hasResponse() && paths[3]->hasResponse();
}

std::vector<std::shared_ptr<IRAgent>> QX_Convolution::getAgents() const
{
    const juce::ScopedLock sl (settingsLock);
    return agents;
}

QX_Convolution::PreparationSettings QX_Convolution::getPreparationSettings() const
{
    const juce::ScopedLock sl (settingsLock);
    return settings;
}

void QX_Convolution::prepareToPlay (double newSampleRate, int newBlockSize)
{
    auto oldAgents = createAgents();

    sampleRate.store (newSampleRate, std::memory_order_relaxed);
    // A negative block size becomes 0, which leaves the scratch buffer empty, so process runs no
    // path and only applies the gain.
    blockSize = static_cast<size_t> (juce::jmax (0, newBlockSize));

    {
        const juce::ScopedLock sl (settingsLock);
        // For example, a block of 480 gives a head of 512 and a tail of max(8192, 1024) = 8192; a
        // block of 8192 gives 8192 and 16384.
        std::tie (settings.headBlockSize, settings.tailBlockSize) = convolverBlockSizes (blockSize);
    }

    if (scratch.getNumChannels() != 2 || static_cast<size_t> (scratch.getNumSamples()) != blockSize)
        scratch.setSize (2, static_cast<int> (blockSize));

    // Fresh paths have nothing to unload, so this never waits.
    for (auto& agent : getAgents())
        agent->unload();

    // A new path loaded with the bytes of the one it replaces shares their copy.
    {
        const auto fresh = getAgents();
        // Pairs old and new paths by index, so each channel pair keeps the response bytes it had.
        for (size_t i = 0; i < oldAgents.size() && i < fresh.size(); ++i)
            fresh[i]->takeOverBytesOf (*oldAgents[i]);
    }

    // Dropped by the worker's next pass. Nothing runs the old paths any more, so none
    // waits for a fade-out (which could not advance).
    {
        const juce::ScopedLock sl (calculationLock);
        // The swap moves the vector without allocating; only when earlier releases are still
        // waiting for the worker are the new ones appended.
        if (releasedAgents.empty())
            releasedAgents.swap (oldAgents);
        else // no pass started since the last preparation
            releasedAgents.insert (releasedAgents.end(), oldAgents.begin(), oldAgents.end());
    }
    // Drops this function's references only; releasedAgents still holds every old path, so none is
    // destroyed on this thread.
    oldAgents.clear();

    raiseChanged();
    startCalculation();
}

std::pair<size_t, size_t> QX_Convolution::convolverBlockSizes (size_t maximumBlockSize)
{
    // The smallest power of two not below the maximum block size; 0 and 1 both give 1.
    size_t head = 1;
    while (head < maximumBlockSize)
        head *= 2;
    return { head, juce::jmax<size_t> (8192, 2 * head) };
}

void QX_Convolution::planTransforms (int maximumBlockSize)
{
    const auto [head, tail] = convolverBlockSizes (static_cast<size_t> (juce::jmax (0, maximumBlockSize)));
    TwoStageFFTConvolver::planTransforms (head, tail);
}

void QX_Convolution::startCalculation()
{
    IRCalculation* worker = nullptr;
    {
        const juce::ScopedLock sl (calculationLock);
        // Raised under calculationLock, so a publishFrom that compares request numbers sees either
        // the old or the new number, never a change in between.
        calculationRequest.fetch_add (1, std::memory_order_relaxed);
        if (calculation == nullptr)
        {
            calculation = std::make_unique<IRCalculation> (this);
            calculation->startThread (juce::Thread::Priority::normal);
        }
        worker = calculation.get();
    }
    // Called outside the lock, so waking the worker does not hold up a pass that wants to publish.
    worker->requestPass();
}

std::uint64_t QX_Convolution::takeCalculationRequest (std::vector<std::shared_ptr<IRAgent>>& released)
{
    const juce::ScopedLock sl (calculationLock);
    released.swap (releasedAgents);
    return calculationRequest.load (std::memory_order_relaxed);
}

void QX_Convolution::loadImpulseResponse (const void* data, size_t size, const juce::String& name)
{
    int numChannels = 0;
    {
        // The reader lives only in this scope, and a rejected file returns before any path is
        // touched, so both paths keep their current responses.
        const auto reader = IRAgent::createReader (data, size);
        if (reader == nullptr || ! IRAgent::isUsableResponse (*reader))
            return;
        numChannels = static_cast<int> (reader->numChannels);
    }

    const auto paths = getAgents();
    paths[0]->loadFromMemory (data, size, 0, name);
    // A two-channel file feeds channel 0 to path 0 and channel 1 to path 3; a one-channel file
    // feeds channel 0 to both.
    paths[3]->loadFromMemory (data, size, numChannels == 2 ? 1 : 0, name);
}

void QX_Convolution::setDecay (double decay)
{
    {
        const juce::ScopedLock sl (settingsLock);
        // An unchanged decay starts no new pass.
        if (decay == settings.decay)
            return;
        settings.decay = decay;
    }
    raiseChanged();
    startCalculation();
}

void QX_Convolution::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numSamples = block.getNumSamples();
    const auto numChannels = block.getNumChannels();
    if (numSamples == 0 || numChannels == 0)
        return;

    float* const in0 = block.getChannelPointer (0);
    // With one channel, in1 aliases in0, but run1 is false, so that channel is convolved only
    // once.
    float* const in1 = numChannels > 1 ? block.getChannelPointer (1) : in0;
    const float g = normalise.load (std::memory_order_relaxed) ? normaliseGain.load (std::memory_order_relaxed) : 1.0f;

    const auto& straight0 = agents[0];
    const auto& straight1 = agents[3];
    // A path runs only once it has both a name and a response; otherwise its channel passes
    // through dry.
    const bool run0 = straight0->hasName() && straight0->hasResponse();
    const bool run1 = numChannels > 1 && straight1->hasName() && straight1->hasResponse();

    // A longer block than prepared for goes through the scratch buffer in pieces.
    const auto chunk = static_cast<size_t> (scratch.getNumSamples());
    if ((run0 || run1) && chunk > 0)
    {
        // For example, a scratch buffer of 512 samples and a block of 1200 give pieces of 512, 512
        // and 176.
        for (size_t start = 0; start < numSamples; start += chunk)
        {
            const auto n = juce::jmin (chunk, numSamples - start);
            if (run0)
            {
                straight0->process (in0 + start, scratch.getWritePointer (0), n);
                // Each path writes into the scratch buffer, so its output is copied back over the
                // input to keep the block in place.
                juce::FloatVectorOperations::copy (in0 + start, scratch.getReadPointer (0), static_cast<int> (n));
            }
            if (run1)
            {
                straight1->process (in1 + start, scratch.getWritePointer (1), n);
                juce::FloatVectorOperations::copy (in1 + start, scratch.getReadPointer (1), static_cast<int> (n));
            }
        }
    }

    // The gain applies to every channel, including those no path ran on.
    for (size_t ch = 0; ch < numChannels; ++ch)
        juce::FloatVectorOperations::multiply (block.getChannelPointer (ch), g, static_cast<int> (numSamples));
}
} // namespace verindal
