#include "dsp/IRAgent.h"

#include <cmath>
#include <cstring>
#include <utility>

#include <juce_audio_formats/juce_audio_formats.h>

#include "dsp/QX_Convolution.h"
#include "dsp/QX_Convolver.h"

namespace verindal
{
IRAgent::IRAgent (QX_Convolution* ownerToUse, size_t input, size_t output)
    : owner (ownerToUse), inputIndex (input), outputIndex (output)
{
}

IRAgent::~IRAgent()
{
    // Nothing runs a path that is being destroyed (its engine's list held it), so a fade
    // could not advance: it is dropped at once, as unload drops it after its time-out.
    release();
}

std::unique_ptr<juce::AudioFormatReader> IRAgent::createReader (const void* bytes, size_t size)
{
    if (bytes == nullptr || size == 0)
        return {};

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // Tries each format in turn, putting the stream back after each that declines.
    return std::unique_ptr<juce::AudioFormatReader> (
        formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (bytes, size, false)));
}

bool IRAgent::isUsableResponse (const juce::AudioFormatReader& reader)
{
    return reader.lengthInSamples > 0 && reader.sampleRate >= 0.0001
           && reader.numChannels >= 1 && reader.numChannels <= 2;
}

void IRAgent::loadFromMemory (const void* bytes, size_t size, size_t newChannel, const juce::String& newName)
{
    SharedBytes copy;
    {
        const juce::ScopedLock sl (stateLock);
        copy = std::move (previousData);
    }
    // The same bytes as the replaced path's share its copy: a new one would be faulted in
    // page by page, inside the audio callback when HQ switches.
    if (copy == nullptr || copy->getSize() != size || std::memcmp (copy->getData(), bytes, size) != 0)
        copy = std::make_shared<const juce::MemoryBlock> (bytes, size);

    // A file that can't serve this path must not replace the copy the running response
    // came from: a later preparation would fail on it and leave the path silent.
    {
        const auto reader = createReader (copy->getData(), copy->getSize());
        if (reader == nullptr || ! isUsableResponse (*reader) || newChannel >= reader->numChannels)
            return;
    }

    bool sourceChanged = false;
    {
        const juce::ScopedLock sl (stateLock);
        data.swap (copy); // the old copy goes outside the lock

        if (name != newName || channel != newChannel)
        {
            name = newName;
            channel = newChannel;
            loadedFromMemory = true;
            named.store (name.isNotEmpty(), std::memory_order_relaxed);
            sourceChanged = true;
        }
    }

    if (sourceChanged)
    {
        raiseChanged();
        if (owner != nullptr)
        {
            owner->raiseChanged();
            owner->startCalculation();
        }
    }
}

void IRAgent::takeOverBytesOf (const IRAgent& previous)
{
    SharedBytes bytes;
    {
        const juce::ScopedLock sl (previous.stateLock);
        bytes = previous.data != nullptr ? previous.data : previous.previousData;
    }
    const juce::ScopedLock sl (stateLock);
    previousData.swap (bytes);
}

void IRAgent::unload()
{
    requestFade (-1);
    for (int i = 0; i < 100 && getGain() >= silentGain; ++i)
        juce::Thread::sleep (1);

    release();
}

void IRAgent::release()
{
    std::unique_ptr<QX_Convolver> old;
    {
        const juce::ScopedLock sl (convolverLock);
        old = std::move (convolver);
        responseInPlace.store (false, std::memory_order_relaxed);
    }
    old.reset();

    // Freed outside the lock, which a worker and the preparing thread take.
    FloatBuffer::Ptr oldBuffer;
    SharedBytes oldData;
    {
        const juce::ScopedLock sl (stateLock);
        name.clear();
        named.store (false, std::memory_order_relaxed);
        channel = 0;
        std::swap (buffer, oldBuffer);
        data.swap (oldData);
    }

    raiseChanged();
    if (owner != nullptr)
        owner->raiseChanged();
}

void IRAgent::setConvolver (const FloatBuffer::Ptr& newBuffer, QX_Convolver* newConvolver)
{
    exchangeConvolver (newBuffer, newConvolver).reset(); // the old convolver, and its background thread
}

std::unique_ptr<QX_Convolver> IRAgent::exchangeConvolver (const FloatBuffer::Ptr& newBuffer, QX_Convolver* newConvolver)
{
    std::unique_ptr<QX_Convolver> incoming (newConvolver);
    const bool withResponse = incoming != nullptr && newBuffer != nullptr && ! newBuffer->samples.empty();

    auto oldBuffer = newBuffer; // then the old one, freed outside the lock
    {
        const juce::ScopedLock sl (stateLock);
        std::swap (buffer, oldBuffer);
    }

    {
        // Kept tiny: the audio thread waits on this lock while a swap is in progress.
        const juce::ScopedLock sl (convolverLock);
        std::swap (convolver, incoming);
        responseInPlace.store (withResponse, std::memory_order_relaxed);
        // Asked for under the lock, so no block runs the new convolver before its fade-in.
        fadeRequest.store (1, std::memory_order_relaxed);
    }

    raiseChanged();
    if (owner != nullptr)
        owner->raiseChanged();
    return incoming; // now the old one
}

void IRAgent::requestFade (int direction) noexcept
{
    fadeRequest.store (direction < 0 ? -1 : 1, std::memory_order_relaxed);
}

juce::String IRAgent::getName() const
{
    const juce::ScopedLock sl (stateLock);
    return name;
}

FloatBuffer::Ptr IRAgent::getBuffer() const
{
    const juce::ScopedLock sl (stateLock);
    return buffer;
}

void IRAgent::convolve (QX_Convolver& convolverToUse, const float* input, float* output, size_t numSamples)
{
    convolverToUse.process (input, output, numSamples);
}

void IRAgent::process (const float* input, float* output, size_t numSamples)
{
    if (numSamples == 0)
        return;

    const juce::ScopedLock sl (convolverLock);

    float g = gain.load (std::memory_order_relaxed);
    float step = gainStep.load (std::memory_order_relaxed);
    if (const int request = fadeRequest.exchange (0, std::memory_order_relaxed); request != 0)
        step = request > 0 ? fadeStep : -fadeStep;

    if (convolver != nullptr && (g > silentGain || std::abs (step) > silentGain))
    {
        convolve (*convolver, input, output, numSamples);

        if (std::abs (step) > silentGain || g < fullGain)
        {
            // The gain moves before it is applied: the first faded sample is already one step in.
            for (size_t i = 0; i < numSamples; ++i)
            {
                g = juce::jlimit (0.0f, 1.0f, g + step);
                output[i] *= g;
            }
        }

        if (g < silentGain || g > fullGain)
            step = 0.0f;
    }
    else
    {
        juce::FloatVectorOperations::clear (output, static_cast<int> (numSamples));
        g = 0.0f;
        step = 0.0f;
    }

    gain.store (g, std::memory_order_relaxed);
    gainStep.store (step, std::memory_order_relaxed);
}
} // namespace verindal
