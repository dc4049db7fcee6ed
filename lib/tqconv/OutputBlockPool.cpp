#include "OutputBlockPool.h"

namespace tqconv
{
void OutputBlockPool::prepare (int newCount, int fftSize)
{
    count = juce::jmax (0, newCount);
    searchStart = 0;
    blocks = std::make_unique<OutputBlock[]> ((size_t) count);

    for (int i = 0; i < count; ++i)
        for (auto& accumulator : blocks[(size_t) i].accumulators)
        {
            accumulator.resize ((size_t) fftSize);
            juce::FloatVectorOperations::clear (accumulator.data, fftSize);
        }
}

OutputBlock* OutputBlockPool::acquire (juce::int64 index)
{
    // The search goes on from where the last one ended: blocks come back in about that order.
    for (int i = 0; i < count; ++i)
    {
        auto& block = blocks[(size_t) ((searchStart + i) % count)];

        if (block.ticket.load (std::memory_order_acquire) == OutputBlock::free)
        {
            searchStart = (searchStart + i + 1) % count;
            block.ticket.store (OutputBlock::makeTicket (index, OutputBlock::pending), std::memory_order_relaxed);
            return &block;
        }
    }

    return nullptr;
}
} // namespace tqconv
