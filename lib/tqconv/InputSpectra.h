#pragma once

#include "AlignedFloatBuffer.h"
#include "FFTEngine_pffft.h"
#include "InputRing.h"

#include <atomic>
#include <limits>
#include <memory>

namespace tqconv
{
/** The spectra of the most recent input windows, one slot per input partition q: the transform of
    the 2N samples of partitions q - 1 and q, per channel, in the FFT kit's internal order. Slots
    are reused in turn; a slot knows which partition it holds. */
class InputSpectra
{
public:
    static constexpr int numChannels = 2;
    static constexpr juce::int64 noPartition = std::numeric_limits<juce::int64>::min();

    struct Entry
    {
        AlignedFloatBuffer spectra[numChannels];
        bool silent[numChannels] = { true, true }; // the channel's window is all zero
        std::atomic<juce::int64> partition { noPartition };
    };

    /** Room for numSlots windows of partitions of 2^k samples; every slot empty. */
    void prepare (int numSlots, int k);

    int getNumSlots() const { return numSlots; }

    /** The window of partition q, or null when its slot holds another one (for a partition before
        time 0 that means silence). */
    const Entry* find (juce::int64 q) const;

    /** Transforms the window of partition q from the ring into its slot. scratch needs 2N floats. */
    void transform (juce::int64 q, const InputRing& ring, FFTEngine_pffft& fft, float* scratch);

private:
    Entry& slotFor (juce::int64 q) const;

    std::unique_ptr<Entry[]> entries;
    int numSlots = 0;
    int sizeIndex = 0;
};
} // namespace tqconv
