#include "ConvolutionEngine.h"

#include <cfloat>
#include <chrono>
#include <cmath>
#include <limits>

namespace tqconv
{
namespace
{
    constexpr juce::int64 farFuture = (juce::int64 (1) << 62) - 1;

    // The ring holds enough history to rebuild the output for any partition size.
    constexpr int largestPartition = 1 << ImpulseResponse::maxSupportedSizeIndex;

    // Copies samples, non-finite ones as zero (NaN fails the comparison as well).
    void copySanitised (float* dest, const float* src, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            const float x = src[i];
            dest[i] = std::abs (x) <= FLT_MAX ? x : 0.0f;
        }
    }

    // The 2N-point window: N samples from previous, N from current, transformed in place.
    void transformWindow (FFTEngine_pffft& fft, int k, const float* previous, const float* current, float* dest, bool& silent)
    {
        const int n = 1 << k;
        juce::FloatVectorOperations::copy (dest, previous, n);
        juce::FloatVectorOperations::copy (dest + n, current, n);
        silent = FFTEngine_pffft::isAllZero (dest, (size_t) (2 * n));
        fft.forward (k + 1, dest, dest);
    }

    void growWork (FFTEngine_pffft& fft, int points)
    {
        const auto needed = fftkit::getWorkSize (points);

        if (fft.work.size < needed)
            fft.work.resize (needed);
    }
} // namespace

//==============================================================================
ConvolutionEngine::OutputBlockPool::~OutputBlockPool()
{
    for (auto* block : blocks)
    {
        jassert (block->getReferenceCount() == 0);
        delete block;
    }
}

ConvolutionEngine::OutputBlockRef ConvolutionEngine::OutputBlockPool::acquire (int fftSize, ImpulseResponse* impulseResponse, int tag)
{
    const juce::ScopedLock sl (lock);
    OutputBlock* found = nullptr;

    // Any free block will do; the search goes on from where the last one ended.
    for (int i = 0; i < blocks.size() && found == nullptr; ++i)
    {
        auto* block = blocks.getUnchecked ((searchStart + i) % blocks.size());

        if (block->getReferenceCount() == 0)
        {
            found = block;
            searchStart = (searchStart + i + 1) % blocks.size();
        }
    }

    if (found == nullptr)
    {
        found = new OutputBlock();
        blocks.add (found);
    }

    OutputBlockRef reference (found);
    found->fftSize = fftSize;
    found->active = true;
    found->impulseResponse = impulseResponse;
    found->tag = tag;

    for (auto& accumulator : found->accumulators)
    {
        if (accumulator.size < (size_t) fftSize)
            accumulator.resize ((size_t) fftSize);

        juce::FloatVectorOperations::clear (accumulator.data, fftSize);
    }

    return reference;
}

void ConvolutionEngine::OutputBlockPool::reserve (int count, int fftSize)
{
    const juce::ScopedLock sl (lock);
    blocks.ensureStorageAllocated (count);

    while (blocks.size() < count)
        blocks.add (new OutputBlock());

    for (auto* block : blocks)
    {
        if (block->getReferenceCount() != 0)
            continue;

        for (auto& accumulator : block->accumulators)
            if (accumulator.size < (size_t) fftSize)
                accumulator.resize ((size_t) fftSize);
    }
}

//==============================================================================
void ConvolutionEngine::Job::reset (int k, int entryCapacity)
{
    sizeIndex = k;
    fftSize = 2 << k;
    blockSetIndex = 0;
    entries.clearQuick();
    entries.ensureStorageAllocated (entryCapacity);
    inputReady = false;
    nextEntry = 0;

    for (int c = 0; c < numChannels; ++c)
    {
        previous[c] = current[c] = nullptr;
        inputSilent[c] = true;

        if (inputSpectra[c].size != (size_t) fftSize)
            inputSpectra[c].resize ((size_t) fftSize);
    }

    growWork (fft, fftSize);
}

void ConvolutionEngine::Job::computeInputSpectra()
{
    for (int c = 0; c < numChannels; ++c)
        transformWindow (fft, sizeIndex, previous[c], current[c], inputSpectra[c].data, inputSilent[c]);

    inputReady = true;
}

bool ConvolutionEngine::Job::runStep()
{
    if (! inputReady)
        computeInputSpectra();

    const int e = nextEntry.load();

    if (e >= 0 && e < entries.size())
    {
        auto* block = entries.getReference (e).block.get();

        if (block->active)
        {
            const auto* set = block->impulseResponse->blockSets.getObjectPointer (blockSetIndex);
            const int partitionIndex = entries.getReference (e).partitionIndex;
            const juce::ScopedLock sl (block->lock);

            // A set of another size would not fit the block; the engine drains its jobs before
            // re-partitioning, so this only guards.
            const auto* setup = fft.getSetup (sizeIndex + 1);

            if (setup != nullptr && set != nullptr && set->sizeIndex == sizeIndex && partitionIndex < set->blocks.size())
            {
                const auto* partition = set->blocks.getObjectPointerUnchecked (partitionIndex);

                for (int c = 0; c < numChannels; ++c)
                    if (! inputSilent[c] && ! partition->silent[c])
                        fftkit::convolveAccumulate (*setup, inputSpectra[c].data, partition->spectra[c].data,
                                                    block->accumulators[c].data, 1.0f);
            }

            if (--block->pendingCount == 0)
            {
                for (auto& accumulator : block->accumulators)
                {
                    fft.inverse (sizeIndex + 1, accumulator.data, accumulator.data);
                    juce::FloatVectorOperations::multiply (accumulator.data, 1.0f / (float) fftSize, fftSize);
                }
            }
        }
    }

    return ++nextEntry < entries.size();
}

juce::int64 ConvolutionEngine::Job::getNextKey() const
{
    const int e = nextEntry.load();
    return e >= 0 && e < entries.size() ? entries.getReference (e).block->key : farFuture;
}

juce::int64 ConvolutionEngine::Job::getDeadline() const
{
    return getNextKey() - fftSize;
}

int ConvolutionEngine::Job::compare (const Job* a, const Job* b)
{
    const auto difference = b->getDeadline() - a->getDeadline();
    return difference > 0 ? 1 : (difference < 0 ? -1 : 0);
}

//==============================================================================
ConvolutionEngine::ConvolutionEngine (int numWorkerThreads)
{
    earliestQueuedDeadline = farFuture;

    for (int i = 0; i < juce::jmax (0, numWorkerThreads); ++i)
    {
        auto* worker = workers.add (new Worker());
        worker->thread = std::thread ([this, worker] { workerLoop (*worker); });
    }
}

ConvolutionEngine::~ConvolutionEngine()
{
    {
        const juce::ScopedLock sl (lock);
        cancelAndDrainJobs();
    }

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

    workers.clear();

    for (auto* job : freeJobs)
        delete job;

    freeJobs.clear();
    activeOutputBlocks.clear();
}

void ConvolutionEngine::addImpulseResponse (std::unique_ptr<ImpulseResponse> response)
{
    if (response == nullptr)
        return;

    const juce::ScopedLock sl (lock);
    impulseResponses.add (response.release());

    if (blockSize > 0)
        repartition (sizeIndex);
}

int ConvolutionEngine::getNumImpulseResponses() const
{
    const juce::ScopedLock sl (lock);
    return impulseResponses.size();
}

ImpulseResponse* ConvolutionEngine::getImpulseResponse (int index) const
{
    const juce::ScopedLock sl (lock);
    return impulseResponses[index];
}

void ConvolutionEngine::setBlockSize (int newBlockSize)
{
    const juce::ScopedLock sl (lock);
    repartition (ImpulseResponse::sizeIndexForBlockSize (newBlockSize));
}

std::function<void()> ConvolutionEngine::makeSetBlockSizeCall (int newBlockSize)
{
    return [this, newBlockSize] { setBlockSize (newBlockSize); };
}

//==============================================================================
void ConvolutionEngine::process (const float* const* input, float* const* output, int numSamples)
{
    if (numSamples <= 0)
        return;

    const juce::ScopedNoDenormals noDenormals;
    const juce::ScopedTryLock sl (lock);

    if (! sl.isLocked() || blockSize == 0)
    {
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::clear (output[c], numSamples);

        return;
    }

    const int n = blockSize;
    int done = 0;

    while (done < numSamples)
    {
        const int offset = (int) (time & (n - 1));
        const int chunk = juce::jmin (numSamples - done, n - offset);

        // Input first: output and input may share their arrays.
        for (int c = 0; c < numChannels; ++c)
            copySanitised (inputRing[c].data + writePosition, input[c] + done, chunk);

        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::copy (output[c] + done, outputBuffers[c].data + n + offset, chunk);

        writePosition = (writePosition + chunk) & (ringSize - 1);
        time += chunk;
        done += chunk;

        if ((time & (n - 1)) == 0)
            completePartition();
    }
}

void ConvolutionEngine::completePartition()
{
    collectFinishedJobs();

    const int n = blockSize;
    const int current = (writePosition - n) & (ringSize - 1);
    const juce::int64 partitionStart = time - n;

    computeWindowSpectra (current);

    newJobs.clearQuick();
    scheduleJobs (current, n, partitionStart, time, newJobs);

    // The audio thread has the window's spectrum already: the job need not transform it again.
    for (auto* job : newJobs)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            juce::FloatVectorOperations::copy (job->inputSpectra[c].data, windowSpectra[c].data, 2 * n);
            job->inputSilent[c] = windowSilent[c];
        }

        job->inputReady = true;
    }

    enqueue (newJobs);

    if (workers.isEmpty())
        runQueuedJobsHere();

    renderSegment (partitionStart);
}

void ConvolutionEngine::computeWindowSpectra (int currentPosition)
{
    const int n = blockSize;
    const int previousPosition = (currentPosition - n) & (ringSize - 1);

    for (int c = 0; c < numChannels; ++c)
        transformWindow (fft, sizeIndex, inputRing[c].data + previousPosition, inputRing[c].data + currentPosition,
                         windowSpectra[c].data, windowSilent[c]);
}

void ConvolutionEngine::renderSegment (juce::int64 segmentStart)
{
    // The output of the partition that starts at segmentStart: the heads applied to the window
    // just transformed, plus the finished tail block keyed segmentStart of every response.
    const int n = blockSize;
    const auto* setup = fft.getSetup (sizeIndex + 1);

    for (int c = 0; c < numChannels; ++c)
    {
        auto* out = outputBuffers[c].data;
        juce::FloatVectorOperations::clear (out, 2 * n);
        bool anyHead = false;

        for (auto* response : impulseResponses)
        {
            const auto* head = response->headBlock.get();

            if (setup != nullptr && head != nullptr && head->sizeIndex == sizeIndex && ! windowSilent[c] && ! head->silent[c])
            {
                fftkit::convolveAccumulate (*setup, windowSpectra[c].data, head->spectra[c].data, out, 1.0f);
                anyHead = true;
            }
        }

        if (anyHead)
        {
            fft.inverse (sizeIndex + 1, out, out);
            juce::FloatVectorOperations::multiply (out + n, 0.5f / (float) n, n);
        }
    }

    for (auto* response : impulseResponses)
    {
        if (response->getTailSet() == nullptr)
            continue;

        for (int i = 0; i < activeOutputBlocks.size(); ++i)
        {
            auto* block = activeOutputBlocks.getReference (i).get();

            if (block->impulseResponse != response || block->key != segmentStart)
                continue;

            waitUntilComplete (*block);

            {
                const juce::ScopedLock bl (block->lock);

                if (block->pendingCount.load() == 0)
                    for (int c = 0; c < numChannels; ++c)
                        juce::FloatVectorOperations::add (outputBuffers[c].data + n, block->accumulators[c].data + n, n);

                block->active = false;
            }

            activeOutputBlocks.remove (i);
            blockSearchStart = 0;
            break;
        }
    }
}

void ConvolutionEngine::waitUntilComplete (OutputBlock& block)
{
    if (block.pendingCount.load() == 0)
        return;

    // Late: do the queued contributions to this block here, in deadline order (a job's entries run
    // in key order, so each job taken runs up to this block's key). What a worker has in hand it
    // finishes itself: wait for it, without spinning the CPU away from it.
    ++lateBlocks;

    for (int idleRounds = 0; block.pendingCount.load() > 0;)
    {
        if (auto* job = takeEarliestJob (block.key))
        {
            bool more = true;

            while (more && job->getNextKey() <= block.key)
                more = job->runStep();

            finishJob (job, more);
            idleRounds = 0;
            continue;
        }

        if (runningJobs.load() == 0)
        {
            const juce::ScopedLock jl (jobLock);

            if (runningJobs.load() == 0 && block.pendingCount.load() > 0
                && (jobQueue.isEmpty() || jobQueue.getLast()->getNextKey() > block.key))
            {
                jassertfalse; // contributions that nobody will make
                return;
            }
        }

        if (++idleRounds < 64)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for (std::chrono::microseconds (20));
    }
}

//==============================================================================
ConvolutionEngine::OutputBlockRef ConvolutionEngine::getOutputBlock (ImpulseResponse* response, juce::int64 key)
{
    const auto* set = response != nullptr ? response->getTailSet() : nullptr;

    if (set == nullptr)
        return {};

    const int fftSize = 2 * set->partitionSize;
    const int numActive = activeOutputBlocks.size();

    // A response's keys are made in ascending order: one beyond the newest made is not there.
    // Jobs ask for keys in ascending order too, so the search goes on from the last hit.
    const int responseIndex = impulseResponses.indexOf (response);

    if (responseIndex < 0)
        return {};

    while (newestKeys.size() <= responseIndex)
        newestKeys.add (std::numeric_limits<juce::int64>::min());

    auto& newest = newestKeys.getReference (responseIndex);

    if (key <= newest)
    {
        for (int j = 0; j < numActive; ++j)
        {
            const int i = (blockSearchStart + j) % numActive;
            auto* block = activeOutputBlocks.getReference (i).get();

            if (block->key == key && block->impulseResponse == response && block->fftSize == fftSize)
            {
                blockSearchStart = (i + 1) % numActive;
                return block;
            }
        }
    }

    auto block = outputBlockPool.acquire (fftSize, response, 0);
    block->pendingCount = set->blocks.size();
    block->key = key;
    activeOutputBlocks.add (block);
    blockSearchStart = 0;
    newest = juce::jmax (newest, key);
    return block;
}

void ConvolutionEngine::scheduleJobs (int readPosition, int count, juce::int64 startTime, juce::int64 endTime, juce::Array<Job*>& jobs)
{
    // Every response with a tail takes part, each with its own number of tail partitions.
    const int numPartitions = maxTailPartitions;

    if (numPartitions == 0)
        return;

    const int n = blockSize;
    const int mask = ringSize - 1;
    int offset = readPosition & (n - 1);
    int current = readPosition - offset;
    int previous = (current - n) & mask;

    while (offset + count >= n)
    {
        const juce::int64 firstKey = startTime - offset + n;
        Job* job = nullptr;

        for (int i = 0; i < numPartitions; ++i)
        {
            const juce::int64 key = firstKey + (juce::int64) i * n;

            if (key + n < endTime)
                continue; // that output is past

            if (job == nullptr)
            {
                job = obtainJob();

                for (int c = 0; c < numChannels; ++c)
                {
                    job->previous[c] = inputRing[c].data + previous;
                    job->current[c] = inputRing[c].data + current;
                }
            }

            for (auto* response : impulseResponses)
            {
                const auto* set = response->getTailSet();

                if (set != nullptr && i < set->blocks.size())
                    job->entries.add ({ getOutputBlock (response, key), i });
            }
        }

        if (job != nullptr)
            jobs.add (job);

        previous = current;
        current = (current + n) & mask;
        count -= n - offset;
        startTime += n - offset;
        offset = 0;
    }
}

int ConvolutionEngine::countTailPartitions() const
{
    int most = 0;

    for (auto* response : impulseResponses)
        if (const auto* set = response->getTailSet())
            most = juce::jmax (most, set->blocks.size());

    return most;
}

//==============================================================================
void ConvolutionEngine::repartition (int k)
{
    const juce::ScopedNoDenormals noDenormals;
    cancelAndDrainJobs();

    const int n = 1 << k;

    for (auto* response : impulseResponses)
        if (response->headBlock == nullptr || response->headBlock->sizeIndex != k)
            response->prepareBlocks (k);

    blockSize = n;
    sizeIndex = k;

    for (int c = 0; c < numChannels; ++c)
    {
        outputBuffers[c].resize ((size_t) (2 * n));
        juce::FloatVectorOperations::clear (outputBuffers[c].data, 2 * n);
        windowSpectra[c].resize ((size_t) (2 * n));
    }

    growWork (fft, 2 * n);

    for (auto& block : activeOutputBlocks)
        block->active = false;

    activeOutputBlocks.clearQuick();
    blockSearchStart = 0;
    maxTailPartitions = countTailPartitions();
    newestKeys.clearQuick();
    newestKeys.insertMultiple (0, std::numeric_limits<juce::int64>::min(), impulseResponses.size());

    int longest = 0;
    for (auto* response : impulseResponses)
        longest = juce::jmax (longest, response->length);

    ensureRing (longest + 3 * largestPartition);
    reserveForSteadyState();

    // Rebuild every output block still to be played from the input history: the last
    // maxTailPartitions + 1 complete partitions, against the new tails. The partition in play now
    // (offset samples into it) is the one that started at time - offset - n.
    const int offset = writePosition & (n - 1);
    const juce::int64 segmentStart = time - offset - n;

    if (maxTailPartitions > 0)
    {
        const int count = (maxTailPartitions + 1) * n + offset;
        const int readPosition = (writePosition - count) & (ringSize - 1);
        // One partition after the other, each job run to its end here before the next is made:
        // all of them at once would hold (partitions squared) / 2 entries, and jobs of neighbouring
        // partitions run side by side on the workers would queue on the same output blocks.
        for (int p = 0; p <= maxTailPartitions; ++p)
        {
            newJobs.clearQuick();
            scheduleJobs ((readPosition + p * n) & (ringSize - 1), n, time - count + (juce::int64) p * n, segmentStart + n, newJobs);

            for (auto* job : newJobs)
            {
                job->computeInputSpectra();

                while (job->runStep())
                {
                }

                const juce::ScopedLock jl (jobLock);
                recycleLocked (job);
            }
        }
    }

    computeWindowSpectra ((writePosition - offset - n) & (ringSize - 1));
    renderSegment (segmentStart);

    lastPrepareTimeMs = juce::Time::currentTimeMillis();
}

void ConvolutionEngine::ensureRing (int size)
{
    int newSize = largestPartition;

    while (newSize < size)
        newSize *= 2;

    if (newSize <= ringSize)
        return;

    // A larger ring keeps the history that the old one held.
    for (int c = 0; c < numChannels; ++c)
    {
        AlignedFloatBuffer grown;
        grown.resize ((size_t) newSize);
        juce::FloatVectorOperations::clear (grown.data, newSize);

        for (int i = 0; i < ringSize; ++i)
        {
            const juce::int64 t = time - ringSize + i;

            if (t >= 0)
                grown.data[t & (newSize - 1)] = inputRing[c].data[t & (ringSize - 1)];
        }

        std::swap (grown.data, inputRing[c].data);
        std::swap (grown.size, inputRing[c].size);
    }

    ringSize = newSize;
    writePosition = (int) (time & (newSize - 1));
}

void ConvolutionEngine::reserveForSteadyState()
{
    // Enough of everything that the audio thread's steady state never allocates: a job per
    // partition in flight, each holding its output blocks until it ends.
    const int numResponses = impulseResponses.size();
    const int entryCapacity = maxTailPartitions * numResponses;
    const int numJobs = workers.size() + 3;
    const int fftSize = 2 * blockSize;

    outputBlockPool.reserve (numResponses * (maxTailPartitions + 2 * numJobs + 2), fftSize);
    activeOutputBlocks.ensureStorageAllocated (numResponses * (maxTailPartitions + numJobs + 2));
    newJobs.ensureStorageAllocated (4);

    const juce::ScopedLock jl (jobLock);
    jobQueue.ensureStorageAllocated (numJobs + 8);
    freeJobs.ensureStorageAllocated (numJobs + 8);
    finishedJobs.ensureStorageAllocated (numJobs + 8);
    collectedJobs.ensureStorageAllocated (numJobs + 8);

    while (freeJobs.size() < numJobs)
        freeJobs.add (new Job());

    for (auto* job : freeJobs)
        job->reset (sizeIndex, entryCapacity);
}

//==============================================================================
ConvolutionEngine::Job* ConvolutionEngine::obtainJob()
{
    Job* job = nullptr;

    {
        const juce::ScopedLock jl (jobLock);

        if (! freeJobs.isEmpty())
            job = freeJobs.removeAndReturn (freeJobs.size() - 1);
    }

    if (job == nullptr)
        job = new Job();

    job->reset (sizeIndex, maxTailPartitions * impulseResponses.size());
    return job;
}

void ConvolutionEngine::enqueue (const juce::Array<Job*>& jobs)
{
    if (jobs.isEmpty())
        return;

    {
        const juce::ScopedLock jl (jobLock);
        JobOrder order;

        for (auto* job : jobs)
            jobQueue.addSorted (order, job);

        updateEarliestDeadlineLocked();
    }

    wakeWorkers();
}

void ConvolutionEngine::wakeWorkers()
{
    // Every worker learns that work is pending (a busy one looks at the queue again before it
    // sleeps), but only one sleeping worker is woken: the next job is usually for one thread,
    // and every wake-up costs the audio thread a system call.
    bool wokeOne = false;

    for (auto* worker : workers)
    {
        const std::lock_guard<std::mutex> guard (worker->mutex);
        worker->workPending = true;

        if (worker->waiting && ! wokeOne)
        {
            worker->condition.notify_one();
            wokeOne = true;
        }
    }
}

ConvolutionEngine::Job* ConvolutionEngine::takeEarliestJob (juce::int64 keyLimit)
{
    const juce::ScopedLock jl (jobLock);

    if (jobQueue.isEmpty() || cancelJobs || jobQueue.getLast()->getNextKey() > keyLimit)
        return nullptr;

    auto* job = jobQueue.removeAndReturn (jobQueue.size() - 1);
    ++runningJobs;
    updateEarliestDeadlineLocked();
    return job;
}

void ConvolutionEngine::finishJob (Job* job, bool requeue)
{
    const juce::ScopedLock jl (jobLock);

    if (requeue && ! cancelJobs)
    {
        JobOrder order;
        jobQueue.addSorted (order, job);
        updateEarliestDeadlineLocked();
    }
    else
    {
        // The audio thread gives the job's output blocks back (collectFinishedJobs): their
        // reference counts then stay in its cache instead of moving between cores.
        finishedJobs.add (job);
    }

    --runningJobs;
}

void ConvolutionEngine::collectFinishedJobs()
{
    {
        const juce::ScopedLock jl (jobLock);
        collectedJobs.swapWith (finishedJobs);
    }

    if (collectedJobs.isEmpty())
        return;

    for (auto* job : collectedJobs)
        job->entries.clearQuick();

    const juce::ScopedLock jl (jobLock);
    freeJobs.addArray (collectedJobs);
    collectedJobs.clearQuick();
}

void ConvolutionEngine::recycleLocked (Job* job)
{
    job->entries.clearQuick(); // gives the output blocks back
    freeJobs.add (job);
}

void ConvolutionEngine::updateEarliestDeadlineLocked()
{
    earliestQueuedDeadline = jobQueue.isEmpty() ? farFuture : jobQueue.getLast()->getDeadline();
}

void ConvolutionEngine::runQueuedJobsHere()
{
    // The calling thread works along with the workers until the queue is empty and idle.
    wakeWorkers();

    for (;;)
    {
        if (auto* job = takeEarliestJob())
        {
            while (job->runStep())
            {
            }

            finishJob (job, false);
        }
        else if (runningJobs.load() == 0)
        {
            const juce::ScopedLock jl (jobLock);

            if (jobQueue.isEmpty() && runningJobs.load() == 0)
                break;
        }
        else
        {
            std::this_thread::yield();
        }
    }
}

void ConvolutionEngine::cancelAndDrainJobs()
{
    {
        const juce::ScopedLock jl (jobLock);
        cancelJobs = true;

        for (auto* job : jobQueue)
            recycleLocked (job);

        jobQueue.clearQuick();
        updateEarliestDeadlineLocked();
    }

    // Running jobs stop after their current step.
    while (runningJobs.load() > 0)
        std::this_thread::yield();

    collectFinishedJobs();
    cancelJobs = false;
}

void ConvolutionEngine::workerLoop (Worker& worker)
{
    const juce::ScopedNoDenormals noDenormals;

    for (;;)
    {
        {
            std::unique_lock<std::mutex> guard (worker.mutex);
            worker.waiting = true;
            worker.condition.wait (guard, [&worker] { return worker.workPending || worker.exitRequested; });
            worker.waiting = false;

            if (worker.exitRequested)
                return;

            worker.workPending = false;
        }

        while (auto* job = takeEarliestJob())
        {
            // Steps until done, unless a job comes in whose deadline lies well before this one's
            // (by a few partitions, so that jobs at nearly the same point do not take turns at
            // every step).
            const juce::int64 margin = 4 * (juce::int64) job->fftSize;
            bool more = true;

            while (more && ! cancelJobs.load())
            {
                more = job->runStep();

                if (more && earliestQueuedDeadline.load() < job->getDeadline() - margin)
                    break;
            }

            finishJob (job, more);
        }
    }
}
} // namespace tqconv
