#include "ConvolutionTestHelpers.h"

#include <tqconv/ConvolutionEngine.h>
#include <tqconv/ImpulseResponse.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace tqconv;
using namespace tqconv::test;

namespace
{
constexpr double pi = 3.14159265358979323846;

// Bin b of the 2N-point DFT of the N samples from offset on (zeros past the end), in double.
std::complex<double> partitionBin (const juce::AudioBuffer<float>& h, int channel, int offset, int n, int bin)
{
    std::complex<double> sum;
    for (int j = 0; j < n && offset + j < h.getNumSamples(); ++j)
        sum += (double) h.getSample (channel, offset + j) * std::polar (1.0, -2.0 * pi * (double) ((j * bin) % (2 * n)) / (2 * n));
    return sum;
}

// Bin b of a spectrum in the kit's internal order.
std::complex<double> internalBin (const float* s, int points, int b)
{
    const int h = points / 2;
    if (b == 0)
        return { s[0], 0.0 };
    if (b == h)
        return { s[h], 0.0 };
    return { s[b], s[h + b] };
}
} // namespace

//==============================================================================
TEST (ImpulseResponse, PartitionsIntoHeadAndTail)
{
    const auto source = makeResponse (100, 1u);
    ImpulseResponse response (source);
    EXPECT_EQ (response.length, 100);
    EXPECT_EQ (response.maxSizeIndex, 7);

    response.prepareBlocks (5);
    ASSERT_NE (response.headBlock, nullptr);
    EXPECT_EQ (response.headBlock->sizeIndex, 5);
    ASSERT_EQ (response.blockSets.size(), 1);
    auto* tail = response.getTailSet();
    ASSERT_NE (tail, nullptr);
    EXPECT_EQ (tail->partitionSize, 32);
    ASSERT_EQ (tail->blocks.size(), 3); // offsets 32, 64, 96

    // Each block is the 64-point transform of its 32 samples and 32 zeros (the last one has 4).
    const ImpulseResponse::Block* blocks[] = { response.headBlock.get(), tail->blocks[0], tail->blocks[1], tail->blocks[2] };
    for (int p = 0; p < 4; ++p)
        for (int c = 0; c < 2; ++c)
            for (int bin : { 0, 1, 7, 31, 32 })
            {
                const auto expected = partitionBin (source, c, 32 * p, 32, bin);
                const auto actual = internalBin (blocks[p]->spectra[c].data, 64, bin);
                EXPECT_NEAR (actual.real(), expected.real(), 1e-5) << p << " " << c << " " << bin;
                EXPECT_NEAR (actual.imag(), expected.imag(), 1e-5) << p << " " << c << " " << bin;
            }
}

TEST (ImpulseResponse, NoTailFromTheMaximumSizeIndexOn)
{
    ImpulseResponse response (makeResponse (100, 2u)); // maxSizeIndex 7

    response.prepareBlocks (6);
    ASSERT_NE (response.getTailSet(), nullptr);
    EXPECT_EQ (response.getTailSet()->blocks.size(), 1);

    for (int k : { 7, 8 })
    {
        response.prepareBlocks (k);
        EXPECT_EQ (response.blockSets.size(), 1);
        EXPECT_EQ (response.getTailSet(), nullptr);
        EXPECT_EQ (response.headBlock->sizeIndex, k);
    }
}

TEST (ImpulseResponse, PrepareForSizeRebuildsOnlyOnANewSizeIndex)
{
    ImpulseResponse response (makeResponse (3000, 3u));
    response.prepareForSize (1000);
    auto* head = response.headBlock.get();
    EXPECT_EQ (head->sizeIndex, 10);

    response.prepareForSize (600); // also 1024
    EXPECT_EQ (response.headBlock.get(), head);

    response.prepareForSize (1025);
    EXPECT_EQ (response.headBlock->sizeIndex, 11);
    EXPECT_EQ (response.getTailSet()->blocks.size(), 1);
}

TEST (ImpulseResponse, MonoServesBothChannelsAndBadSamplesAreZero)
{
    juce::AudioBuffer<float> mono (1, 4);
    mono.setSample (0, 0, 0.5f);
    mono.setSample (0, 1, std::numeric_limits<float>::quiet_NaN());
    mono.setSample (0, 2, std::numeric_limits<float>::infinity());
    mono.setSample (0, 3, -0.25f);
    ImpulseResponse response (mono);

    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (response.audio.getSample (c, 0), 0.5f);
        EXPECT_EQ (response.audio.getSample (c, 1), 0.0f);
        EXPECT_EQ (response.audio.getSample (c, 2), 0.0f);
        EXPECT_EQ (response.audio.getSample (c, 3), -0.25f);
    }
}

//==============================================================================
TEST (OutputBlockPool, HandsOutOnlyFreeBlocks)
{
    OutputBlockPool pool;
    pool.prepare (2, 128);

    auto* first = pool.acquire (5);
    auto* second = pool.acquire (6);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_NE (first, second);
    EXPECT_EQ (first->ticket.load(), OutputBlock::makeTicket (5, OutputBlock::pending));
    EXPECT_GE (first->accumulators[1].size, 128u);

    // All in use, also by a worker the audio thread overtook: nothing until one comes back.
    second->ticket = OutputBlock::makeTicket (6, OutputBlock::abandoned);
    EXPECT_EQ (pool.acquire (7), nullptr);

    second->ticket = OutputBlock::free;
    EXPECT_EQ (pool.acquire (8), second);
    EXPECT_EQ (second->ticket.load(), OutputBlock::makeTicket (8, OutputBlock::pending));
}

//==============================================================================
TEST (ConvolutionJobs, WorkersTakeTheEarliestJobAndLeaveTheNextOnesToTheAudioThread)
{
    OutputBlockPool pool;
    pool.prepare (8, 64);
    ConvolutionJobs jobs;
    jobs.prepare (8);
    jobs.setRendered (9);

    for (juce::int64 index = 10; index <= 14; ++index)
        jobs.release (index, pool.acquire (index));
    EXPECT_EQ (jobs.countUnclaimed (14), 5);
    EXPECT_EQ (jobs.countUnclaimed (11), 2);

    // 10 and 11 are due next: taken last, when nothing later is open.
    for (juce::int64 expected : { 12, 13, 14, 10, 11 })
    {
        const auto claim = jobs.claim (2);
        ASSERT_TRUE (claim) << expected;
        EXPECT_EQ (claim.index, expected);
        EXPECT_EQ (claim.block->ticket.load(), OutputBlock::makeTicket (expected, OutputBlock::claimed));
    }

    EXPECT_FALSE (jobs.claim (2));
    EXPECT_EQ (jobs.countUnclaimed (14), 0);

    // The audio thread takes each job once; one never released is not there.
    EXPECT_NE (jobs.take (12), nullptr);
    EXPECT_EQ (jobs.take (12), nullptr);
    EXPECT_EQ (jobs.take (15), nullptr);
}

//==============================================================================
// A layout's pieces against the direct convolution: head and near partitions plus the tail job
// give exactly the output partition; a tail job the audio thread took over hands its block back.
TEST (ConvolutionLayout, HeadNearAndTailMakeTheOutputPartition)
{
    constexpr int k = 6, n = 1 << k;
    const auto h = makeResponse (40 * n + 17, 11u);
    const auto input = makeNoise (60 * n, 12u);

    juce::OwnedArray<ImpulseResponse> responses;
    responses.add (new ImpulseResponse (h));
    responses[0]->prepareBlocks (k);

    InputRing::Ptr ring (new InputRing (1 << 16));
    for (int c = 0; c < 2; ++c)
        ring->write (c, 0, input.getReadPointer (c), input.getNumSamples());

    ConvolutionLayout layout (k, responses, ring, 1);
    ASSERT_EQ (layout.tailCount, 40);
    ASSERT_TRUE (layout.hasTailJobs());
    ASSERT_GT (layout.nearCount, 0);

    const juce::int64 p = 55;
    AlignedFloatBuffer scratch;
    scratch.resize (2 * n);
    for (auto q = p - layout.tailCount; q <= p; ++q)
        layout.spectra.transform (q, *ring, layout.fft, scratch.data);

    // The tail as a worker sums it.
    OutputBlockPool& pool = layout.blocks;
    auto* block = pool.acquire (p);
    ASSERT_NE (block, nullptr);
    layout.jobs.release (p, block);
    const auto claim = layout.jobs.claim (0);
    ASSERT_TRUE (claim);
    layout.runTailJob (claim);
    ASSERT_EQ (block->ticket.load(), OutputBlock::makeTicket (p, OutputBlock::done));

    AlignedFloatBuffer sum[2];
    float* acc[2];
    for (int c = 0; c < 2; ++c)
    {
        sum[c].resize (2 * n);
        acc[c] = sum[c].data;
        juce::FloatVectorOperations::copy (acc[c], block->accumulators[c].data, 2 * n);
    }
    layout.accumulateHeadAndNear (p, acc);

    const std::vector<const juce::AudioBuffer<float>*> responseList { &h };
    for (int c = 0; c < 2; ++c)
    {
        layout.fft.inverse (k + 1, acc[c], acc[c]);
        for (int i = 0; i < n; ++i)
        {
            const auto t = p * n + i;
            ASSERT_NEAR (acc[c][n + i] / (2 * n), directConvolution (input, responseList, c, t), 2e-5) << c << " " << i;
        }
    }

    // Taken over by the audio thread while claimed: the worker gives the block back unfinished.
    block->ticket = OutputBlock::free;
    layout.jobs.take (p);
    auto* again = pool.acquire (p + 1);
    layout.jobs.release (p + 1, again);
    const auto second = layout.jobs.claim (0);
    ASSERT_TRUE (second);
    again->ticket = OutputBlock::makeTicket (p + 1, OutputBlock::abandoned);
    layout.runTailJob (second);
    EXPECT_EQ (again->ticket.load(), OutputBlock::free);
}

TEST (ConvolutionLayout, WorkersGetAtLeastTheSlackUnlessTheResponseIsShort)
{
    const auto h = makeResponse (96000, 13u);
    juce::OwnedArray<ImpulseResponse> responses;
    responses.add (new ImpulseResponse (h));
    InputRing::Ptr ring (new InputRing (1 << 18));

    for (int k = ImpulseResponse::minSizeIndex; k <= ImpulseResponse::maxSupportedSizeIndex; ++k)
    {
        responses[0]->prepareBlocks (k);
        const ConvolutionLayout layout (k, responses, ring, 2);
        const int n = 1 << k;

        // From its release to its deadline a tail job has nearCount + 1 partitions.
        EXPECT_GE ((layout.nearCount + 1) * n, ConvolutionLayout::workerSlackSamples) << n;
        EXPECT_LT (layout.nearCount * n, ConvolutionLayout::workerSlackSamples) << n; // and no more on the audio thread
        EXPECT_EQ (layout.tailCount, (96000 - 1) / n) << n;
    }

    // A response within the near partitions leaves no tail jobs.
    juce::OwnedArray<ImpulseResponse> shortList;
    shortList.add (new ImpulseResponse (makeResponse (300, 14u)));
    shortList[0]->prepareBlocks (5);
    const ConvolutionLayout layout (5, shortList, ring, 2);
    EXPECT_EQ (layout.tailCount, 9);
    EXPECT_EQ (layout.nearCount, 9);
    EXPECT_FALSE (layout.hasTailJobs());
}
