#pragma once

#include "AlignedFloatBuffer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace tqconv
{
/** The input history of both channels, addressed by time in samples: sample t lives at t modulo
    the size, a power of two. Before time 0 there is silence.

    The audio thread writes it; other threads read what lies behind the time it has published, and
    may find it overwritten when they read slowly while the audio runs far ahead. Samples are
    stored and loaded as atomics (release and acquire: plain moves on x86), and a write announces
    the stretch it is about to fill before it fills it, so that a reader can tell afterwards
    (stillHolds) whether what it read was still there, and read again if not. */
class InputRing : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<InputRing>;
    static constexpr int numChannels = 2;

    /** At least minimumSize samples (at most 2^30), rounded up to a power of two; cleared. */
    explicit InputRing (int minimumSize);

    int getSize() const { return size; }

    /** The storage of a channel (size floats). */
    float* getChannel (int channel) const { return channels[channel].data; }

    /** Writes count samples of a channel from time start on, non-finite ones as zero. */
    void write (int channel, juce::int64 start, const float* source, int count);

    /** Copies count samples of a channel from time start on (zeros before time 0). */
    void read (int channel, juce::int64 start, int count, float* dest) const;

    /** Whether the samples from time t on that were read before this call were not overwritten
        meanwhile. */
    bool stillHolds (juce::int64 t) const;

    /** Takes over the samples from time start up to time end from another ring, as much of it as
        fits. */
    void copyFrom (const InputRing& other, juce::int64 start, juce::int64 end);

    /** Copies count samples from ring storage that another thread may be writing. */
    static void load (const float* source, float* dest, int count);

private:
    int size = 0;
    AlignedFloatBuffer channels[numChannels];
    std::atomic<juce::int64> writingUpTo { 0 }; // the end of the latest write begun

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputRing)
};
} // namespace tqconv
