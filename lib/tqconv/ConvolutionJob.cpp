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

ConvolutionEngine::Job::Step ConvolutionEngine::Job::step (bool mayWait)
{
    if (! inputReady)
        computeInputSpectra();

    const int e = nextEntry.load (std::memory_order_relaxed);
    const int count = entries.size();

    if (e >= 0 && e < count)
    {
        const auto& entry = entries.getReference (e);
        auto* block = entry.block.get();

        // Entries of blocks that are no longer active are skipped: the job only advances. A silent
        // window adds nothing: it only counts down, without the lock while other contributions are
        // still missing; the last one always counts down under the lock, which it holds while it
        // transforms the block back, so that no reader sees a count of 0 before that.
        int pending = block != nullptr && inputSilent[0] && inputSilent[1] ? block->pendingCount.load (std::memory_order_relaxed) : 0;
        bool counted = false;

        while (pending > 1 && block->active.load (std::memory_order_acquire))
        {
            if (block->pendingCount.compare_exchange_weak (pending, pending - 1, std::memory_order_acq_rel))
            {
                counted = true;
                break;
            }
        }

        if (! counted && block != nullptr && block->active.load (std::memory_order_acquire))
        {
            if (mayWait)
                block->lock.enter();
            else if (! block->lock.tryEnter())
                return Step::busy;

            const auto* set = block->impulseResponse->blockSets.getObjectPointer (blockSetIndex);

            // Jobs of another partition size are retired before the responses are re-partitioned,
            // so this only guards.
            if (set != nullptr && setup != nullptr && set->sizeIndex == sizeIndex && entry.partitionIndex < set->blocks.size())
            {
                const auto* partition = set->blocks.getObjectPointerUnchecked (entry.partitionIndex);

                for (int c = 0; c < numChannels; ++c)
                    if (! inputSilent[c] && ! partition->silent[c])
                        fftkit::convolveAccumulate (*setup, inputSpectra[c].data, partition->spectra[c].data, block->accumulators[c].data, 1.0f);
            }
            else
            {
                jassertfalse;
            }

            if (block->pendingCount.fetch_sub (1, std::memory_order_acq_rel) == 1)
                complete (*block);

            block->lock.exit();
        }
    }

    nextEntry.store (e + 1, std::memory_order_release);
    return e + 1 < count ? Step::more : Step::done;
}

void ConvolutionEngine::Job::complete (OutputBlock& block)
{
    // The last contribution: the block becomes its time-domain result.
    for (auto& accumulator : block.accumulators)
    {
        fft.inverse (sizeIndex + 1, accumulator.data, accumulator.data);
        juce::FloatVectorOperations::multiply (accumulator.data, 1.0f / (float) fftSize, fftSize);
    }
}

bool ConvolutionEngine::Job::runStep()
{
    return step (true) == Step::more;
}

ConvolutionEngine::Job::Step ConvolutionEngine::Job::tryRunStep()
{
    return step (false);
}

ConvolutionEngine::Job::Step ConvolutionEngine::Job::tryRunStepsUpTo (juce::int64 key)
{
    auto step = Step::more;

    while (getNextKey() <= key && (step = tryRunStep()) == Step::more)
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
