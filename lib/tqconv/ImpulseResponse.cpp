/*
 * Copies the response into two channels and, on request, cuts it into partitions of N = 2^k
 * samples and transforms each, padded with N zeros, into a 2N-point spectrum. prepareForSize picks
 * k from a block size and rebuilds only when k changes; prepareBlocks puts partition 0 in
 * headBlock and the later ones in slot 0 of blockSets, both through transformPartition.
 */
#include "ImpulseResponse.h"

#include "FFTEngine_pffft.h"

namespace tqconv
{
ImpulseResponse::ImpulseResponse (const juce::AudioBuffer<float>& source)
{
    const int sourceChannels = source.getNumChannels();
    // With no source channels the length is 0, so no source channel pointer is ever read.
    length = sourceChannels > 0 ? source.getNumSamples() : 0;
    audio.setSize (2, length);

    for (int c = 0; c < 2; ++c)
    {
        auto* dest = audio.getWritePointer (c);

        if (length == 0)
            break;

        // A mono source gives jmin (c, 0) = 0, so both channels copy channel 0.
        const auto* src = source.getReadPointer (juce::jmin (c, sourceChannels - 1));

        for (int i = 0; i < length; ++i)
            dest[i] = std::isfinite (src[i]) ? src[i] : 0.0f;
    }

    // Smallest power of two that covers the response: length 1000 gives maxSizeIndex 10 (1024),
    // and length 0 leaves it 0.
    while (((juce::int64) 1 << maxSizeIndex) < length)
        ++maxSizeIndex;
}

int ImpulseResponse::sizeIndexForBlockSize (int blockSize)
{
    int k = minSizeIndex;

    // blockSize 100 gives k = 7 (128), blockSize 10 gives the floor 5, and anything above 32768
    // stops at 15.
    while (k < maxSupportedSizeIndex && (1 << k) < blockSize)
        ++k;

    return k;
}

void ImpulseResponse::prepareBlocks (int k)
{
    jassert (k >= minSizeIndex && k <= maxSupportedSizeIndex);
    const int n = 1 << k;
    FFTEngine_pffft fft;
    AlignedFloatBuffer scratch;
    scratch.resize ((size_t) (2 * n));

    headBlock = transformPartition (fft, k, 0, scratch);

    if (blockSets.isEmpty())
        blockSets.add (nullptr);

    // Length 1000 with k = 7 gives tail offsets 128 to 896, seven blocks; with k = 10 the head
    // holds everything and slot 0 is set to null.
    if (k < maxSizeIndex)
    {
        BlockSet::Ptr set = new BlockSet();
        set->sizeIndex = k;
        set->partitionSize = n;

        for (int offset = n; offset < length; offset += n)
            set->blocks.add (transformPartition (fft, k, offset, scratch));

        blockSets.set (0, set.get());
    }
    else
    {
        blockSets.set (0, nullptr);
    }
}

void ImpulseResponse::prepareForSize (int blockSize)
{
    const int k = sizeIndexForBlockSize (blockSize);

    if (headBlock == nullptr || headBlock->sizeIndex != k)
        prepareBlocks (k);
}

ImpulseResponse::Block::Ptr ImpulseResponse::transformPartition (FFTEngine_pffft& fft, int k, int offset, AlignedFloatBuffer& scratch)
{
    const int n = 1 << k;
    // The last partition may be short (length 1000, n = 128, offset 896 gives 104), and an offset
    // past the end gives 0.
    const int count = juce::jlimit (0, n, length - offset);
    Block::Ptr block = new Block();
    block->sizeIndex = k;

    for (int c = 0; c < 2; ++c)
    {
        // The copy stops at the response's end; the rest of the 2N points are zeros.
        juce::FloatVectorOperations::clear (scratch.data, 2 * n);

        if (count > 0)
            juce::FloatVectorOperations::copy (scratch.data, audio.getReadPointer (c, offset), count);

        auto& spectrum = block->spectra[c];
        spectrum.resize ((size_t) (2 * n));
        block->silent[c] = FFTEngine_pffft::isAllZero (scratch.data, (size_t) (2 * n));
        // k + 1 because the transform covers 2N points.
        fft.forward (k + 1, scratch.data, spectrum.data);
    }

    return block;
}
} // namespace tqconv
