#include "InputRing.h"

#include <cfloat>
#include <cmath>

namespace tqconv
{
InputRing::InputRing (int minimumSize)
{
    jassert (minimumSize <= (1 << 30));
    size = 1;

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
    auto* ring = channels[channel].data;

    for (int done = 0; done < count;)
    {
        const int position = (int) ((start + done) & (size - 1));
        const int chunk = juce::jmin (count - done, size - position);

        // Non-finite samples as zero (NaN fails the comparison as well).
        for (int i = 0; i < chunk; ++i)
        {
            const float x = source[done + i];
            ring[position + i] = std::abs (x) <= FLT_MAX ? x : 0.0f;
        }

        done += chunk;
    }
}

void InputRing::read (int channel, juce::int64 start, int count, float* dest) const
{
    const auto* ring = channels[channel].data;
    int done = 0;

    if (start < 0)
    {
        done = (int) juce::jmin ((juce::int64) count, -start);
        juce::FloatVectorOperations::clear (dest, done);
    }

    while (done < count)
    {
        const int position = (int) ((start + done) & (size - 1));
        const int chunk = juce::jmin (count - done, size - position);
        juce::FloatVectorOperations::copy (dest + done, ring + position, chunk);
        done += chunk;
    }
}

void InputRing::copyFrom (const InputRing& other, juce::int64 start, juce::int64 end)
{
    start = juce::jmax (start, end - juce::jmin (size, other.size), (juce::int64) 0);

    for (int c = 0; c < numChannels; ++c)
        for (auto t = start; t < end;)
        {
            // Through the other ring's contiguous stretches.
            const int position = (int) (t & (other.size - 1));
            const int chunk = (int) juce::jmin (end - t, (juce::int64) (other.size - position));
            write (c, t, other.channels[c].data + position, chunk);
            t += chunk;
        }
}
} // namespace tqconv
