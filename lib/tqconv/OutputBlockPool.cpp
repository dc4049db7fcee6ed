#include "ConvolutionEngine.h"

namespace tqconv
{
ConvolutionEngine::OutputBlockPool::~OutputBlockPool()
{
    for (auto* block : blocks)
    {
        jassert (block->getReferenceCount() == 0);
        delete block;
    }
}

ConvolutionEngine::OutputBlockRef ConvolutionEngine::OutputBlockPool::acquire (int fftSize, ImpulseResponse* impulseResponse, int tag, bool mayGrow)
{
    // The audio thread (mayGrow false) only tries the lock; its only other user is setBlockSize,
    // which the audio thread never overlaps with here.
    if (mayGrow)
        lock.enter();
    else if (! lock.tryEnter())
        return {};

    OutputBlock* found = nullptr;
    const int count = blocks.size();

    // In order from where the last search ended: blocks come back in about the order they went.
    for (int i = 0; i < count && found == nullptr; ++i)
    {
        const int index = (searchStart + i) % count;
        auto* block = blocks.getUnchecked (index);

        // A block that was in use while the pool was sized for a larger fftSize is skipped by the
        // audio thread: growing its accumulators would allocate.
        if (block->getReferenceCount() == 0 && (mayGrow || block->accumulators[0].size >= (size_t) fftSize))
        {
            found = block;
            searchStart = (index + 1) % count;
        }
    }

    if (found == nullptr && mayGrow)
    {
        found = new OutputBlock();
        blocks.add (found);
    }

    OutputBlockRef reference (found);

    if (found != nullptr)
    {
        found->fftSize = fftSize;
        found->active.store (true, std::memory_order_relaxed);
        found->impulseResponse = impulseResponse;
        found->tag = tag;

        for (auto& accumulator : found->accumulators)
        {
            if (accumulator.size < (size_t) fftSize)
                accumulator.resize ((size_t) fftSize);

            juce::FloatVectorOperations::clear (accumulator.data, fftSize);
        }
    }

    lock.exit();
    return reference;
}

void ConvolutionEngine::OutputBlockPool::reserve (int count, int fftSize)
{
    const juce::ScopedLock sl (lock);
    blocks.ensureStorageAllocated (count);

    while (blocks.size() < count)
        blocks.add (new OutputBlock());

    for (auto* block : blocks)
        if (block->getReferenceCount() == 0)
            for (auto& accumulator : block->accumulators)
                if (accumulator.size < (size_t) fftSize)
                    accumulator.resize ((size_t) fftSize);
}
} // namespace tqconv
