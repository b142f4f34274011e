#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <utility>
#include <vector>

// Running a processor as a host does: each block is due at its audio time. What that costs
// the calling thread, and the process's other threads meanwhile.
namespace wavelorn_bench
{
inline double cpuSeconds (clockid_t clock)
{
    timespec ts {};
    clock_gettime (clock, &ts);
    return static_cast<double> (ts.tv_sec) + 1e-9 * static_cast<double> (ts.tv_nsec);
}

/** Real-time class for the calling thread, above the tail thread's, as hosts run their
    audio threads; restores the old class when it goes. */
struct RealtimeCaller
{
    RealtimeCaller()
    {
        pthread_getschedparam (pthread_self(), &oldPolicy, &oldParam);
        sched_param param {};
        param.sched_priority = 20;
        active = pthread_setschedparam (pthread_self(), SCHED_FIFO, &param) == 0;
    }
    ~RealtimeCaller()
    {
        if (active)
            pthread_setschedparam (pthread_self(), oldPolicy, &oldParam);
    }

    int oldPolicy = SCHED_OTHER;
    sched_param oldParam {};
    bool active = false;
};

enum class Pace { flatOut, sleeping, spinning };

/** What one paced run measured: every call's time, their sum, and the CPU the process's
    other threads (the tail threads) spent meanwhile. */
struct PacedRun
{
    std::vector<double> callSeconds;
    double busy = 0.0, audioSeconds = 0.0, otherCpu = 0.0;

    double median() const { return sorted()[callSeconds.size() / 2]; }
    std::vector<double> sorted() const
    {
        auto copy = callSeconds;
        std::sort (copy.begin(), copy.end());
        return copy;
    }

    /** The counters every paced benchmark reports. */
    void report (benchmark::State& state) const
    {
        const auto order = sorted();
        state.SetIterationTime (busy);
        state.counters["audioCorePercent"] = 100.0 * busy / audioSeconds;
        state.counters["totalCorePercent"] = 100.0 * (busy + otherCpu) / audioSeconds;
        state.counters["medianCallUs"] = 1e6 * order[order.size() / 2];
        state.counters["p99CallUs"] = 1e6 * order[order.size() * 99 / 100];
        state.counters["maxCallUs"] = 1e6 * order.back();
        state.counters["maxOverMedian"] = order.back() / order[order.size() / 2];
    }
};

/** Calls process (block index) for the seconds of audio at the rate, paced as asked. */
template <typename Process>
PacedRun runPaced (double rate, size_t blockSize, Pace pace, double seconds, Process&& process)
{
    const auto numBlocks = static_cast<size_t> (seconds * rate) / blockSize;
    PacedRun run;
    run.callSeconds.resize (numBlocks);

    using Clock = std::chrono::steady_clock;
    const auto blockDuration = std::chrono::duration<double> (static_cast<double> (blockSize) / rate);
    const auto otherCpuStart = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
    const auto wallStart = Clock::now();

    for (size_t b = 0; b < numBlocks; ++b)
    {
        const auto due = wallStart + std::chrono::duration_cast<Clock::duration> (blockDuration * static_cast<double> (b));
        if (pace == Pace::sleeping)
            std::this_thread::sleep_until (due);
        else if (pace == Pace::spinning)
            while (Clock::now() < due) {}

        const auto t0 = Clock::now();
        process (b);
        run.callSeconds[b] = std::chrono::duration<double> (Clock::now() - t0).count();
        run.busy += run.callSeconds[b];
    }

    run.audioSeconds = static_cast<double> (numBlocks * blockSize) / rate;
    run.otherCpu = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - otherCpuStart;
    return run;
}

/** The same for 6 s of audio. */
template <typename Process>
PacedRun runPaced (double rate, size_t blockSize, Pace pace, Process&& process)
{
    return runPaced (rate, blockSize, pace, 6.0, std::forward<Process> (process));
}
} // namespace wavelorn_bench
