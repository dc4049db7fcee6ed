#include "ConvolutionEngine.h"

namespace tqconv
{
ConvolutionEngine::Job::Job (int k, int entryCapacity)
    : sizeIndex (k)
    , fftSize (2 << k)
{
    entries.ensureStorageAllocated (entryCapacity);

    for (auto& spectrum : inputSpectra)
        spectrum.resize ((size_t) fftSize);

    fft.work.resize (fftkit::getWorkSize (fftSize));
    setup = fft.getSetup (k + 1);
}

void ConvolutionEngine::Job::clear()
{
    entries.clearQuick();
    inputReady = false;
    nextEntry.store (0, std::memory_order_relaxed);

    for (int c = 0; c < numChannels; ++c)
        previous[c] = current[c] = nullptr;
}

void ConvolutionEngine::Job::computeInputSpectra()
{
    const int n = fftSize / 2;

    for (int c = 0; c < numChannels; ++c)
    {
        auto* window = inputSpectra[c].data;
        InputRing::load (previous[c], window, n);
        InputRing::load (current[c], window + n, n);
        inputSilent[c] = FFTEngine_pffft::isAllZero (window, (size_t) fftSize);
        fft.forward (sizeIndex + 1, window, window);
    }

    inputReady = true;
}

ConvolutionEngine::Job::Step ConvolutionEngine::Job::step (bool mayWait, FFTEngine_pffft& transform)
{
    if (! inputReady.load (std::memory_order_acquire))
        computeInputSpectra();

    const int count = entries.size();
    int e = nextEntry.load (std::memory_order_acquire);

    if (e < 0 || e >= count)
        return Step::done;

    const auto& entry = entries.getReference (e);
    auto* block = entry.block.get();
    const bool live = block != nullptr && block->active.load (std::memory_order_acquire);

    // The thread that moves nextEntry past an entry does it. A worker claims the entry, then waits
    // for the block. The audio thread, which also takes over the entries due of jobs that workers
    // hold, claims an entry only once it holds the block, so that it never waits. Entries of blocks
    // that are no longer active are skipped: the job only advances.
    if (! live || mayWait)
    {
        if (! nextEntry.compare_exchange_strong (e, e + 1, std::memory_order_acq_rel))
            return Step::more;

        if (live)
            add (entry, *block, transform);
    }
    else
    {
        if (! block->lock.tryEnter())
            return Step::busy;

        if (! nextEntry.compare_exchange_strong (e, e + 1, std::memory_order_acq_rel))
        {
            block->lock.exit();
            return Step::more;
        }

        addLocked (entry, *block, transform);
        block->lock.exit();
    }

    return e + 1 < count ? Step::more : Step::done;
}

void ConvolutionEngine::Job::add (const Entry& entry, OutputBlock& block, FFTEngine_pffft& transform)
{
    // A silent window adds nothing: it only counts down, without the lock while other contributions
    // are still missing; the last one always counts down under the lock, which it holds while it
    // transforms the block back, so that no reader sees a count of 0 before that.
    if (inputSilent[0] && inputSilent[1])
    {
        for (int pending = block.pendingCount.load (std::memory_order_relaxed); pending > 1;)
            if (block.pendingCount.compare_exchange_weak (pending, pending - 1, std::memory_order_acq_rel))
                return;
    }

    const juce::ScopedLock sl (block.lock);
    addLocked (entry, block, transform);
}

void ConvolutionEngine::Job::addLocked (const Entry& entry, OutputBlock& block, FFTEngine_pffft& transform)
{
    const auto* set = block.impulseResponse->blockSets.getObjectPointer (blockSetIndex);

    // Jobs of another partition size are retired before the responses are re-partitioned, so this
    // only guards.
    if (set != nullptr && setup != nullptr && set->sizeIndex == sizeIndex && entry.partitionIndex < set->blocks.size())
    {
        const auto* partition = set->blocks.getObjectPointerUnchecked (entry.partitionIndex);

        for (int c = 0; c < numChannels; ++c)
            if (! inputSilent[c] && ! partition->silent[c])
                fftkit::convolveAccumulate (*setup, inputSpectra[c].data, partition->spectra[c].data, block.accumulators[c].data, 1.0f);
    }
    else
    {
        jassertfalse;
    }

    if (block.pendingCount.fetch_sub (1, std::memory_order_acq_rel) == 1)
        complete (block, transform);
}

void ConvolutionEngine::Job::complete (OutputBlock& block, FFTEngine_pffft& transform)
{
    // The last contribution: the block becomes its time-domain result.
    for (auto& accumulator : block.accumulators)
    {
        transform.inverse (sizeIndex + 1, accumulator.data, accumulator.data);
        juce::FloatVectorOperations::multiply (accumulator.data, 1.0f / (float) fftSize, fftSize);
    }
}

bool ConvolutionEngine::Job::runStep()
{
    return step (true, fft) == Step::more;
}

ConvolutionEngine::Job::Step ConvolutionEngine::Job::tryRunStep (FFTEngine_pffft* transform)
{
    return step (false, transform != nullptr ? *transform : fft);
}

ConvolutionEngine::Job::Step ConvolutionEngine::Job::tryRunStepsUpTo (juce::int64 key, FFTEngine_pffft* transform)
{
    auto step = Step::more;

    while (getNextKey() <= key && (step = tryRunStep (transform)) == Step::more)
    {
    }

    return step;
}

juce::int64 ConvolutionEngine::Job::getNextKey() const
{
    const int e = nextEntry.load (std::memory_order_acquire);
    return e >= 0 && e < entries.size() ? entries.getReference (e).block->key : farFuture;
}

juce::int64 ConvolutionEngine::Job::getDeadline() const
{
    return entries.isEmpty() ? farFuture : getNextKey() - entries.getReference (0).block->fftSize;
}

juce::int64 ConvolutionEngine::Job::getPartitionStart() const
{
    if (entries.isEmpty())
        return farFuture;

    const auto& first = entries.getReference (0);
    return first.block->key - (juce::int64) (first.partitionIndex + 1) * (fftSize / 2);
}

int ConvolutionEngine::Job::compare (const Job* a, const Job* b)
{
    const auto difference = b->getDeadline() - a->getDeadline();
    return difference > 0 ? 1 : (difference < 0 ? -1 : 0);
}
} // namespace tqconv
