#pragma once

#include "AlignedFloatBuffer.h"
#include "FFTEngine_pffft.h"
#include "InputRing.h"

#include <limits>
#include <memory>

namespace tqconv
{
/** The spectra of the most recent input windows, one slot per input partition p: the transform of
    the 2N samples of partitions p - 1 and p, per channel, in the FFT kit's internal order. Slots are
    reused in turn; a slot knows which partition it holds. One thread uses it at a time. */
class InputSpectra
{
public:
    static constexpr int numChannels = 2;
    static constexpr juce::int64 noPartition = std::numeric_limits<juce::int64>::min();

    struct Entry
    {
        AlignedFloatBuffer spectra[numChannels];
        bool silent[numChannels] = { true, true }; // the channel's window is all zero
        juce::int64 partition = noPartition;
    };

    /** Room for numSlots windows of partitions of 2^k samples; every slot empty. Allocates. */
    void prepare (int numSlots, int k);

    /** Every slot empty, the storage kept. */
    void forget();

    int getNumSlots() const { return numSlots; }

    /** The window of partition p, or null when its slot holds another one (for a partition before
        time 0 that means silence). */
    const Entry* find (juce::int64 p) const;

    /** Transforms the window of partition p from the ring into its slot; scratch needs 2N floats. */
    const Entry& transform (juce::int64 p, const InputRing& ring, FFTEngine_pffft& fft, float* scratch);

private:
    Entry& slotFor (juce::int64 p) const;

    std::unique_ptr<Entry[]> entries;
    int numSlots = 0;
    int sizeIndex = 0;
};
} // namespace tqconv
