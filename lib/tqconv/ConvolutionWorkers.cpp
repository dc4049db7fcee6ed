#include "ConvolutionWorkers.h"

#if JUCE_LINUX || JUCE_BSD
#include <cerrno>
#include <semaphore.h>
#else
#include <condition_variable>
#include <mutex>
#endif

namespace tqconv
{
#if JUCE_LINUX || JUCE_BSD
// POSIX: posting never blocks and takes no lock.
class ConvolutionWorkers::Semaphore
{
public:
    Semaphore() { sem_init (&semaphore, 0, 0); }
    ~Semaphore() { sem_destroy (&semaphore); }

    void post() { sem_post (&semaphore); }

    void wait()
    {
        while (sem_wait (&semaphore) != 0 && errno == EINTR)
        {
        }
    }

private:
    sem_t semaphore;
};
#else
// Elsewhere a plain condition; posting takes its mutex briefly.
class ConvolutionWorkers::Semaphore
{
public:
    void post()
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);
            ++count;
        }
        condition.notify_one();
    }

    void wait()
    {
        std::unique_lock<std::mutex> guard (mutex);
        condition.wait (guard, [this]
                        { return count > 0; });
        --count;
    }

private:
    std::mutex mutex;
    std::condition_variable condition;
    int count = 0;
};
#endif

ConvolutionWorkers::ConvolutionWorkers (int numThreads, WorkFunction workFunction)
    : work (std::move (workFunction))
    , semaphore (std::make_unique<Semaphore>())
{
    for (int i = 0; i < numThreads; ++i)
        threads.emplace_back ([this, i]
                              { run (i); });
}

ConvolutionWorkers::~ConvolutionWorkers()
{
    exitRequested = true;

    for (size_t i = 0; i < threads.size(); ++i)
        semaphore->post();

    for (auto& thread : threads)
        thread.join();
}

void ConvolutionWorkers::wake (int count)
{
    // A worker counts itself as sleeping before it looks for work a last time, so a wake-up can
    // come too early (it then finds the work itself) but is never lost.
    std::atomic_thread_fence (std::memory_order_seq_cst);

    for (int i = juce::jmin (count, sleeping.load()); --i >= 0;)
        semaphore->post();
}

void ConvolutionWorkers::run (int index)
{
    const juce::ScopedNoDenormals noDenormals;

    while (! exitRequested.load())
    {
        if (work (index))
            continue;

        ++sleeping;
        std::atomic_thread_fence (std::memory_order_seq_cst);

        if (! exitRequested.load() && ! work (index))
            semaphore->wait();

        --sleeping;
    }
}
} // namespace tqconv
