#pragma once

#include "AlignedFloatBuffer.h"
#include "ConvolutionStage.h"
#include "FFTEngine_pffft.h"
#include "ImpulseResponse.h"
#include "InputRing.h"
#include "PoolableObject.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tqconv
{
/** A juce::Array that never gives storage back on removal (JUCE's default shrinks it, which would
    reallocate on the audio thread). */
template <typename ElementType>
using GrowOnlyArray = juce::Array<ElementType, juce::DummyCriticalSection, (1 << 30)>;

/** Convolves a two-channel input with one or more two-channel impulse responses (their outputs
    summed) by uniformly partitioned FFT convolution; channel c of the input meets channel c of each
    response. The output is the exact convolution delayed by N samples (getLatencyInSamples).

    Each response is cut into partitions of N samples (N = 2^k, 32 to 32768, from setBlockSize): the
    head and the tail. For every complete input partition the audio thread transforms the window of
    it and the one before, adds the heads and the finished output block of the tail due now, and
    makes a job: the window's spectrum times tail partition i of each response, into the pooled
    output block of the output partition i + 1 ahead. The audio thread runs the job's first steps
    itself, those due within about 2048 samples; then the job waits in a queue by deadline for the
    worker threads, and the last contribution to an output block transforms it back.

    The audio thread neither allocates nor waits: it only tries the engine's locks. An output block
    that is not finished when it is due is finished by the audio thread with what it lacks: the
    entries due of queued jobs and of jobs workers hold, and the partitions not scheduled yet, from
    its own history of input spectra. Only when a worker is in the middle of a missing contribution
    does it sum the block's whole tail from that history.

    setBlockSize and addImpulseResponse may be called on any thread but the audio thread, also while
    the audio runs: they rebuild every output block still to come from the input history while the
    audio thread plays on with the old partitions, and the audio thread switches over at the start
    of its next block, without a gap and without losing input.
*/
class ConvolutionEngine
{
public:
    static constexpr int numChannels = 2;

    /** The longest response the engine takes, in samples (about 6 hours at 48 kHz): the input ring
        holds a response's length and some room, at most 2^30 samples. */
    static constexpr int maxResponseLength = (1 << 30) - 5 * (1 << ImpulseResponse::maxSupportedSizeIndex);

    /** A time later than any the engine reaches: the key of a job's next entry once all are done. */
    static constexpr juce::int64 farFuture = (juce::int64 (1) << 62) - 1;

    /** Who runs the jobs when there are workers: threads of the engine's own, or whoever calls
        runWorkerJobs (a test, as the workers' clock). */
    enum class Workers
    {
        threads,
        manual
    };

    //==============================================================================
    /** The tail of one response for one output partition: the spectra summed per channel, then,
        once pendingCount reaches zero, the time-domain result (2N floats, the valid output in the
        second half). Pooled: a block whose count falls to zero stays in its pool as a free block. */
    struct OutputBlock : public PoolableObject
    {
        void returnToPool() override {}

        // Set when the block is handed out and read by every thread that runs an entry; off the
        // cache line of the reference count (the audio thread's) and of the lock and pending count.
        alignas (64) AlignedFloatBuffer accumulators[numChannels];
        juce::int64 key = 0; // the output time of the block's first valid sample
        std::atomic<bool> active { false };
        int fftSize = 0;
        ImpulseResponse* impulseResponse = nullptr;
        int tag = 0;
        alignas (64) std::atomic<int> pendingCount { 0 };
        juce::CriticalSection lock; // guards accumulators and completion

        JUCE_LEAK_DETECTOR (OutputBlock)
    };

    using OutputBlockRef = PoolableObject::Ref<OutputBlock>;

    /** Every output block the engine ever made; free blocks are reused, none is freed before the
        pool goes. */
    class OutputBlockPool
    {
    public:
        OutputBlockPool() = default;
        ~OutputBlockPool();

        /** A free block, active, both accumulators cleared over fftSize floats; a new one when none
            is free, unless mayGrow is false (the audio thread): then a null reference. */
        OutputBlockRef acquire (int fftSize, ImpulseResponse* impulseResponse, int tag, bool mayGrow = true);

        /** Makes sure the pool holds at least count blocks, every free one with room for fftSize. */
        void reserve (int count, int fftSize);

        juce::CriticalSection lock;
        juce::Array<OutputBlock*> blocks;

    private:
        int searchStart = 0;

        JUCE_DECLARE_NON_COPYABLE (OutputBlockPool)
    };

    //==============================================================================
    /** One input partition's work: its window's spectrum times tail partition i of each response,
        added into the output block keyed (partition start) + (i + 1) N. */
    struct Job
    {
        struct Entry
        {
            OutputBlockRef block;
            int partitionIndex = 0;
        };

        /** A job for partitions of 2^k samples with room for entryCapacity entries. Allocates. */
        Job (int k, int entryCapacity);

        /** Empty again: no entries (their blocks given back), input not ready. */
        void clear();

        /** Does entry nextEntry; true while entries remain. */
        bool runStep();

        /** What tryRunStep did. */
        enum class Step
        {
            more, // an entry done (or skipped), more remain
            done, // the last entry done
            busy  // nothing done: the entry's output block was locked
        };

        /** runStep for the audio thread: when the entry's output block is locked, it does nothing
            instead of waiting. It may run entries of a job a worker holds, then with an FFT handle
            of its own for the blocks it completes. */
        Step tryRunStep (FFTEngine_pffft* transform = nullptr);

        /** tryRunStep for every entry whose output block is keyed at or before key, stopping at a
            locked block; what the last call did (more when no entry was due). */
        Step tryRunStepsUpTo (juce::int64 key, FFTEngine_pffft* transform = nullptr);

        /** The key of the next entry's output block; far in the future once all are done. */
        juce::int64 getNextKey() const;

        /** The next entry's output block key minus the fftSize of entry 0's block. */
        juce::int64 getDeadline() const;

        /** The start time of the input partition. */
        juce::int64 getPartitionStart() const;

        /** Sign of deadline (b) - deadline (a): sorted with it, the latest deadline comes first. */
        static int compare (const Job* a, const Job* b);

        int sizeIndex = 0;
        int fftSize = 0;
        const float* previous[numChannels] = {};
        const float* current[numChannels] = {};
        int blockSetIndex = 0;
        juce::Array<Entry> entries;
        FFTEngine_pffft fft;
        AlignedFloatBuffer inputSpectra[numChannels];
        std::atomic<bool> inputReady { false };
        std::atomic<int> nextEntry { 0 }; // the next entry no thread has claimed
        bool inputSilent[numChannels] = { true, true };

    private:
        Step step (bool mayWait, FFTEngine_pffft& transform);
        void add (const Entry& entry, OutputBlock& block, FFTEngine_pffft& transform);
        void addLocked (const Entry& entry, OutputBlock& block, FFTEngine_pffft& transform);
        void computeInputSpectra();
        void complete (OutputBlock& block, FFTEngine_pffft& transform);

        const fftkit::Setup* setup = nullptr;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Job)
    };

    //==============================================================================
    /** numWorkerThreads 0 is the single-thread mode: the audio thread does all the work. In the
        manual mode there are no threads and jobs wait for runWorkerJobs. */
    explicit ConvolutionEngine (int numWorkerThreads = 2, Workers workers = Workers::threads);

    /** Stops and joins the workers; every job, block and buffer goes with the engine. */
    ~ConvolutionEngine();

    /** Adds a response; the output is the sum over all responses. Added to a prepared engine, the
        response is partitioned at once and hears the input from the first block the audio thread
        processes with it on (the input before that may be gone from the engine's history); added
        before, it hears all of it. False, and nothing changes, for a null response or one longer
        than maxResponseLength. */
    bool addImpulseResponse (std::unique_ptr<ImpulseResponse> response);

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

    /** Output blocks that were not finished when the audio thread needed them. */
    int getLateBlockCount() const { return lateBlocks.load(); }

    /** Output blocks whose whole tail the audio thread summed from its input history: late ones a
        worker was in the middle of, and those it made while setBlockSize held the engine. */
    int getRecomputedBlockCount() const { return recomputedBlocks.load(); }

    /** Times the audio thread found one of the engine's locks taken and went on without it. */
    int getBusyLockCount() const { return busyLocks.load(); }

    //==============================================================================
    // The workers' steps, open for tests (manual mode: the test is the worker).

    /** In the manual mode: runs up to maxJobs queued jobs as a worker does, on the calling thread;
        returns how many. */
    int runWorkerJobs (int maxJobs = std::numeric_limits<int>::max());

    /** Takes the queued job with the earliest deadline, as a worker does; null when there is none. */
    Job* takeJob();

    /** Hands a taken job back when its worker is done with it (or stopped it). */
    void finishJob (Job* job);

    /** How many workers the queue needs awake, given its earliest deadline and the jobs queued and
        running: none while that deadline is far off and the batch is not full, one when it comes
        within wakeSlack samples of when its output is needed, all of them (as far as there are
        jobs) when it comes within half of that. */
    static int workersToWake (juce::int64 earliestDeadline, juce::int64 now, int partitionSize, int numQueued, int numRunning, int numWorkers);

    /** Samples before a job's output is needed at which a worker is woken for it. */
    static constexpr int wakeSlack = 1024;

    /** Jobs queued at which a worker is woken whatever their deadlines. */
    static constexpr int wakeBatch = 8;

    /** Worker threads asleep on their condition variable; for tests. */
    int getNumSleepingWorkers() const { return sleepingWorkers.load(); }

    /** Times worker i woke with work pending; for tests. */
    int getWorkerWakeCount (int i) const;

    //==============================================================================
    // The engine's own steps, open for tests; they need the engine's lock held.

    /** The active output block of a response for a key; made (pendingCount = the number of the
        response's tail partitions) when there is none. Null for a response without a tail, or when
        the audio thread finds no free block. */
    OutputBlockRef getOutputBlock (ImpulseResponse* response, juce::int64 key);

    /** Makes a job for every complete input partition in count samples of the ring from
        readPosition on (startTime being the time of readPosition), with the contributions whose
        output block ends at or after endTime. */
    void scheduleJobs (int readPosition, int count, juce::int64 startTime, juce::int64 endTime, juce::Array<Job*>& jobs);

    OutputBlockPool& getOutputBlockPool() { return outputBlockPool; }
    juce::CriticalSection& getLock() { return lock; }
    juce::CriticalSection& getJobLock() { return jobLock; }
    int getNumActiveOutputBlocks() const { return activeOutputBlocks.size(); }
    int getNumQueuedJobs() const;

private:
    struct Worker
    {
        std::thread thread;
        std::mutex mutex;
        std::condition_variable condition;
        std::atomic<bool> workPending { false };
        std::atomic<bool> sleeping { false };
        bool exitRequested = false; // under the mutex
        std::atomic<int> wakeCount { 0 };
    };

    struct JobOrder
    {
        static int compareElements (const Job* a, const Job* b) { return Job::compare (a, b); }
    };

    // setBlockSize's steps.
    void reconfigure (int k);
    void dropEngineOutputBlocks();
    void retireJobs();
    void keepStageResponsesAlive();
    void reserveForSteadyState (int k);
    void reserveJobLists();
    void prepareNextStage (int k);
    juce::int64 syncPendingRing();
    void rebuildFromHistory (ConvolutionStage& next);
    void runJobsHere (const juce::Array<Job*>& jobs);
    void fillInputs (const ConvolutionStage& stage, const juce::Array<Job*>& jobs);
    int longestTail() const;
    static int numTails (const ConvolutionStage& stage);

    // The audio thread (and setBlockSize on the stage it prepares).
    void adopt();
    void catchUp (ConvolutionStage& stage);
    void render (ConvolutionStage& stage, juce::int64 p);
    void renderWithoutLock (ConvolutionStage& stage, juce::int64 p);
    OutputBlock* findRetainedBlock (const ImpulseResponse* response, juce::int64 key, int fftSize) const;
    OutputBlock* findActiveOutputBlock (const ImpulseResponse* response, juce::int64 key) const;
    bool takeFinishedBlock (OutputBlock& block, float* const* play, int n, bool countBusy = true);
    bool takeUnfinishedBlock (OutputBlock* block, float* const* acc, int n, int unscheduled, int expected);
    void helpWithJobsUpTo (juce::int64 key);
    void helpRunningJobsUpTo (juce::int64 key);
    void runQueuedJobsOnAudioThread();
    void dropOutputBlocksBefore (juce::int64 key);
    Job* obtainJob (int k);
    Job* finishHere (Job* job);
    void submit (Job* const* jobs, int numJobs);
    void collectFinishedJobsLocked();
    void recycleCollected (int maxJobs = std::numeric_limits<int>::max());
    void recycle (Job* job);
    void wakeWorkers (bool mayWait, int count);

    // The workers.
    void workerLoop (Worker& worker);
    void runQueuedJobs();

    // A response and the time from which it hears the input: 0 for a response added before the
    // engine was prepared, notTakenUp for one added since, until the audio thread takes it up.
    struct ResponseEntry
    {
        ImpulseResponse* response = nullptr;
        juce::int64 firstInput = 0;
    };

    static constexpr juce::int64 notTakenUp = farFuture;

    const ResponseEntry* findEntry (const ImpulseResponse* response) const;

    //==============================================================================
    juce::CriticalSection lock; // held by setBlockSize and addImpulseResponse; tried by the audio thread
    juce::Array<ResponseEntry> impulseResponses;
    juce::OwnedArray<ImpulseResponse> ownedResponses;
    juce::CriticalSection responsesLock; // the lists themselves, for the getters: they leave lock alone
    std::atomic<int> blockSize { 0 };
    AlignedFloatBuffer outputBuffers[numChannels]; // 2N: the output partition rendered last
    std::atomic<juce::int64> time { 0 };
    juce::int64 lastPrepareTimeMs = 0;
    int ringSize = 0;
    InputRing::Ptr inputRing;
    int writePosition = 0;
    OutputBlockPool outputBlockPool;
    GrowOnlyArray<OutputBlockRef> activeOutputBlocks; // sorted by key, then response

    // What workers write has cache lines of its own: the audio thread reads and writes the members
    // around them for every entry it schedules.
    alignas (64) juce::CriticalSection jobLock; // guards jobQueue, finishedJobs and workers
    GrowOnlyArray<Job*> jobQueue;               // latest deadline first
    juce::OwnedArray<Worker> workers;

    alignas (64) const bool manualWorkers;
    const bool singleThread; // the audio thread runs every job

    // Jobs: all of them, and where they are when not queued or held by a worker.
    juce::OwnedArray<Job> jobStore;                  // under lock
    GrowOnlyArray<Job*> finishedJobs;                // under jobLock: done, entries still held
    GrowOnlyArray<Job*> runningJobList;              // under jobLock: taken by workers
    GrowOnlyArray<Job*> freeJobs;                    // the audio thread's (or setBlockSize's)
    GrowOnlyArray<Job*> unsubmittedJobs;             // the audio thread's: made while jobLock was taken
    GrowOnlyArray<Job*> heldJobs;                    // the audio thread's: taken to finish a late block
    GrowOnlyArray<Job*> collectedJobs;               // the audio thread's: finished, to be recycled
    juce::Array<Job*> newJobs;                       // scheduleJobs' output
    alignas (64) std::atomic<int> runningJobs { 0 }; // jobs taken by workers
    std::atomic<bool> retiring { false };            // workers stop their jobs after the current step, read at every one
    alignas (64) bool rebuilding = false;            // setBlockSize at work: it may allocate and wait
    int entryCapacity = 0;                           // entries a job may need at the current size
    int activeCapacity = 0;                          // output blocks the active list has room for
    int blockSearchHint = 0;
    juce::int64 unscheduledFrom = 0; // scheduleJobs: the partition where it ran out of jobs
    std::vector<const ConvolutionStage::Response*> lateResponses;
    FFTEngine_pffft audioThreadFft; // for blocks the audio thread completes in jobs workers hold

    // The audio thread's stage and the one setBlockSize prepares.
    ConvolutionStage stages[2];
    int currentStage = 0;                                                 // the audio thread's; changed under lock
    int configuration = 0;                                                // under lock: bumped by every setBlockSize
    int adoptedConfiguration = 0;                                         // under lock: what the audio thread runs
    InputRing::Ptr pendingRing;                                           // a grown ring for the next stage
    juce::int64 pendingRingCopiedUpTo = -1;                               // -1: nothing copied yet
    juce::ReferenceCountedArray<ImpulseResponse::Block> retainedHeads;    // what the audio thread's stage
    juce::ReferenceCountedArray<ImpulseResponse::BlockSet> retainedTails; // still points at
    InputRing::Ptr oldRing;                                               // and the ring it wrote
    GrowOnlyArray<OutputBlockRef> retainedBlocks;                         // and its output blocks
    std::atomic<bool> retainedBlocksReady { false };

    std::atomic<int> wakesOwed { 0 }; // wake-ups the audio thread could not make
    alignas (64) std::atomic<int> sleepingWorkers { 0 };
    std::atomic<int> lateBlocks { 0 };
    std::atomic<int> recomputedBlocks { 0 };
    std::atomic<int> busyLocks { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConvolutionEngine)
};
} // namespace tqconv
