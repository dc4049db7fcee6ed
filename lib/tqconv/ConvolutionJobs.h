#pragma once

#include "OutputBlockPool.h"

#include <atomic>
#include <limits>
#include <memory>

namespace tqconv
{
/** The tail jobs of one partition size: for output partition b, the sum of the input spectra of
    partitions b - i times response partition i over the far partitions i. The audio thread
    releases job b as soon as its last input partition is there, some partitions before b is due,
    and takes its block when it renders b; workers claim released jobs. Nothing here waits or locks:
    slots and tickets are atomics. */
class ConvolutionJobs
{
public:
    static constexpr juce::int64 none = std::numeric_limits<juce::int64>::min() / 16;

    /** A job a worker holds: its output partition and block. */
    struct Claim
    {
        OutputBlock* block = nullptr;
        juce::int64 index = 0;

        explicit operator bool() const { return block != nullptr; }
    };

    /** Room for numSlots released jobs at once; nothing released. */
    void prepare (int numSlots);

    /** Audio thread: job index is open, its block pending. */
    void release (juce::int64 index, OutputBlock* block);

    /** Audio thread: removes job index and gives its block, or null when it was never released. */
    OutputBlock* take (juce::int64 index);

    /** Audio thread: output partitions up to index are rendered (their jobs are past). */
    void setRendered (juce::int64 index);

    /** Worker: claims the released, unclaimed job with the earliest output partition, leaving the
        next leaveToAudio partitions to the audio thread while later ones are open (it would likely
        overtake a worker there). An empty claim when there is none. */
    Claim claim (int leaveToAudio);

    /** Released jobs up to index that no worker has claimed yet. */
    int countUnclaimed (juce::int64 upTo) const;

    juce::int64 getReleasedUpTo() const { return releasedUpTo.load (std::memory_order_acquire); }
    juce::int64 getRenderedUpTo() const { return renderedUpTo.load (std::memory_order_acquire); }

private:
    std::unique_ptr<std::atomic<OutputBlock*>[]> slots;
    int numSlots = 0;
    std::atomic<juce::int64> releasedUpTo { none };
    std::atomic<juce::int64> renderedUpTo { none };

    std::atomic<OutputBlock*>& slotFor (juce::int64 index) const;
};
} // namespace tqconv
