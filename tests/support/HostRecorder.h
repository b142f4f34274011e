#pragma once
#include <atomic>
#include <juce_audio_processors/juce_audio_processors.h>

namespace wavelorn::test
{
/** Counts what a processor tells its host: value changes and gesture begins and ends (from
    any thread, as the processor may report them). */
struct HostRecorder : juce::AudioProcessorListener
{
    std::atomic<int> changes { 0 }, begins { 0 }, ends { 0 };

    int gestures() const { return begins.load() + ends.load(); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }
};
} // namespace wavelorn::test
