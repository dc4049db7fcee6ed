#pragma once

#include "AlignedFloatBuffer.h"
#include "FFTEngine_pffft.h"
#include "ImpulseResponse.h"
#include "PoolableObject.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

namespace tqconv
{
/** A juce::Array that never gives storage back on removal (JUCE's default shrinks it, which
    would reallocate on the audio thread). */
template <typename ElementType>
using GrowOnlyArray = juce::Array<ElementType, juce::DummyCriticalSection, (1 << 30)>;

/** Convolves a two-channel input with one or more two-channel impulse responses (their outputs
    summed) by uniformly partitioned FFT convolution; channel c of the input meets channel c of
    each response.

    The input is cut into partitions of N samples (N = 2^k, 32 to 32768, from setBlockSize). When a
    partition is complete, the audio thread transforms the window of the previous and the current
    partition, applies the responses' head partitions itself and hands the tail partitions to a job:
    worker threads multiply the window's spectrum into pooled output blocks, one per future output
    partition, and transform each block back once every tail partition has reached it. The output
    is the exact convolution delayed by N samples (getLatencyInSamples).

    setBlockSize and addImpulseResponse may be called on any thread, also while the audio runs;
    process belongs to the audio thread and does not allocate once the engine is prepared.
*/
class ConvolutionEngine
{
public:
    static constexpr int numChannels = 2;

    //==============================================================================
    /** Collects the tail contributions to one output partition: the spectra summed per channel,
        then, once pendingCount reaches zero, the time-domain result (2N floats, the valid output
        in the second half). Pooled: a block whose count falls to zero stays in its pool. */
    struct OutputBlock : public PoolableObject
    {
        void returnToPool() override {}

        // Set when the block is handed out and read by the workers; kept off the cache lines of
        // the reference count (the audio thread's) and of the lock and count (the workers').
        alignas (64) AlignedFloatBuffer accumulators[numChannels];
        juce::int64 key = 0; // the output time (samples) of the block's first valid sample
        std::atomic<bool> active { false };
        int fftSize = 0;
        ImpulseResponse* impulseResponse = nullptr;
        int tag = 0;
        alignas (64) std::atomic<int> pendingCount { 0 };
        juce::CriticalSection lock; // guards accumulators and completion

        JUCE_LEAK_DETECTOR (OutputBlock)
    };

    using OutputBlockRef = PoolReference<OutputBlock>;

    /** Every output block the engine ever made; free blocks are reused, none is freed early. */
    struct OutputBlockPool
    {
        OutputBlockPool() = default;
        ~OutputBlockPool();

        /** A free block, active, with both accumulators cleared over fftSize floats; a new one
            when none is free. */
        OutputBlockRef acquire (int fftSize, ImpulseResponse* impulseResponse, int tag);

        /** Makes sure the pool holds at least count blocks, every one with room for fftSize. */
        void reserve (int count, int fftSize);

        juce::CriticalSection lock;
        juce::Array<OutputBlock*> blocks;

    private:
        int searchStart = 0;
        JUCE_DECLARE_NON_COPYABLE (OutputBlockPool)
    };

    //==============================================================================
    /** The work one input partition gives: its window's spectrum multiplied with tail partition
        i of each response into the output block keyed (partition start) + (i + 1) N. */
    struct Job
    {
        struct Entry
        {
            OutputBlockRef block;
            int partitionIndex = 0;
        };

        /** Clears the job and sizes its buffers for partitions of 2^k samples. */
        void reset (int k, int entryCapacity);

        /** Transforms the window (N samples from previous, N from current) per channel. */
        void computeInputSpectra();

        /** Does entry nextEntry; true while entries remain. */
        bool runStep();

        /** The key of the next entry's output block; far in the future once all are done. */
        juce::int64 getNextKey() const;

        /** The next entry's output block key minus 2N. */
        juce::int64 getDeadline() const;

        /** Sign of deadline (b) - deadline (a): sorting with it puts the latest deadline first. */
        static int compare (const Job* a, const Job* b);

        int sizeIndex = 0;
        int fftSize = 0;
        const float* previous[numChannels] = {};
        const float* current[numChannels] = {};
        int blockSetIndex = 0;
        juce::Array<Entry> entries;
        FFTEngine_pffft fft;
        AlignedFloatBuffer inputSpectra[numChannels];
        bool inputReady = false;
        std::atomic<int> nextEntry { 0 };
        bool inputSilent[numChannels] = { true, true };

        JUCE_LEAK_DETECTOR (Job)
    };

    //==============================================================================
    explicit ConvolutionEngine (int numWorkerThreads = 2);

    /** Stops and joins the workers; every job, block and buffer goes with the engine. */
    ~ConvolutionEngine();

    /** Adds a response; the output is the sum over all responses. When the engine is prepared, the
        response is partitioned at once and its output rebuilt from the input history. */
    void addImpulseResponse (std::unique_ptr<ImpulseResponse> response);

    int getNumImpulseResponses() const;
    ImpulseResponse* getImpulseResponse (int index) const;

    /** Sets the partition size to 2^ceil(log2 s), clamped into 32 .. 32768, re-partitions every
        response and rebuilds all output still to come from the input history, so the output stays
        the convolution of the whole input (now delayed by the new N). */
    void setBlockSize (int blockSize);

    /** setBlockSize as a call to run later, on another thread. */
    std::function<void()> makeSetBlockSizeCall (int blockSize);

    /** Audio thread: two input and two output channels (they may be the same arrays), any number
        of samples. Non-finite input samples count as zero. Gives silence until the engine is
        prepared, and for a block during which setBlockSize holds the engine. */
    void process (const float* const* input, float* const* output, int numSamples);

    /** N, or 0 before the first setBlockSize. */
    int getBlockSize() const { return blockSize; }
    int getLatencyInSamples() const { return blockSize; }

    /** Output blocks the audio thread found unfinished when it needed them (it then finished them). */
    int getLateBlockCount() const { return lateBlocks.load(); }

    //==============================================================================
    // The engine's own steps, open for tests; they need the engine's lock held.

    /** The active output block of a response for a key; made (pendingCount = the number of tail
        partitions) when there is none. Null for a response without a tail. */
    OutputBlockRef getOutputBlock (ImpulseResponse* response, juce::int64 key);

    /** Makes a job for every complete input partition in count samples of the ring from
        readPosition on (startTime being the time of readPosition), with the contributions whose
        output block ends at or after endTime. */
    void scheduleJobs (int readPosition, int count, juce::int64 startTime, juce::int64 endTime, juce::Array<Job*>& jobs);

    OutputBlockPool& getOutputBlockPool() { return outputBlockPool; }
    const juce::CriticalSection& getLock() const { return lock; }

private:
    struct Worker
    {
        std::thread thread;
        std::mutex mutex;
        std::condition_variable condition;
        bool workPending = false;
        bool exitRequested = false;
        bool waiting = false;
    };

    struct JobOrder
    {
        static int compareElements (const Job* a, const Job* b) { return Job::compare (a, b); }
    };

    void repartition (int k);
    void completePartition();
    void computeWindowSpectra (int currentPosition);
    void renderSegment (juce::int64 segmentStart);
    void ensureRing (int size);
    void reserveForSteadyState();
    int countTailPartitions() const;

    Job* obtainJob();
    void enqueue (const juce::Array<Job*>& jobs);
    void wakeWorkers();
    /** The queued job with the earliest deadline, if its next entry's key is within the limit. */
    Job* takeEarliestJob (juce::int64 keyLimit = std::numeric_limits<juce::int64>::max());
    void finishJob (Job* job, bool requeue);
    void collectFinishedJobs();
    void recycleLocked (Job* job);
    void updateEarliestDeadlineLocked();
    void runQueuedJobsHere();
    void cancelAndDrainJobs();
    void waitUntilComplete (OutputBlock& block);
    void workerLoop (Worker& worker);

    juce::CriticalSection lock;
    juce::OwnedArray<ImpulseResponse> impulseResponses;
    int blockSize = 0;
    AlignedFloatBuffer outputBuffers[numChannels];
    juce::int64 time = 0;
    juce::int64 lastPrepareTimeMs = 0;
    int ringSize = 0;
    AlignedFloatBuffer inputRing[numChannels];
    int writePosition = 0;
    OutputBlockPool outputBlockPool;
    GrowOnlyArray<OutputBlockRef> activeOutputBlocks;
    juce::CriticalSection jobLock;
    GrowOnlyArray<Job*> jobQueue;
    juce::OwnedArray<Worker> workers;

    int sizeIndex = 0;
    int maxTailPartitions = 0;
    int blockSearchStart = 0;
    juce::Array<juce::int64> newestKeys; // per response, the newest key of an active block
    FFTEngine_pffft fft;
    AlignedFloatBuffer windowSpectra[numChannels];
    bool windowSilent[numChannels] = { true, true };
    juce::Array<Job*> newJobs;
    GrowOnlyArray<Job*> freeJobs;      // owned
    GrowOnlyArray<Job*> finishedJobs;  // owned; done, still holding their output blocks
    GrowOnlyArray<Job*> collectedJobs; // owned while collectFinishedJobs runs
    std::atomic<int> runningJobs { 0 };
    std::atomic<bool> cancelJobs { false };
    std::atomic<juce::int64> earliestQueuedDeadline;
    std::atomic<int> lateBlocks { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConvolutionEngine)
};
} // namespace tqconv
