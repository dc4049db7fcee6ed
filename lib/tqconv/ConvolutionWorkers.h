#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace tqconv
{
/** Worker threads that sleep until woken and then call a work function until it finds nothing to
    do. Waking them is a semaphore post: it neither waits nor allocates, so the audio thread may
    do it. */
class ConvolutionWorkers
{
public:
    /** Does one piece of work on behalf of worker index; false when there was none. */
    using WorkFunction = std::function<bool (int index)>;

    ConvolutionWorkers (int numThreads, WorkFunction work);

    /** Stops and joins every thread. */
    ~ConvolutionWorkers();

    int size() const { return (int) threads.size(); }

    /** Wakes up to count sleeping workers (every sleeping one when count is at least size()). */
    void wake (int count);

    /** Threads that are asleep or about to sleep. */
    int getNumSleeping() const { return sleeping.load(); }

private:
    class Semaphore;

    void run (int index);

    WorkFunction work;
    std::unique_ptr<Semaphore> semaphore;
    std::vector<std::thread> threads;
    std::atomic<int> sleeping { 0 };
    std::atomic<bool> exitRequested { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConvolutionWorkers)
};
} // namespace tqconv
