/*
 * Provides test utilities: a per-thread allocation counter, message-loop pumping, a stress runner
 * with a deadlock watchdog, sine probes and buffer checks, and a self-deleting temporary
 * directory. The counter is fed by replacing the C allocator, or by a sanitizer hook, and by
 * routing the global operator new and delete through malloc and free. Memory from either side is
 * then returned to the same allocator. AllocationCounter reads the thread's count at construction
 * and subtracts it later.
 */
#include "TestHelpers.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>

namespace
{
// One count per thread, so a counter sees only allocations made on the thread that reads it. The
// count only grows; frees are not subtracted.
thread_local int threadAllocations = 0;
}

// Counting allocations: lets tests check that audio-thread code does not allocate. Every entry of
// the C allocator is counted (operator new comes through malloc). The test executables export
// these, so a plug-in loaded into a test binds its allocations to them too.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, std::size_t),
                                                          void (*) (const volatile void*));

namespace
{
// The sanitizers own malloc: count through their allocation hook instead.
void countAllocation (const volatile void*, std::size_t) { ++threadAllocations; }
// Frees are not counted, so this hook does nothing.
void ignoreFree (const volatile void*) {}
// The install call runs during static initialisation of this file; the variable exists only to
// make that call.
[[maybe_unused]] const int allocationHookInstalled = __sanitizer_install_malloc_and_free_hooks (countAllocation, ignoreFree);
} // namespace
#else
// These glibc entry points are the underlying allocator, so each replacement below counts and
// forwards without calling itself.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void* __libc_valloc (std::size_t);
    void* __libc_pvalloc (std::size_t);

    // Each replacement adds one to the calling thread's count before forwarding.
    void* malloc (std::size_t size)
    {
        ++threadAllocations;
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        ++threadAllocations;
        return __libc_calloc (count, size);
    }

    // realloc counts once for every call, whether it grows, shrinks or gets a null pointer.
    void* realloc (void* p, std::size_t size)
    {
        ++threadAllocations;
        return __libc_realloc (p, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        ++threadAllocations;
        return __libc_memalign (alignment, size);
    }

    void* valloc (std::size_t size)
    {
        ++threadAllocations;
        return __libc_valloc (size);
    }

    void* pvalloc (std::size_t size)
    {
        ++threadAllocations;
        return __libc_pvalloc (size);
    }

    // Forwards to memalign, which takes the same two arguments.
    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        ++threadAllocations;
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        // The alignment must be a power of two and a multiple of the pointer size; otherwise
        // EINVAL is returned without allocating or counting. On a 64-bit build 8 passes, while 4
        // and 12 fail.
        if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        ++threadAllocations;
        *result = __libc_memalign (alignment, size);
        // A null result for a nonzero size reports ENOMEM; a zero size reports success either way.
        return *result != nullptr || size == 0 ? 0 : ENOMEM;
    }
}
#endif

// A zero size is raised to one byte so each new yields a distinct pointer, and a null from malloc
// becomes bad_alloc.
void* operator new (std::size_t size)
{
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// The nothrow forms too: otherwise they stay the runtime's (the sanitizers' own under ASan) while
// the plain deletes above free what they allocated.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }

// Every operator new here allocates with malloc, so every form of delete frees with free; the
// sized forms ignore the size.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

namespace qelo::test
{
void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// The deadline is fixed once. After it passes, the condition is evaluated one last time, so a
// result that came true during the final pump still counts. A 100 ms timeout pumps in 5 ms slices,
// about twenty times.
bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return condition();
        pumpMessages (5);
    }
    return true;
}

// Runs each body in a loop on its own thread for the given seconds while the calling thread pumps
// the message loop. It then stops the loops and keeps pumping until every thread has finished its
// current call, and joins. A thread whose iteration count stays unchanged for 60 seconds, in
// either phase, ends the whole process with status 1, since such a thread could not be joined.
void runOnThreads (const std::vector<std::function<void()>>& bodies, double seconds)
{
    // iterations and finished are written by the worker and read by the watcher; lastSeen and
    // lastProgress are touched only by the calling thread.
    struct Worker
    {
        std::atomic<juce::int64> iterations { 0 };
        std::atomic<bool> finished { false };
        juce::int64 lastSeen = -1;
        double lastProgress = 0.0;
    };

    const auto numWorkers = bodies.size();
    std::unique_ptr<Worker[]> workers (new Worker[numWorkers]);
    std::atomic<bool> stop { false };
    std::vector<std::thread> threads;

    for (size_t i = 0; i < numWorkers; ++i)
        threads.emplace_back ([&stop, &worker = workers[i], body = bodies[i]]
                              {
                                  while (! stop.load())
                                  {
                                      body();
                                      ++worker.iterations;
                                  }
                                  worker.finished = true; });

    // Runs the message loop while the condition holds, watching every thread for progress.
    const auto watch = [&] (const std::function<bool (double)>& keepGoing)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        for (size_t i = 0; i < numWorkers; ++i)
            workers[i].lastProgress = start;

        // The clock is read after each pump, and keepGoing receives the elapsed milliseconds.
        for (auto now = start; keepGoing (now - start); now = juce::Time::getMillisecondCounterHiRes())
        {
            pumpMessages (10);

            for (size_t i = 0; i < numWorkers; ++i)
            {
                auto& worker = workers[i];
                // A finished worker counts as progressing, so the second phase never flags a
                // thread that has already stopped.
                if (const auto count = worker.iterations.load(); worker.finished || count != worker.lastSeen)
                {
                    worker.lastSeen = count;
                    worker.lastProgress = now;
                }
                else if (now - worker.lastProgress > 60000.0)
                {
                    std::fprintf (stderr, "runOnThreads: thread %d made no progress for a minute: deadlock\n", (int) i);
                    std::fflush (stderr);
                    std::_Exit (1);
                }
            }
        }
    };

    watch ([seconds] (double elapsedMs)
           { return elapsedMs < seconds * 1000.0; });
    stop = true;
    // This phase has no time limit of its own; it ends when every worker reports finished, or
    // through the watchdog.
    watch ([&] (double)
           {
               for (size_t i = 0; i < numWorkers; ++i)
                   if (! workers[i].finished)
                       return true;
               return false; });

    for (auto& thread : threads)
        thread.join();
}

// Correlates the samples with a sine and a cosine at the frequency, scaled by 2 / length. For
// A·sin(w·i + φ) over whole periods this gives s ≈ A·cos φ and c ≈ A·sin φ. The index i is
// absolute, so the phase is measured from sample 0, not from start, as in fillSine.
static void correlate (const float* samples, int start, int length, double frequency, double sampleRate,
                       double& s, double& c)
{
    s = 0.0;
    c = 0.0;
    const double w = juce::MathConstants<double>::twoPi * frequency / sampleRate;
    for (int i = start; i < start + length; ++i)
    {
        s += samples[i] * std::sin (w * i);
        c += samples[i] * std::cos (w * i);
    }
    s *= 2.0 / length;
    c *= 2.0 / length;
}

// sqrt(s² + c²): a fillSine of amplitude 0.5, probed over whole periods, gives about 0.5.
double probeAmplitude (const float* samples, int start, int length, double frequency, double sampleRate)
{
    double s, c;
    correlate (samples, start, length, frequency, sampleRate, s, c);
    return std::sqrt (s * s + c * c);
}

// atan2(c, s) recovers fillSine's phase in radians, within −π to π.
double probePhase (const float* samples, int start, int length, double frequency, double sampleRate)
{
    double s, c;
    correlate (samples, start, length, frequency, sampleRate, s, c);
    return std::atan2 (c, s);
}

void fillSine (float* samples, int length, double amplitude, double frequency, double sampleRate, double phase)
{
    const double w = juce::MathConstants<double>::twoPi * frequency / sampleRate;
    for (int i = 0; i < length; ++i)
        samples[i] = (float) (amplitude * std::sin (w * i + phase));
}

// Fixed at stereo, 48 kHz and 512-sample blocks. Seed 5 makes the noise, uniform in [−0.3, 0.3),
// the same on every run. The buffer is refilled each block because processBlock works in place.
void prepareAndPlayNoise (juce::AudioProcessor& processor, int blocks)
{
    processor.setPlayConfigDetails (2, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    juce::Random random (5);
    for (int block = 0; block < blocks; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, 0.3f * (random.nextFloat() * 2.0f - 1.0f));
        processor.processBlock (buffer, midi);
    }
}

// Largest absolute sample over all channels; 0 for an empty buffer.
float peak (const juce::AudioBuffer<float>& buffer)
{
    float m = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            m = std::max (m, std::abs (buffer.getSample (ch, i)));
    return m;
}

// Largest jump between neighbouring samples, e.g. 0, 0.5, 0.2 gives 0.5; fewer than two samples
// give 0.
float largestStep (const float* samples, int length)
{
    float m = 0.0f;
    for (int i = 1; i < length; ++i)
        m = std::max (m, std::abs (samples[i] - samples[i - 1]));
    return m;
}

bool allFiniteAndNormal (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto x = buffer.getSample (ch, i);
            // Zero passes; NaN, infinities and subnormals fail.
            if (! std::isfinite (x) || (x != 0.0f && ! std::isnormal (x)))
                return false;
        }
    return true;
}

// A unique name: test processes run in parallel, and a name that is merely free when looked at
// can be taken by another process before it is created.
TemporaryDirectory::TemporaryDirectory()
    : dir (juce::File::getSpecialLocation (juce::File::tempDirectory)
               .getChildFile ("qelo-test-" + juce::Uuid().toString()))
{
    dir.createDirectory();
}

TemporaryDirectory::~TemporaryDirectory()
{
    // Removes the directory and everything a test left in it.
    dir.deleteRecursively();
}

// Records the calling thread's count, so count() must be called on the same thread to mean
// anything.
AllocationCounter::AllocationCounter()
    : start (threadAllocations)
{
}
AllocationCounter::~AllocationCounter() = default;
// Counts allocations, not live memory: frees never lower it.
int AllocationCounter::count() const { return threadAllocations - start; }
} // namespace qelo::test
