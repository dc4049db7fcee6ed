#pragma once

#include "AlignedFloatBuffer.h"
#include "FFTEngine_pffft.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace tqconv
{
/** A two-channel impulse response cut into partitions of N samples and transformed, ready for
    uniformly partitioned convolution: partition 0 (the head) apart, the later ones (the tail)
    in a block set.

    Each partition's spectrum is the transform of 2N points: the partition followed by N zeros.
*/
class ImpulseResponse
{
public:
    /** Size indices k (N = 2^k) the convolution supports; 2N must be a size of the FFT cache. */
    static constexpr int minSizeIndex = 5;
    static constexpr int maxSupportedSizeIndex = 15;

    /** The spectra of one partition, per channel, in the FFT kit's internal order. */
    struct Block : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<Block>;

        AlignedFloatBuffer spectra[2];
        int sizeIndex = 0;
        bool silent[2] = { true, true }; // the channel's partition is all zero
    };

    /** The tail partitions 1, 2, ... for one partition size. */
    struct BlockSet : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<BlockSet>;

        juce::ReferenceCountedArray<Block> blocks;
        int sizeIndex = 0;
        int partitionSize = 0;
    };

    /** Takes the first two channels of the source (a mono source serves both). Non-finite samples
        are taken as zero. */
    explicit ImpulseResponse (const juce::AudioBuffer<float>& source);

    /** k = ceil (log2 blockSize), clamped into minSizeIndex .. maxSupportedSizeIndex. */
    static int sizeIndexForBlockSize (int blockSize);

    /** Builds the head block and the tail set for partitions of 2^k samples. */
    void prepareBlocks (int k);

    /** Rebuilds only when the block size gives another size index than the current one. */
    void prepareForSize (int blockSize);

    /** The tail set for the current size, or null when the head covers the whole response. */
    BlockSet* getTailSet() const { return blockSets.isEmpty() ? nullptr : blockSets.getObjectPointerUnchecked (0); }

    Block::Ptr headBlock;
    juce::ReferenceCountedArray<BlockSet> blockSets;
    int length = 0;
    int maxSizeIndex = 0; // tail sets only below this: from 2^maxSizeIndex samples on the head holds all
    juce::AudioBuffer<float> audio;

private:
    Block::Ptr transformPartition (FFTEngine_pffft& fft, int k, int offset, AlignedFloatBuffer& scratch);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImpulseResponse)
};
} // namespace tqconv
