/*
 * Keeps a lock-free ring of numSlots atomic slots that maps each released output partition index
 * to its block. release publishes the slot before releasedUpTo, and workers scan from just past
 * renderedUpTo up to releasedUpTo. A block's ticket packs its index and state, so a
 * compare-exchange from pending to claimed gives a job to one worker only. A stale block left in a
 * reused slot never matches the ticket of a newer index.
 */
#include "ConvolutionJobs.h"

namespace tqconv
{
void ConvolutionJobs::prepare (int newNumSlots)
{
    // At least one slot, so the modulo in slotFor never divides by zero.
    numSlots = juce::jmax (1, newNumSlots);
    slots = std::make_unique<std::atomic<OutputBlock*>[]> ((size_t) numSlots);

    for (int i = 0; i < numSlots; ++i)
        slots[(size_t) i].store (nullptr, std::memory_order_relaxed);

    releasedUpTo.store (none);
    renderedUpTo.store (none);
}

std::atomic<OutputBlock*>& ConvolutionJobs::slotFor (juce::int64 index) const
{
    // The second modulo keeps negative indices in range: index -1 with 3 slots gives -1 % 3 = -1,
    // then (-1 + 3) % 3 = 2.
    return slots[(size_t) (((index % numSlots) + numSlots) % numSlots)];
}

void ConvolutionJobs::release (juce::int64 index, OutputBlock* block)
{
    // The slot is stored before releasedUpTo, so a worker that reads the new releasedUpTo also
    // finds the block.
    slotFor (index).store (block, std::memory_order_release);
    releasedUpTo.store (index, std::memory_order_seq_cst);
}

OutputBlock* ConvolutionJobs::take (juce::int64 index)
{
    // A slot is released again only after its job was taken, so it holds this job or nothing.
    return slotFor (index).exchange (nullptr, std::memory_order_acq_rel);
}

void ConvolutionJobs::setRendered (juce::int64 index)
{
    renderedUpTo.store (index, std::memory_order_release);
}

int ConvolutionJobs::countUnclaimed (juce::int64 upTo) const
{
    const auto rendered = renderedUpTo.load (std::memory_order_acquire);
    const auto last = juce::jmin (upTo, releasedUpTo.load (std::memory_order_acquire));
    int count = 0;

    // Only the newest numSlots indices can still own their slots, and partitions already rendered
    // are past.
    for (auto index = juce::jmax (rendered + 1, last - numSlots + 1); index <= last; ++index)
        if (auto* block = slotFor (index).load (std::memory_order_acquire))
            if (block->ticket.load (std::memory_order_relaxed) == OutputBlock::makeTicket (index, OutputBlock::pending))
                ++count;

    return count;
}

ConvolutionJobs::Claim ConvolutionJobs::claim (int leaveToAudio)
{
    const auto rendered = renderedUpTo.load (std::memory_order_acquire);
    const auto released = releasedUpTo.load (std::memory_order_seq_cst);

    // For example, with rendered 10, released 15, numSlots 6 and leaveToAudio 2, pass 0 scans 13
    // to 15 and pass 1 scans 11 to 15. So a worker gets 11 or 12 only when nothing later is open.
    for (int pass = 0; pass < 2; ++pass)
    {
        // Only the newest numSlots jobs can be open.
        const auto first = juce::jmax (released - numSlots + 1, rendered + 1 + (pass == 0 ? juce::jmax (0, leaveToAudio) : 0));

        for (auto index = first; index <= released; ++index)
        {
            auto* block = slotFor (index).load (std::memory_order_acquire);

            if (block == nullptr)
                continue;

            auto expected = OutputBlock::makeTicket (index, OutputBlock::pending);

            // The relaxed load skips tickets that have already moved on without paying for the
            // exchange. A failed exchange means another worker won, and the scan goes on to later
            // indices.
            if (block->ticket.load (std::memory_order_relaxed) == expected && block->ticket.compare_exchange_strong (expected, OutputBlock::makeTicket (index, OutputBlock::claimed), std::memory_order_acq_rel))
                return { block, index };
        }
    }

    return {};
}
} // namespace tqconv
