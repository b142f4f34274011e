#include <benchmark/benchmark.h>

#include <ctime>

#include "engine/WavelornAudioProcessor.h"
#include "window/WavelornAudioProcessorEditor.h"

namespace juce
{
// JUCE's one-message step, which its own (here disabled) modal loops use.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

// The editor's cost on the message thread: a full repaint through the software renderer
// (what a host's window shows after a resize or when it is first opened) and the 50 ms tick
// of an editor left open while nothing changes.
namespace
{
/** One GUI framework and one processor for all editor benchmarks (under a bare X server the
    framework must believe it is a plug-in's, or X errors end the program). */
struct EditorBenchEnvironment
{
    EditorBenchEnvironment()
    {
        juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
        initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        folder.getFile().createDirectory();
        processor = std::make_unique<WavelornAudioProcessor> (folder.getFile());
    }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
    juce::TemporaryFile folder;
    std::unique_ptr<WavelornAudioProcessor> processor;
};

EditorBenchEnvironment& environment()
{
    static EditorBenchEnvironment env;
    return env;
}

std::unique_ptr<WavelornAudioProcessorEditor> openEditor (int width, int height)
{
    auto& processor = *environment().processor;
    processor.newCurrentWidth = width;
    processor.newCurrentHeight = height;
    return std::make_unique<WavelornAudioProcessorEditor> (processor);
}

void BM_EditorFullRepaint (benchmark::State& state)
{
    const auto width = (int) state.range (0), height = (int) state.range (1);
    auto editor = openEditor (width, height);
    juce::Image frame (juce::Image::RGB, width, height, false, juce::SoftwareImageType());

    // The first paint builds the caches (decoded pictures, the background at device size).
    {
        juce::Graphics g (frame);
        editor->paintEntireComponent (g, true);
    }

    for (auto _ : state)
    {
        juce::Graphics g (frame);
        editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (frame.getPixelAt (width / 2, height / 2));
    }
    state.counters["ms/frame"] = benchmark::Counter ((double) state.iterations() * 1.0e-3,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_EditorFullRepaint)->Args ({ 1245, 441 })->Args ({ 2490, 882 })->Unit (benchmark::kMillisecond);

bool dispatchOneMessage()
{
    return juce::dispatchNextMessageOnSystemQueue (false);
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

/** The message thread's CPU seconds and wall seconds while it runs its loop for a while. */
struct LoopCost
{
    double cpu = 0.0, wall = 0.0;

    void run (double seconds)
    {
        const auto cpuStart = threadCpuSeconds();
        const auto wallStart = juce::Time::getMillisecondCounterHiRes();
        for (auto end = wallStart + seconds * 1000.0; juce::Time::getMillisecondCounterHiRes() < end;)
            dispatchOneMessage();
        cpu += threadCpuSeconds() - cpuStart;
        wall += (juce::Time::getMillisecondCounterHiRes() - wallStart) * 1.0e-3;
    }

    double corePercent() const { return wall > 0.0 ? 100.0 * cpu / wall : 0.0; }
};

// An editor left open on the desktop while nothing changes: the message thread's CPU time
// per second of wall time (its ticks, and whatever they repaint), as a share of one core.
// Beside it, the same thread with an empty window of the same size in its place: the
// processor's own timers and what JUCE's window costs by itself (its repaint timer runs at
// the display's refresh rate, 100 Hz where the X server reports none, as Xvfb does).
void BM_EditorIdle (benchmark::State& state)
{
    // The framework first: asking for the displays opens the X connection, and an X
    // connection opened before the framework believes it is a plug-in's has no error handler.
    environment();
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        state.SkipWithError ("needs an X display");
        return;
    }

    LoopCost emptyWindow;
    {
        juce::Component window;
        window.setSize (1245, 441);
        window.addToDesktop (0);
        window.setVisible (true);
        LoopCost().run (0.5);
        emptyWindow.run ((double) state.max_iterations);
    }

    auto editor = openEditor (1245, 441);
    editor->addToDesktop (0);
    editor->setVisible (true);
    LoopCost().run (0.5);  // the first paint and the first ticks

    LoopCost open;
    for (auto _ : state)
    {
        const auto cpuBefore = open.cpu;
        open.run (1.0);
        state.SetIterationTime (open.cpu - cpuBefore);
    }

    state.counters["corePercent"] = open.corePercent();
    state.counters["emptyWindowCorePercent"] = emptyWindow.corePercent();
    state.counters["editorOwnCorePercent"] = open.corePercent() - emptyWindow.corePercent();
}
BENCHMARK (BM_EditorIdle)->UseManualTime()->Iterations (5)->Unit (benchmark::kMillisecond);
} // namespace
