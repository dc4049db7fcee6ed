#pragma once

#include "AlignedFloatBuffer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>

namespace tqconv
{
/** Collects the tail of one output partition: the sum, per channel, of the input spectra times the
    response partitions that lie beyond what the audio thread does itself. One thread writes it at a
    time; its ticket says which one, for which output partition (its index), without a lock:

    free -> pending (the audio thread hands it out as a job) -> claimed (a worker took the job) ->
    done (the worker finished; the audio thread reads it, then frees it). The audio thread takes a
    pending block back (-> free) or an unfinished claimed one (-> abandoned; the worker frees it
    when it notices) and then does that work itself. */
struct OutputBlock
{
    enum State
    {
        free = 0,
        pending,
        claimed,
        done,
        abandoned
    };

    static constexpr juce::int64 makeTicket (juce::int64 index, State state) { return index * 8 + state; }
    static constexpr State stateOf (juce::int64 ticket) { return (State) (ticket & 7); }

    AlignedFloatBuffer accumulators[2];
    alignas (64) std::atomic<juce::int64> ticket { free };
};

/** A fixed set of output blocks, made off the audio thread. Only the audio thread hands them out;
    a block is reused only once its ticket is free again, so a worker that is still writing a
    block the audio thread gave up on keeps it until it lets go. */
class OutputBlockPool
{
public:
    OutputBlockPool() = default;

    /** count blocks with accumulators of fftSize floats, all free. */
    void prepare (int count, int fftSize);

    /** Audio thread: a free block, now pending for the output partition index; null when every
        block is in use. */
    OutputBlock* acquire (juce::int64 index);

    int size() const { return count; }
    OutputBlock& operator[] (int i) const { return blocks[(size_t) i]; }

private:
    std::unique_ptr<OutputBlock[]> blocks;
    int count = 0;
    int searchStart = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputBlockPool)
};
} // namespace tqconv
