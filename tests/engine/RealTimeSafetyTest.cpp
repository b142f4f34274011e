#include <gtest/gtest.h>
#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/WavelornAudioProcessor.h"

// Counts the heap allocations made on a thread while it is being watched: the audio
// thread must not allocate once the plug-in is prepared.
namespace
{
thread_local bool watching = false;
thread_local int allocations = 0;

void* allocate (std::size_t size)
{
    if (watching)
        ++allocations;
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

// A matched pair over malloc and free. GCC, which takes operator new to be its own, can
// warn that free is given what new returned, depending on what it inlines (it did at -O1).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
#pragma GCC diagnostic pop

TEST (RealTimeSafety, SteadyProcessingAllocatesNothing)
{
    struct Case { const char* what; int inputChannels; bool chorusAndReverb; };
    const Case cases[] = { { "stereo, everything on", 2, true }, { "mono", 1, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        WavelornAudioProcessor processor;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.inputChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        processor.setBusesLayout (layout);
        processor.prepareToPlay (48000.0, 256);

        for (auto* parameter : processor.parameterPointers)
        {
            if (parameter->paramID == "CHPOWER" || parameter->paramID == "SOSPOW")
                parameter->setValueNotifyingHost (c.chorusAndReverb ? 1.0f : 0.0f);
            if (parameter->paramID == "REVAMT")
                parameter->setValueNotifyingHost (c.chorusAndReverb ? 0.5f : 0.0f);
        }

        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        const auto runBlocks = [&] (int count)
        {
            for (int i = 0; i < count; ++i)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int n = 0; n < 256; ++n)
                        buffer.setSample (ch, n, 0.1f * std::sin ((float) (i * 256 + n) * 0.05f));
                processor.processBlock (buffer, midi);
            }
        };

        // Let the responses arrive and the convolvers swap in and fade, then watch.
        runBlocks (50);
        juce::Thread::sleep (1500);
        runBlocks (400);

        allocations = 0;
        watching = true;
        runBlocks (400);
        for (auto* parameter : processor.parameterPointers)
            if (parameter->paramID != "HQ")
                parameter->setValueNotifyingHost (0.3f);
        runBlocks (20);
        watching = false;

        EXPECT_EQ (allocations, 0);
    }
}
