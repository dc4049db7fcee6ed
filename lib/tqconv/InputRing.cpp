/*
 * Keeps each channel's input history in a power-of-two ring addressed by absolute sample time.
 * write raises writingUpTo before storing samples with release semantics; read loads them with
 * acquire and zero-fills times before 0; stillHolds compares a read time against writingUpTo to
 * tell whether the samples were overwritten meanwhile.
 */
#include "InputRing.h"

#include <cfloat>
#include <cmath>

namespace tqconv
{
InputRing::InputRing (int minimumSize)
{
    jassert (minimumSize <= (1 << 30));
    size = 1;

    // minimumSize 1000 gives 1024; 1 or less stays 1.
    while (size < minimumSize && size < (1 << 30))
        size *= 2;

    for (auto& channel : channels)
    {
        channel.resize ((size_t) size);
        juce::FloatVectorOperations::clear (channel.data, size);
    }
}

void InputRing::write (int channel, juce::int64 start, const float* source, int count)
{
    // Announced before the samples go in (they are released after it): a reader that loads one of
    // them sees the announcement.
    if (start + count > writingUpTo.load (std::memory_order_relaxed))
        writingUpTo.store (start + count, std::memory_order_relaxed);

    auto* ring = channels[channel].data;

    for (int done = 0; done < count;)
    {
        // The mask works only because size is a power of two; size 1024, start 1000, count 50
        // writes 24 samples, then 26 from position 0.
        const int position = (int) ((start + done) & (size - 1));
        const int chunk = juce::jmin (count - done, size - position);

        // Non-finite samples as zero (NaN fails the comparison as well).
        for (int i = 0; i < chunk; ++i)
        {
            float x = source[done + i];
            // False for infinities and NaN alike, so both become zero.
            x = std::abs (x) <= FLT_MAX ? x : 0.0f;
            __atomic_store (ring + position + i, &x, __ATOMIC_RELEASE);
        }

        done += chunk;
    }
}

void InputRing::load (const float* source, float* dest, int count)
{
    for (int i = 0; i < count; ++i)
        __atomic_load (source + i, dest + i, __ATOMIC_ACQUIRE);
}

void InputRing::read (int channel, juce::int64 start, int count, float* dest) const
{
    const auto* ring = channels[channel].data;
    int done = 0;

    if (start < 0)
    {
        // start -10, count 50: 10 zeros, then 40 samples from time 0.
        done = (int) juce::jmin ((juce::int64) count, -start);
        juce::FloatVectorOperations::clear (dest, done);
    }

    while (done < count)
    {
        const int position = (int) ((start + done) & (size - 1));
        const int chunk = juce::jmin (count - done, size - position);
        load (ring + position, dest + done, chunk);
        done += chunk;
    }
}

bool InputRing::stillHolds (juce::int64 t) const
{
    // Size 1024 and writes begun up to 5000: times from 3976 on are still intact.
    return writingUpTo.load (std::memory_order_relaxed) - size <= t;
}

void InputRing::copyFrom (const InputRing& other, juce::int64 start, juce::int64 end)
{
    // Only what both rings can hold and nothing before 0: end 5000, sizes 1024 and 4096 give start
    // at least 3976.
    start = juce::jmax (start, end - juce::jmin (size, other.size), (juce::int64) 0);
    float scratch[256];

    for (int c = 0; c < numChannels; ++c)
        for (auto t = start; t < end;)
        {
            const int chunk = (int) juce::jmin (end - t, (juce::int64) juce::numElementsInArray (scratch));
            other.read (c, t, chunk, scratch);
            write (c, t, scratch, chunk);
            t += chunk;
        }
}
} // namespace tqconv
