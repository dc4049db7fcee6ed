#pragma once

#include "ConvolutionLayout.h"
#include "ConvolutionWorkers.h"
#include "ImpulseResponse.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>

namespace tqconv
{
/** Convolves a two-channel input with one or more two-channel impulse responses (their outputs
    summed) by uniformly partitioned FFT convolution; channel c of the input meets channel c of
    each response. The output is the exact convolution delayed by N samples (getLatencyInSamples).

    The input is cut into partitions of N samples (N = 2^k, 32 to 32768, from setBlockSize). When a
    partition is complete, the audio thread transforms the window of it and the one before, adds
    the head and the near partitions of each response itself, adds the tail that a worker summed
    for this partition meanwhile (ConvolutionJobs), transforms back and releases the tail job of a
    partition some way ahead. When a worker has not finished a tail in time, the audio thread sums
    it itself; it never waits for a worker.

    setBlockSize and addImpulseResponse may be called on any thread but the audio thread, also
    while the audio runs: they build everything for the new layout (the workers help) from the
    input history, and the audio thread switches over at the start of its next block, without a
    gap and without losing input. process belongs to the audio thread; it neither allocates nor
    waits nor locks.
*/
class ConvolutionEngine
{
public:
    static constexpr int numChannels = 2;

    /** Who runs the tail jobs when there are workers: threads of the engine's own, or whoever
        calls runWorkerJobs (a test, as the workers' clock). */
    enum class Workers
    {
        threads,
        manual
    };

    /** numWorkerThreads 0 is the single-thread mode: the audio thread does all the work. In the
        manual mode there are no threads and jobs wait for runWorkerJobs. */
    explicit ConvolutionEngine (int numWorkerThreads = 2, Workers workers = Workers::threads);

    /** Stops and joins the workers; every job, block and buffer goes with the engine. */
    ~ConvolutionEngine();

    /** Adds a response; the output is the sum over all responses. When the engine is prepared, the
        response is partitioned at once and its output rebuilt from the input history. */
    void addImpulseResponse (std::unique_ptr<ImpulseResponse> response);

    int getNumImpulseResponses() const;
    ImpulseResponse* getImpulseResponse (int index) const;

    /** Sets the partition size to 2^ceil(log2 s), clamped into 32 .. 32768, re-partitions every
        response and rebuilds all output still to come from the input history, so the output stays
        the convolution of the whole input (delayed by the new N from the switch on). */
    void setBlockSize (int blockSize);

    /** setBlockSize as a call to run later, on another thread. */
    std::function<void()> makeSetBlockSizeCall (int blockSize);

    /** Audio thread: two input and two output channels (they may be the same arrays), any number
        of samples. Non-finite input samples count as zero. Gives silence until the engine is
        prepared. */
    void process (const float* const* input, float* const* output, int numSamples);

    /** N of the last setBlockSize, or 0 before the first. */
    int getBlockSize() const { return blockSize.load(); }
    int getLatencyInSamples() const { return blockSize.load(); }

    /** Tail jobs the audio thread found unfinished when it needed them (it then did them). */
    int getLateBlockCount() const { return lateBlocks.load(); }

    //==============================================================================
    // Open for tests.

    /** In the manual mode: runs up to maxJobs released tail jobs as a worker would, on the calling
        thread; returns how many. */
    int runWorkerJobs (int maxJobs = std::numeric_limits<int>::max());

    /** The layout the audio thread uses; only for the audio thread and for tests that drive the
        engine from one thread. */
    ConvolutionLayout* getLayout() const { return layout; }

private:
    struct Rebuild;

    void reconfigure (int k);
    void buildInputWindows (ConvolutionLayout& next, const InputRing& source);
    void adopt (ConvolutionLayout& next);
    void completePartition (ConvolutionLayout& l);
    void addTail (ConvolutionLayout& l, juce::int64 p, float* const* acc);
    void renderPartition (ConvolutionLayout& l, juce::int64 p);
    void releaseTailJob (ConvolutionLayout& l, juce::int64 index);

    bool workerStep (int index);
    bool runTailJobOnCurrentLayout (int hazardIndex);
    bool helpRebuild (int index);
    void retire (ConvolutionLayout* old);
    void freeRetiredLayouts();
    void waitUntilNoWorkerUses (const ConvolutionLayout* old) const;

    const int numHelpers; // threads besides the audio thread that may run tail jobs

    juce::CriticalSection lock; // serialises setBlockSize and addImpulseResponse
    juce::OwnedArray<ImpulseResponse> impulseResponses;
    int sizeIndex = 0;
    std::atomic<int> blockSize { 0 };
    juce::int64 lastPrepareTimeMs = 0;
    ConvolutionLayout* lastPublished = nullptr; // the layout handed to the audio thread last

    // The audio thread's.
    ConvolutionLayout* layout = nullptr;
    juce::int64 time = 0;
    int releasedSinceWake = 0;

    std::atomic<ConvolutionLayout*> pendingLayout { nullptr };
    std::atomic<ConvolutionLayout*> currentLayout { nullptr };
    std::atomic<ConvolutionLayout*> retiredLayouts { nullptr };
    std::atomic<juce::int64> publishedTime { 0 };
    std::atomic<int> lateBlocks { 0 };

    // The layout each worker (and the manual runner, last) is using, so that none is freed under it.
    std::unique_ptr<std::atomic<ConvolutionLayout*>[]> hazards;
    std::unique_ptr<Rebuild> rebuild;
    std::unique_ptr<ConvolutionWorkers> workers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConvolutionEngine)
};
} // namespace tqconv
