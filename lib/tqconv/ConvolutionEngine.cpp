#include "ConvolutionEngine.h"

#include <chrono>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace tqconv
{
namespace
{
constexpr int largestPartition = 1 << ImpulseResponse::maxSupportedSizeIndex;

// Room in the input ring beyond the history a rebuild reads, so that the audio thread can run on
// while the rebuild reads it.
constexpr int ringMargin = 3 * largestPartition;

// The ring for the longest response the engine takes still has int positions.
static_assert ((juce::int64) ConvolutionEngine::maxResponseLength + 2 * largestPartition + ringMargin <= (1 << 30));

// The threads that wait here wait for workers, never the audio thread.
void pauseBriefly()
{
    std::this_thread::sleep_for (std::chrono::microseconds (50));
}

void relax()
{
#if defined(__SSE2__) || defined(_M_X64)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// Input partitions whose jobs the audio thread makes at once, at most.
constexpr int maxCatchUpPartitions = 4;

// Output partitions ahead of the one due that the audio thread adds to itself when it makes a job:
// the workers then have about 2048 samples (43 ms at 48 kHz) before a job is due.
int nearPartitions (int n)
{
    return juce::jmax (0, 2048 / n - 1);
}

bool comesBefore (juce::int64 keyA, const ImpulseResponse* a, juce::int64 keyB, const ImpulseResponse* b)
{
    return keyA < keyB || (keyA == keyB && std::less<const ImpulseResponse*>() (a, b));
}
} // namespace

//==============================================================================
ConvolutionEngine::ConvolutionEngine (int numWorkerThreads, Workers mode)
    : manualWorkers (mode == Workers::manual)
    , singleThread (mode == Workers::threads && numWorkerThreads <= 0)
{
    if (mode == Workers::threads)
    {
        for (int i = 0; i < numWorkerThreads; ++i)
            workers.add (new Worker());

        for (auto* worker : workers)
            worker->thread = std::thread ([this, worker]
                                          { workerLoop (*worker); });
    }
}

ConvolutionEngine::~ConvolutionEngine()
{
    const juce::ScopedLock sl (lock);
    retiring = true;

    for (auto* worker : workers)
    {
        {
            const std::lock_guard<std::mutex> guard (worker->mutex);
            worker->exitRequested = true;
        }

        worker->condition.notify_all();
    }

    for (auto* worker : workers)
        worker->thread.join();

    for (auto* job : jobStore)
        job->clear();

    activeOutputBlocks.clear();
}

bool ConvolutionEngine::addImpulseResponse (std::unique_ptr<ImpulseResponse> response)
{
    if (response == nullptr || response->length > maxResponseLength)
        return false;

    const juce::ScopedLock sl (lock);

    {
        const juce::ScopedLock rl (responsesLock);
        impulseResponses.add ({ response.get(), blockSize.load() > 0 ? notTakenUp : 0 });
        ownedResponses.add (response.release());
    }

    if (blockSize.load() > 0)
        reconfigure (ImpulseResponse::sizeIndexForBlockSize (blockSize.load()));

    return true;
}

int ConvolutionEngine::getNumImpulseResponses() const
{
    const juce::ScopedLock rl (responsesLock);
    return impulseResponses.size();
}

ImpulseResponse* ConvolutionEngine::getImpulseResponse (int index) const
{
    // Only the pointer: the audio thread sets an entry's first input under lock.
    const juce::ScopedLock rl (responsesLock);
    return juce::isPositiveAndBelow (index, impulseResponses.size()) ? impulseResponses.getReference (index).response : nullptr;
}

const ConvolutionEngine::ResponseEntry* ConvolutionEngine::findEntry (const ImpulseResponse* response) const
{
    for (const auto& entry : impulseResponses)
        if (entry.response == response)
            return &entry;

    return nullptr;
}

void ConvolutionEngine::setBlockSize (int newBlockSize)
{
    const juce::ScopedLock sl (lock);
    reconfigure (ImpulseResponse::sizeIndexForBlockSize (newBlockSize));
}

std::function<void()> ConvolutionEngine::makeSetBlockSizeCall (int newBlockSize)
{
    return [this, newBlockSize]
    { setBlockSize (newBlockSize); };
}

int ConvolutionEngine::getNumQueuedJobs() const
{
    const juce::ScopedLock jl (jobLock);
    return jobQueue.size();
}

int ConvolutionEngine::getWorkerWakeCount (int i) const
{
    return juce::isPositiveAndBelow (i, workers.size()) ? workers[i]->wakeCount.load() : 0;
}

//==============================================================================
// setBlockSize, under lock. The audio thread runs on its own stage meanwhile (it only tries lock),
// so everything here may take its time.
void ConvolutionEngine::reconfigure (int k)
{
    const juce::ScopedNoDenormals noDenormals;

    // Jobs of the old partitions are retired before the partitions change under them.
    retireJobs();
    keepStageResponsesAlive();

    // 1.
    const int n = 1 << k;

    // 2.
    for (const auto& entry : impulseResponses)
        if (entry.response->headBlock == nullptr || entry.response->headBlock->sizeIndex != k)
            entry.response->prepareBlocks (k);

    // 3.
    blockSize = n;

    // 4.
    for (auto& buffer : outputBuffers)
    {
        buffer.resize ((size_t) (2 * n));
        juce::FloatVectorOperations::clear (buffer.data, 2 * n);
    }

    // 5.
    dropEngineOutputBlocks();
    reserveForSteadyState (k);
    prepareNextStage (k);

    // 6.
    rebuildFromHistory (stages[1 - currentStage]);

    // 7.
    lastPrepareTimeMs = juce::Time::currentTimeMillis();

    // The audio thread takes the new stage up at the start of its next block.
    ++configuration;
}

void ConvolutionEngine::dropEngineOutputBlocks()
{
    for (int i = activeOutputBlocks.size(); --i >= 0;)
    {
        auto& block = activeOutputBlocks.getReference (i);

        if (block->tag == 0)
        {
            block->active = false;
            activeOutputBlocks.remove (i);
        }
    }

    blockSearchHint = 0;
}

void ConvolutionEngine::retireJobs()
{
    {
        const juce::ScopedLock jl (jobLock);
        retiring = true;
    }

    // Workers stop after the step they are in and hand their jobs back.
    while (runningJobs.load() > 0)
        pauseBriefly();

    juce::Array<Job*> retired;

    {
        const juce::ScopedLock jl (jobLock);
        retiring = false;
        retired.addArray (jobQueue);
        retired.addArray (finishedJobs);
        jobQueue.clearQuick();
        finishedJobs.clearQuick();
    }

    // The audio thread's lists: it touches them only while it holds lock.
    for (auto* list : { &unsubmittedJobs, &heldJobs, &collectedJobs })
    {
        retired.addArray (*list);
        list->clearQuick();
    }

    // Their entries are run to the end here, so that the audio thread's output blocks hold every
    // partition it scheduled while it plays on with them (renderWithoutLock).
    for (auto* job : retired)
    {
        while (job->runStep())
        {
        }

        recycle (job);
    }
}

void ConvolutionEngine::keepStageResponsesAlive()
{
    // The audio thread's stage points at partitions the responses are about to replace. While it
    // runs on them they stay here; they are given back here too, once it has moved on.
    if (adoptedConfiguration != configuration)
        return;

    retainedHeads.clear();
    retainedTails.clear();
    retainedBlocks.clearQuick();
    oldRing = nullptr;

    for (const auto& response : stages[currentStage].responses)
    {
        retainedHeads.add (const_cast<ImpulseResponse::Block*> (response.head));

        if (response.tail != nullptr)
            retainedTails.add (const_cast<ImpulseResponse::BlockSet*> (response.tail));
    }

    // And its output blocks, which the jobs it made have finished (retireJobs).
    retainedBlocks.addArray (activeOutputBlocks);
    retainedBlocksReady.store (true, std::memory_order_release);
}

void ConvolutionEngine::reserveForSteadyState (int k)
{
    entryCapacity = 0;
    int numTailBlocks = 0;

    for (const auto& entry : impulseResponses)
        if (auto* set = entry.response->getTailSet())
        {
            entryCapacity += set->blocks.size();
            numTailBlocks += set->blocks.size() + 1;
        }

    // Jobs the audio thread may have out at once: with workers a few per worker, and those that
    // wait in the queue until their first entry comes within wakeSlack of being needed or a batch
    // fills, about nearPartitions after they were made. When they all are out, the audio thread
    // finishes one itself: a whole job's work in one block.
    const int numJobs = 4 * (workers.size() + 1) + (manualWorkers ? 16 : 4) + (workers.isEmpty() ? 0 : nearPartitions (1 << k) + wakeBatch);

    for (int i = jobStore.size(); --i >= 0;)
    {
        auto* job = jobStore.getUnchecked (i);

        if (job->sizeIndex != k)
        {
            freeJobs.removeFirstMatchingValue (job);
            jobStore.remove (i);
        }
        else
        {
            job->entries.ensureStorageAllocated (entryCapacity);
        }
    }

    while (jobStore.size() < numJobs)
        freeJobs.add (jobStore.add (new Job (k, entryCapacity)));

    reserveJobLists();
    audioThreadFft.work.resize (fftkit::getWorkSize (2 << k));

    // Output blocks: every one a response's tail reaches, and those that finished jobs still hold.
    const int numResponses = juce::jmax (1, impulseResponses.size());
    const int numBlocks = numTailBlocks + numResponses * (numJobs + nearPartitions (1 << k) + 8);
    outputBlockPool.reserve (numBlocks, 2 << k);
    activeOutputBlocks.ensureStorageAllocated (numBlocks);
    activeCapacity = numBlocks;
}

void ConvolutionEngine::reserveJobLists()
{
    const int count = jobStore.size() + 8;

    {
        const juce::ScopedLock jl (jobLock);
        jobQueue.ensureStorageAllocated (count);
        finishedJobs.ensureStorageAllocated (count);
        runningJobList.ensureStorageAllocated (count);
    }

    for (auto* list : { &freeJobs, &unsubmittedJobs, &heldJobs, &collectedJobs })
        list->ensureStorageAllocated (count);

    newJobs.ensureStorageAllocated (count);
}

void ConvolutionEngine::prepareNextStage (int k)
{
    int longest = 0;
    juce::Array<ConvolutionStage::Response> responses;

    for (const auto& entry : impulseResponses)
    {
        auto* response = entry.response;
        auto* tail = response->getTailSet();
        responses.add ({ response, response->headBlock.get(), tail, tail != nullptr ? tail->blocks.size() : 0, entry.firstInput });
        longest = juce::jmax (longest, response->length);
    }

    // The history for the longest response and the largest partitions, and room to run on.
    const int needed = longest + 2 * largestPartition + ringMargin;
    const bool audioRuns = stages[currentStage].isPrepared();

    if (inputRing == nullptr || (! audioRuns && inputRing->getSize() < needed))
    {
        inputRing = new InputRing (needed);
        ringSize = inputRing->getSize();
        writePosition = (int) (time.load() & (ringSize - 1));
    }
    else if (inputRing->getSize() < needed && (pendingRing == nullptr || pendingRing->getSize() < needed))
    {
        // The audio thread writes its ring while this runs: a larger one takes over the history
        // now, and what comes in meanwhile when the audio thread switches (adopt).
        pendingRing = new InputRing (needed);
        pendingRingCopiedUpTo = -1;
    }

    auto& next = stages[1 - currentStage];
    next.prepare (k, responses, pendingRing != nullptr ? pendingRing.get() : inputRing.get());
    lateResponses.resize ((size_t) responses.size());
}

juce::int64 ConvolutionEngine::syncPendingRing()
{
    if (pendingRing == nullptr)
        return time.load (std::memory_order_acquire);

    for (;;)
    {
        // At first the history the responses already there may need, which the ring was sized for:
        // it lies its margin behind the samples the audio thread writes next. Then what came since.
        const auto t = time.load (std::memory_order_acquire);
        const auto from = pendingRingCopiedUpTo >= 0 ? pendingRingCopiedUpTo : t - (inputRing->getSize() - ringMargin);
        pendingRing->copyFrom (*inputRing, from, t);

        if (inputRing->stillHolds (from))
        {
            pendingRingCopiedUpTo = t;
            return t;
        }

        // The audio thread came round the ring meanwhile: copy again.
        pendingRingCopiedUpTo = -1;
    }
}

void ConvolutionEngine::rebuildFromHistory (ConvolutionStage& next)
{
    // Every output block still to come is rebuilt from the input history: the last B + 1 input
    // partitions are scheduled again against the new tails. The jobs run here and on the workers
    // before the new stage is handed over, in chunks of a few partitions, so that at most a few
    // jobs' entries exist at once (all of them would be B^2 / 2). Then the output partition in play
    // is rendered, and the partitions that came in meanwhile are caught up, until the audio thread
    // is left little to do when it switches.
    rebuilding = true;
    const int n = next.partitionSize;
    const int chunk = 2 * (workers.size() + 1);
    auto previousBehind = std::numeric_limits<juce::int64>::max();

    for (int round = 0;; ++round)
    {
        // The input up to t is in the ring the next stage reads.
        const auto t = syncPendingRing();
        const auto last = t / n - 1;

        // Partitions before time 0 count as well: silent, but their jobs count every output block
        // down from the number of tail partitions.
        if (round == 0)
            next.scheduledUpTo = next.renderedUpTo = last - next.tailCount - 1;

        const auto first = juce::jmax (next.scheduledUpTo + 1, last - next.tailCount);

        for (auto p = first; p <= last; ++p)
            next.makeWindow (p);

        if (! next.ring->stillHolds ((first - 1) * n))
        {
            // The audio thread came round the ring while the windows were read: read them again,
            // and sum every output block afresh (earlier rounds' partitions are scheduled again).
            next.history.forget();
            dropEngineOutputBlocks();
            next.scheduledUpTo = next.renderedUpTo = last - next.tailCount - 1;
            continue;
        }

        if (next.tailCount > 0)
        {
            const auto* ring = next.ring;

            for (auto a = first; a <= last; a += chunk)
            {
                const auto b = juce::jmin (last, a + chunk - 1);
                newJobs.clearQuick();
                scheduleJobs ((int) ((a * n) & (ring->getSize() - 1)), (int) (b - a + 1) * n, a * n, (last + 1) * n, newJobs);
                fillInputs (next, newJobs);
                runJobsHere (newJobs);
            }
        }

        next.scheduledUpTo = juce::jmax (next.scheduledUpTo, last);

        if (last >= 0)
            render (next, last);
        else
            next.renderedUpTo = last; // silence until time 0

        // Another round while it gets closer: the audio thread is left little to do when it
        // switches, unless it runs far faster than real time.
        const auto behind = time.load() / n - 1 - last;

        if (round >= 8 || behind <= 1 || behind * 2 > previousBehind)
            break;

        previousBehind = behind;
    }

    rebuilding = false;
}

void ConvolutionEngine::runJobsHere (const juce::Array<Job*>& jobs)
{
    // The workers take part: the jobs go into the queue and every worker wakes.
    submit (jobs.begin(), jobs.size());
    runQueuedJobs();

    while (runningJobs.load() > 0)
        pauseBriefly();

    {
        const juce::ScopedLock jl (jobLock);
        collectFinishedJobsLocked();
    }

    recycleCollected();
}

void ConvolutionEngine::fillInputs (const ConvolutionStage& stage, const juce::Array<Job*>& jobs)
{
    // The stage transformed each window already: the jobs take copies.
    const int n = stage.partitionSize;

    for (auto* job : jobs)
    {
        const auto* window = stage.history.find (job->getPartitionStart() / n);

        if (window == nullptr)
            continue; // the job transforms it itself

        for (int c = 0; c < numChannels; ++c)
        {
            juce::FloatVectorOperations::copy (job->inputSpectra[c].data, window->spectra[c].data, 2 * n);
            job->inputSilent[c] = window->silent[c];
        }

        job->inputReady = true;
    }
}

int ConvolutionEngine::numTails (const ConvolutionStage& stage)
{
    int count = 0;

    for (const auto& response : stage.responses)
        count += response.tail != nullptr ? 1 : 0;

    return count;
}

int ConvolutionEngine::longestTail() const
{
    int most = 0;

    for (const auto& entry : impulseResponses)
        if (auto* set = entry.response->getTailSet())
            most = juce::jmax (most, set->blocks.size());

    return most;
}

//==============================================================================
ConvolutionEngine::OutputBlockRef ConvolutionEngine::getOutputBlock (ImpulseResponse* response, juce::int64 key)
{
    const auto* set = response != nullptr ? response->getTailSet() : nullptr;

    if (set == nullptr)
        return {};

    const int fftSize = 2 * set->partitionSize;
    const int count = activeOutputBlocks.size();

    // The blocks are sorted by key, then response, and asked for in that order: the search starts
    // where the last one ended.
    const auto before = [&] (int i)
    {
        const auto* block = activeOutputBlocks.getReference (i).get();
        return comesBefore (block->key, block->impulseResponse, key, response);
    };

    int index = juce::jlimit (0, count, blockSearchHint);

    if (! ((index == count || ! before (index)) && (index == 0 || before (index - 1))))
    {
        int low = 0, high = count;

        while (low < high)
        {
            const int middle = (low + high) / 2;

            if (before (middle))
                low = middle + 1;
            else
                high = middle;
        }

        index = low;
    }

    blockSearchHint = index + 1;

    if (index < count)
    {
        auto& found = activeOutputBlocks.getReference (index);

        if (found->key == key && found->impulseResponse == response && found->fftSize == fftSize)
            return found;
    }

    // The audio thread neither grows the pool nor the list: without room the contribution is left
    // out, and the block's output is summed when it is due.
    if (! rebuilding && count >= activeCapacity)
        return {};

    auto block = outputBlockPool.acquire (fftSize, response, 0, rebuilding);

    if (! block)
        return {};

    // The windows from before the response's first input reach it on the audio thread.
    const auto* entry = findEntry (response);
    block->pendingCount = ConvolutionStage::wholeWindowContributions (entry != nullptr ? entry->firstInput : 0, key / set->partitionSize,
                                                                      set->partitionSize, set->blocks.size());
    block->key = key;
    activeOutputBlocks.insert (index, block);
    return block;
}

void ConvolutionEngine::scheduleJobs (int readPosition, int count, juce::int64 startTime, juce::int64 endTime, juce::Array<Job*>& jobs)
{
    // Every response with a tail takes part, each with its own number of tail partitions.
    const int numPartitions = longestTail();
    const int n = blockSize.load();
    auto* ring = pendingRing != nullptr ? pendingRing.get() : inputRing.get();

    if (numPartitions == 0 || ring == nullptr)
        return;

    const int k = ImpulseResponse::sizeIndexForBlockSize (n);
    const int mask = ring->getSize() - 1;
    unscheduledFrom = farFuture;
    int g = readPosition & (n - 1);
    int m = readPosition - g;
    int h = (m - n) & mask;

    while (g + count >= n)
    {
        const juce::int64 t0 = startTime - g + n;
        const auto window = (startTime - g) / n;
        Job* job = nullptr;
        bool noJob = false;

        for (int i = 0; i < numPartitions && ! noJob; ++i)
        {
            const juce::int64 t = t0 + (juce::int64) i * n;

            if (t + n < endTime)
                continue; // that output is past

            for (const auto& entry : impulseResponses)
            {
                auto* response = entry.response;
                const auto* set = response->getTailSet();

                // A response takes the windows it hears whole from jobs; the audio thread adds those
                // around its first input.
                if (set == nullptr || i >= set->blocks.size() || window < ConvolutionStage::firstWholeWindow (entry.firstInput, n))
                    continue;

                if (job == nullptr)
                {
                    job = obtainJob (k);

                    if (job == nullptr)
                    {
                        // No job to be had now: this partition and the rest wait for the next try.
                        noJob = true;
                        break;
                    }

                    job->blockSetIndex = 0;

                    for (int c = 0; c < numChannels; ++c)
                    {
                        job->previous[c] = ring->getChannel (c) + h;
                        job->current[c] = ring->getChannel (c) + m;
                    }
                }

                auto block = getOutputBlock (response, t);

                if (! block && ! collectedJobs.isEmpty())
                {
                    // Finished jobs still hold the blocks they reached.
                    recycleCollected();
                    block = getOutputBlock (response, t);
                }

                if (! block)
                {
                    // No block to be had now (the audio thread does not grow the pool): the
                    // partition is never scheduled in part; it waits for the next try.
                    recycle (job);
                    job = nullptr;
                    noJob = true;
                    break;
                }

                job->entries.add ({ std::move (block), i });
            }
        }

        if (job != nullptr)
        {
            if (job->entries.isEmpty())
                recycle (job);
            else
                jobs.add (job);
        }

        if (noJob)
        {
            unscheduledFrom = startTime - g;
            return;
        }

        h = m;
        m = (m + n) & mask;
        count -= n - g;
        startTime += n - g;
        g = 0;
    }
}

ConvolutionEngine::Job* ConvolutionEngine::obtainJob (int k)
{
    if (! freeJobs.isEmpty())
        return freeJobs.removeAndReturn (freeJobs.size() - 1);

    if (rebuilding)
    {
        auto* job = jobStore.add (new Job (k, entryCapacity));
        reserveJobLists();
        return job;
    }

    // The audio thread: jobs that finished meanwhile, else it finishes the most urgent one itself.
    if (collectedJobs.isEmpty() && jobLock.tryEnter())
    {
        collectFinishedJobsLocked();
        jobLock.exit();
    }

    if (! collectedJobs.isEmpty())
    {
        recycleCollected();

        if (! freeJobs.isEmpty())
            return freeJobs.removeAndReturn (freeJobs.size() - 1);
    }

    // Those it could not queue first, the one due first. One that finds a block locked goes back,
    // and the partition waits for the next try: a whole job is all one block can take.
    if (! unsubmittedJobs.isEmpty())
    {
        int earliest = 0;

        for (int i = 1; i < unsubmittedJobs.size(); ++i)
            if (Job::compare (unsubmittedJobs.getUnchecked (i), unsubmittedJobs.getUnchecked (earliest)) > 0)
                earliest = i;

        return finishHere (unsubmittedJobs.removeAndReturn (earliest));
    }

    if (! jobLock.tryEnter())
        return nullptr;

    Job* urgent = jobQueue.isEmpty() ? nullptr : jobQueue.removeAndReturn (jobQueue.size() - 1);
    jobLock.exit();
    return urgent != nullptr ? finishHere (urgent) : nullptr;
}

ConvolutionEngine::Job* ConvolutionEngine::finishHere (Job* job)
{
    auto step = Job::Step::more;

    while ((step = job->tryRunStep()) == Job::Step::more)
    {
    }

    if (step == Job::Step::busy)
    {
        ++busyLocks;
        unsubmittedJobs.add (job);
        return nullptr;
    }

    job->clear();
    return job;
}

//==============================================================================
void ConvolutionEngine::submit (Job* const* jobs, int numJobs)
{
    const bool locked = rebuilding ? (jobLock.enter(), true) : jobLock.tryEnter();

    if (! locked)
    {
        // A worker holds the queue: the jobs go in with the next ones. When their blocks are due
        // first, the audio thread runs them itself.
        ++busyLocks;
        unsubmittedJobs.addArray (jobs, numJobs);
        return;
    }

    JobOrder order;
    const bool any = numJobs > 0 || ! unsubmittedJobs.isEmpty();

    for (auto* job : unsubmittedJobs)
        jobQueue.addSorted (order, job);

    for (int i = 0; i < numJobs; ++i)
        jobQueue.addSorted (order, jobs[i]);

    unsubmittedJobs.clearQuick();
    collectFinishedJobsLocked();
    const int waiting = jobQueue.size();
    const auto earliest = waiting > 0 ? jobQueue.getLast()->getDeadline() : farFuture;
    jobLock.exit();

    // A worker finishes its jobs in batches; the audio thread gives them back one at a time, as it
    // makes new ones, so that no block of its own pays for a batch (each job holds a reference to
    // every output block it reaches).
    recycleCollected (rebuilding ? std::numeric_limits<int>::max() : 1);

    if (rebuilding)
    {
        if (any)
            wakeWorkers (true, workers.size());
    }
    else
    {
        wakeWorkers (false, workersToWake (earliest, time.load (std::memory_order_relaxed), blockSize.load(), waiting, runningJobs.load(), workers.size()));
    }
}

int ConvolutionEngine::workersToWake (juce::int64 earliestDeadline, juce::int64 now, int partitionSize, int numQueued, int numRunning, int numWorkers)
{
    // The output block of a job's next entry is played from its deadline + 3N on, and the queue is
    // looked at again one partition later. A worker wakes once for a batch of jobs, when the
    // earliest of them comes within wakeSlack or the batch is full: every wake-up costs a burst of
    // CPU on a core whose caches went cold meanwhile. The others join only when the jobs pile up
    // close to their time.
    if (numQueued <= 0 || numWorkers <= 0)
        return 0;

    const auto slack = earliestDeadline + 2 * (juce::int64) partitionSize - now;

    if (slack <= wakeSlack / 2)
        return juce::jmin (numQueued + numRunning, numWorkers);

    return slack <= wakeSlack || numQueued >= wakeBatch ? 1 : 0;
}

void ConvolutionEngine::collectFinishedJobsLocked()
{
    collectedJobs.addArray (finishedJobs);
    finishedJobs.clearQuick();
}

void ConvolutionEngine::recycleCollected (int maxJobs)
{
    const int count = juce::jmin (maxJobs, collectedJobs.size());

    for (int i = 0; i < count; ++i)
        recycle (collectedJobs.getUnchecked (i));

    collectedJobs.removeRange (0, count);
}

void ConvolutionEngine::recycle (Job* job)
{
    // Gives the job's output blocks back: their reference counts stay with the audio thread.
    job->clear();
    freeJobs.add (job);
}

void ConvolutionEngine::wakeWorkers (bool mayWait, int count)
{
    // The first count workers learn that work is pending: one that is busy, or about to sleep,
    // looks at the queue again, and a sleeping one is woken. Always the same ones first, so that the
    // data they ran on last is still in their caches. The audio thread only tries a worker's mutex:
    // a worker holds it for a moment around its wait, and then the broadcast is made at the audio
    // thread's next chance.
    count = juce::jmin (count, workers.size());
    bool owed = false;

    for (int i = 0; i < count; ++i)
    {
        auto* worker = workers.getUnchecked (i);
        worker->workPending.store (true);

        if (! worker->sleeping.load())
            continue;

        if (mayWait)
        {
            const std::lock_guard<std::mutex> guard (worker->mutex);
            worker->condition.notify_all();
        }
        else if (worker->mutex.try_lock())
        {
            worker->condition.notify_all();
            worker->mutex.unlock();
        }
        else
        {
            owed = true;
        }
    }

    wakesOwed.store (owed ? count : 0, std::memory_order_relaxed);
}

//==============================================================================
void ConvolutionEngine::process (const float* const* input, float* const* output, int numSamples)
{
    if (numSamples <= 0)
        return;

    const juce::ScopedNoDenormals noDenormals;
    const juce::ScopedTryLock sl (lock);
    const bool locked = sl.isLocked();

    if (locked && adoptedConfiguration != configuration)
        adopt();

    auto& stage = stages[currentStage];

    if (! stage.isPrepared())
    {
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::clear (output[c], numSamples);

        return;
    }

    if (locked)
    {
        if (const int owed = wakesOwed.load (std::memory_order_relaxed))
            wakeWorkers (false, owed);

        // The output blocks the old stage played on with go back to the pool once the audio thread
        // runs on the new one, a few each block: while they are held, the pool's search for a free
        // block reads them all, and giving back thousands at once would cost one block as much.
        for (int i = 0; i < 64 && ! retainedBlocksReady.load (std::memory_order_relaxed) && ! retainedBlocks.isEmpty(); ++i)
            retainedBlocks.removeLast();

        // Partitions that came in while setBlockSize held the engine, if any.
        catchUp (stage);
    }

    const int n = stage.partitionSize;
    auto* ring = stage.ring;

    for (int done = 0; done < numSamples;)
    {
        auto t = time.load (std::memory_order_relaxed);
        const int offset = (int) (t & (n - 1));
        const int chunk = juce::jmin (numSamples - done, n - offset);

        // Input first: output and input may share their arrays.
        for (int c = 0; c < numChannels; ++c)
            ring->write (c, t, input[c] + done, chunk);

        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::copy (output[c] + done, stage.play[c].data + offset, chunk);

        t += chunk;
        done += chunk;
        time.store (t, std::memory_order_release);

        if ((t & (n - 1)) != 0)
            continue;

        if (locked)
        {
            catchUp (stage);
        }
        else
        {
            // setBlockSize holds the engine: this stage makes its output alone meanwhile.
            const auto p = t / n - 1;
            stage.makeWindow (p);
            renderWithoutLock (stage, p);
        }
    }

    if (locked)
        writePosition = (int) (time.load (std::memory_order_relaxed) & (ringSize - 1));
}

void ConvolutionEngine::adopt()
{
    if (pendingRing != nullptr)
    {
        // What came in since setBlockSize copied the history.
        pendingRing->copyFrom (*inputRing, pendingRingCopiedUpTo, time.load (std::memory_order_relaxed));
        std::swap (oldRing, inputRing);
        std::swap (inputRing, pendingRing);
        ringSize = inputRing->getSize();
    }

    currentStage = 1 - currentStage;
    adoptedConfiguration = configuration;
    retainedBlocksReady.store (false, std::memory_order_relaxed);

    // Responses added since the last switch hear the input from this block on.
    const auto now = time.load (std::memory_order_relaxed);

    for (auto& entry : impulseResponses)
        if (entry.firstInput == notTakenUp)
            entry.firstInput = now;

    for (auto& response : stages[currentStage].responses)
        if (response.firstInput == notTakenUp)
            response.firstInput = now;
}

void ConvolutionEngine::catchUp (ConvolutionStage& stage)
{
    const int n = stage.partitionSize;
    const auto last = time.load (std::memory_order_relaxed) / n - 1;

    if (last < 0 || (stage.scheduledUpTo >= last && stage.renderedUpTo >= last))
        return;

    // Input partitions older than this reach no output partition still to come.
    const auto firstWindow = juce::jmax (stage.scheduledUpTo + 1, last - stage.tailCount);

    for (auto p = firstWindow; p <= last; ++p)
        stage.makeWindow (p);

    const auto firstDue = stage.renderedUpTo >= last ? last + 1 : last;
    dropOutputBlocksBefore (firstDue * n);

    // The oldest partitions first, a few at a time: after a switch to a new stage the audio may have
    // run on far while the stage was built. A partition that finds no job is tried again with the
    // next partition. What the partitions still waiting add to the output partition due now is
    // summed by the late-block path from the input history.
    const auto lastScheduled = juce::jmin (last, firstWindow + maxCatchUpPartitions - 1);
    auto scheduled = lastScheduled;

    if (stage.tailCount > 0 && firstWindow <= lastScheduled)
    {
        newJobs.clearQuick();
        scheduleJobs ((int) ((firstWindow * n) & (ringSize - 1)), (int) (lastScheduled - firstWindow + 1) * n, firstWindow * n, (firstDue + 1) * n, newJobs);
        fillInputs (stage, newJobs);

        // The first steps of each job, due within the next few partitions, are run here: a few
        // multiply-accumulates, and the workers get their jobs with a deadline some way ahead.
        if (! singleThread)
            for (auto* job : newJobs)
                job->tryRunStepsUpTo ((last + nearPartitions (n)) * n);

        submit (newJobs.begin(), newJobs.size());

        if (unscheduledFrom != farFuture)
            scheduled = unscheduledFrom / n - 1;
    }

    stage.scheduledUpTo = juce::jmax (stage.scheduledUpTo, scheduled);

    if (stage.renderedUpTo < last)
        render (stage, last);

    if (singleThread)
        runQueuedJobsOnAudioThread();
}

void ConvolutionEngine::render (ConvolutionStage& stage, juce::int64 p)
{
    // Output partition p: the heads times window p, summed in the spectrum and transformed back,
    // plus the finished output block of each response's tail keyed pN.
    const int n = stage.partitionSize;
    const juce::int64 key = p * n;
    float* acc[numChannels] = { outputBuffers[0].data, outputBuffers[1].data };
    float* play[numChannels] = { stage.play[0].data, stage.play[1].data };

    for (int c = 0; c < numChannels; ++c)
    {
        juce::FloatVectorOperations::clear (acc[c], 2 * n);
        juce::FloatVectorOperations::clear (play[c], n);
    }

    stage.addHeads (p, acc);
    dropOutputBlocksBefore (key);

    int numLate = 0;

    for (auto& response : stage.responses)
    {
        if (response.tail == nullptr)
            continue;

        if (ConvolutionStage::wholeWindowContributions (response.firstInput, p, n, response.tailCount) > 0)
        {
            auto* block = findActiveOutputBlock (response.source, key);

            if (block == nullptr || ! takeFinishedBlock (*block, play, n))
            {
                lateResponses[numLate++] = &response;
                continue;
            }
        }

        stage.addFirstWindowsTail (p, response, acc);
    }

    if (numLate > 0)
    {
        ++lateBlocks;

        // What these blocks miss is added here: the contributions of queued jobs, those of jobs that
        // workers hold and have not reached yet, and those of partitions not scheduled yet, from the
        // input history. Only a contribution a worker is in the middle of is waited for, a moment;
        // when it does not come, the whole tail is summed here from the input history and the
        // worker's late sum is dropped.
        helpWithJobsUpTo (key);
        helpRunningJobsUpTo (key);
        const int spinLimit = 2 * n;

        for (int i = 0; i < numLate; ++i)
        {
            const auto& response = *lateResponses[i];
            auto* block = findActiveOutputBlock (response.source, key);
            const auto [expected, unscheduled, firstUnscheduled] = stage.contributionsTo (response, p);
            bool taken = block != nullptr && takeFinishedBlock (*block, play, n);
            bool partial = ! taken && takeUnfinishedBlock (block, acc, n, unscheduled, expected);

            for (int spin = 0; ! taken && ! partial && block != nullptr && spin < spinLimit && runningJobs.load() > 0; ++spin)
            {
                relax();
                taken = takeFinishedBlock (*block, play, n, false);
                partial = ! taken && takeUnfinishedBlock (block, acc, n, unscheduled, expected);
            }

            if (taken || partial)
            {
                if (partial)
                    stage.addTail (p, response, acc, firstUnscheduled);

                if (partial && unscheduled == expected)
                    ++recomputedBlocks; // nothing scheduled reached it: the whole tail was missing

                stage.addFirstWindowsTail (p, response, acc);
            }
            else
            {
                if (block != nullptr)
                    block->active = false;

                stage.addTail (p, response, acc);
                ++recomputedBlocks;
            }
        }
    }

    stage.addToPlay (acc);
    stage.renderedUpTo = p;
    dropOutputBlocksBefore (key + 1);
}

void ConvolutionEngine::renderWithoutLock (ConvolutionStage& stage, juce::int64 p)
{
    // While setBlockSize holds the engine, no jobs are made: the output blocks made before hold
    // what the partitions scheduled until then add, and what the partitions since add is summed
    // here from the input history. Before setBlockSize hands those blocks over, or once the
    // partitions since reach a whole tail, the whole tail is.
    if (! retainedBlocksReady.load (std::memory_order_acquire))
    {
        stage.renderAlone (p);
        recomputedBlocks += numTails (stage);
        return;
    }

    const int n = stage.partitionSize;
    const juce::int64 key = p * n;
    float* acc[numChannels] = { stage.sums[0].data, stage.sums[1].data };
    float* play[numChannels] = { stage.play[0].data, stage.play[1].data };

    for (int c = 0; c < numChannels; ++c)
    {
        juce::FloatVectorOperations::clear (acc[c], 2 * n);
        juce::FloatVectorOperations::clear (play[c], n);
    }

    stage.addHeads (p, acc);

    for (const auto& response : stage.responses)
    {
        if (response.tail == nullptr)
            continue;

        const auto [expected, unscheduled, firstUnscheduled] = stage.contributionsTo (response, p);
        auto* block = expected > 0 ? findRetainedBlock (response.source, key, 2 * n) : nullptr;

        if (expected > 0 && ! (block != nullptr && takeFinishedBlock (*block, play, n, false)))
        {
            if (! takeUnfinishedBlock (block, acc, n, unscheduled, expected) || unscheduled == expected)
            {
                stage.addTail (p, response, acc);
                ++recomputedBlocks;
                continue;
            }

            stage.addTail (p, response, acc, firstUnscheduled);
        }

        stage.addFirstWindowsTail (p, response, acc);
    }

    stage.addToPlay (acc);
    stage.renderedUpTo = p;
}

ConvolutionEngine::OutputBlock* ConvolutionEngine::findRetainedBlock (const ImpulseResponse* response, juce::int64 key, int fftSize) const
{
    int low = 0, high = retainedBlocks.size();

    while (low < high)
    {
        const int middle = (low + high) / 2;
        const auto* block = retainedBlocks.getReference (middle).get();

        if (comesBefore (block->key, block->impulseResponse, key, response))
            low = middle + 1;
        else
            high = middle;
    }

    if (low < retainedBlocks.size())
    {
        auto* block = retainedBlocks.getReference (low).get();

        if (block->key == key && block->impulseResponse == response && block->fftSize == fftSize)
            return block;
    }

    return nullptr;
}

ConvolutionEngine::OutputBlock* ConvolutionEngine::findActiveOutputBlock (const ImpulseResponse* response, juce::int64 key) const
{
    // The blocks due now are at the front.
    for (const auto& block : activeOutputBlocks)
    {
        if (block->key > key)
            break;

        if (block->key == key && block->impulseResponse == response)
            return block.get();
    }

    return nullptr;
}

bool ConvolutionEngine::takeFinishedBlock (OutputBlock& block, float* const* play, int n, bool countBusy)
{
    if (block.pendingCount.load (std::memory_order_acquire) != 0)
        return false;

    // A worker holds the lock while it transforms the block back.
    if (! block.lock.tryEnter())
    {
        if (countBusy)
            ++busyLocks;

        return false;
    }

    const bool finished = block.pendingCount.load (std::memory_order_relaxed) == 0;

    if (finished)
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::add (play[c], block.accumulators[c].data + n, n);

    block.lock.exit();
    return finished;
}

bool ConvolutionEngine::takeUnfinishedBlock (OutputBlock* block, float* const* acc, int n, int unscheduled, int expected)
{
    // Nothing scheduled reached the block: all it lacks comes from partitions still to schedule.
    if (block == nullptr)
        return unscheduled == expected;

    if (unscheduled == 0 || block->pendingCount.load (std::memory_order_acquire) != unscheduled || ! block->lock.tryEnter())
        return false;

    // Every contribution scheduled is in: the sum so far, still a spectrum, goes with the rest.
    const bool ready = block->pendingCount.load (std::memory_order_relaxed) == unscheduled;

    if (ready)
    {
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::add (acc[c], block->accumulators[c].data, 2 * n);

        block->active = false;
    }

    block->lock.exit();
    return ready;
}

void ConvolutionEngine::helpRunningJobsUpTo (juce::int64 key)
{
    // The entries due of the jobs workers hold, those they have not reached: a worker may have been
    // preempted with its job. Any thread may run a job's next entry; the job stays its worker's.
    heldJobs.clearQuick();

    if (! jobLock.tryEnter())
    {
        ++busyLocks;
        return;
    }

    for (auto* job : runningJobList)
        if (job->inputReady.load (std::memory_order_acquire) && job->getNextKey() <= key)
            heldJobs.add (job);

    jobLock.exit();

    for (auto* job : heldJobs)
        if (job->tryRunStepsUpTo (key, &audioThreadFft) == Job::Step::busy)
            ++busyLocks;

    heldJobs.clearQuick();
}

void ConvolutionEngine::helpWithJobsUpTo (juce::int64 key)
{
    heldJobs.clearQuick();

    if (jobLock.tryEnter())
    {
        while (! jobQueue.isEmpty() && jobQueue.getLast()->getNextKey() <= key)
            heldJobs.add (jobQueue.removeAndReturn (jobQueue.size() - 1));

        collectFinishedJobsLocked();
        jobLock.exit();
        recycleCollected (1);
    }
    else
    {
        ++busyLocks;
    }

    for (int i = 0; i < unsubmittedJobs.size();)
    {
        if (unsubmittedJobs.getUnchecked (i)->getNextKey() <= key)
            heldJobs.add (unsubmittedJobs.removeAndReturn (i));
        else
            ++i;
    }

    // Each job's entries up to the key (those of blocks already played are skipped); the rest stays
    // with the workers.
    for (int i = 0; i < heldJobs.size();)
    {
        auto* job = heldJobs.getUnchecked (i);
        const auto step = job->tryRunStepsUpTo (key);

        if (step == Job::Step::busy)
            ++busyLocks;

        if (step == Job::Step::done)
        {
            recycle (job);
            heldJobs.remove (i);
        }
        else
        {
            ++i;
        }
    }

    submit (heldJobs.begin(), heldJobs.size());
    heldJobs.clearQuick();
}

void ConvolutionEngine::runQueuedJobsOnAudioThread()
{
    // Single-thread mode: every job runs to its end as soon as it is made.
    heldJobs.clearQuick();

    if (! jobLock.tryEnter())
        return;

    heldJobs.addArray (jobQueue);
    jobQueue.clearQuick();
    collectFinishedJobsLocked();
    jobLock.exit();
    recycleCollected();

    for (auto* job : heldJobs)
    {
        while (job->tryRunStep() == Job::Step::more)
        {
        }

        recycle (job);
    }

    heldJobs.clearQuick();
}

void ConvolutionEngine::dropOutputBlocksBefore (juce::int64 key)
{
    int count = 0;

    while (count < activeOutputBlocks.size() && activeOutputBlocks.getReference (count)->key < key)
        activeOutputBlocks.getReference (count++)->active = false;

    if (count > 0)
    {
        activeOutputBlocks.removeRange (0, count);
        blockSearchHint = 0;
    }
}

//==============================================================================
ConvolutionEngine::Job* ConvolutionEngine::takeJob()
{
    const juce::ScopedLock jl (jobLock);

    if (retiring.load() || jobQueue.isEmpty())
        return nullptr;

    ++runningJobs;
    auto* job = jobQueue.removeAndReturn (jobQueue.size() - 1);
    runningJobList.add (job);
    return job;
}

void ConvolutionEngine::finishJob (Job* job)
{
    const juce::ScopedLock jl (jobLock);
    runningJobList.removeFirstMatchingValue (job);
    finishedJobs.add (job);
    --runningJobs;
}

void ConvolutionEngine::runQueuedJobs()
{
    while (auto* job = takeJob())
    {
        while (! retiring.load (std::memory_order_relaxed) && job->runStep())
        {
        }

        finishJob (job);
    }
}

int ConvolutionEngine::runWorkerJobs (int maxJobs)
{
    int count = 0;

    for (; count < maxJobs; ++count)
    {
        auto* job = takeJob();

        if (job == nullptr)
            break;

        while (job->runStep())
        {
        }

        finishJob (job);
    }

    return count;
}

void ConvolutionEngine::workerLoop (Worker& worker)
{
    const juce::ScopedNoDenormals noDenormals;

    for (;;)
    {
        {
            std::unique_lock<std::mutex> guard (worker.mutex);
            ++sleepingWorkers;
            worker.sleeping.store (true);
            worker.condition.wait (guard, [&worker]
                                   { return worker.workPending.load() || worker.exitRequested; });
            worker.sleeping.store (false);
            --sleepingWorkers;

            if (worker.exitRequested)
                return;

            worker.workPending = false;
            ++worker.wakeCount;
        }

        runQueuedJobs();
    }
}
} // namespace tqconv
